/*
 * Pins down how paths are normalised, joined, split and stored in two flavours: FileName for local
 * paths and UrlName for server paths. Constructing a FileName drops one trailing separator, while
 * a UrlName keeps its text, so many tables give a separate expected result for each. Deserializing
 * bypasses that normalisation, and the tests use it to get a local name that still ends in a
 * separator. The last tests resolve names against the working folder and send one through XML and
 * back.
 */
#include "common/FileName.h"
#include "common/System.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using VelLox::FileName;
using VelLox::UrlName;

namespace {

using namespace std::string_literals;

TEST(FileName, ConstructionDropsOneTrailingSeparatorButUrlNameKeepsIt)
{
    struct Case
    {
        std::string text;
        std::string local;
        std::string server;
    };
    // One separator at most is dropped, so "a//" becomes "a/", and a lone "/" stays because it is
    // the root. A trailing NUL counts as a separator too, which is why "a\0" becomes "a" locally.
    const std::vector<Case> cases = {
        {"a/b/", "a/b", "a/b/"},  {"/", "/", "/"},
        {"a//", "a/", "a//"},     {"/Contents/x/", "/Contents/x", "/Contents/x/"},
        {"/a/b", "/a/b", "/a/b"}, {"", "", ""},
        {"a\0"s, "a", "a\0"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName(c.text).str(), c.local) << c.text;
        EXPECT_EQ(UrlName(c.text).str(), c.server) << c.text;
    }
}

TEST(FileName, EveryKindOfConstructionNormalises)
{
    const UrlName server("/x/y/");
    EXPECT_EQ(FileName(server).str(), "/x/y");
    EXPECT_EQ(FileName::createFromUtf8("/x/").str(), "/x");
    FileName raw;
    // Deserializing leaves "/x/" as it is, so the copy made on the next line is what has to drop
    // the slash.
    raw.deserializeString("/x/");
    EXPECT_EQ(FileName(raw).str(), "/x");
    EXPECT_TRUE(FileName::Null.empty());
}

TEST(FileName, AddPathPutsExactlyOneSeparatorBetween)
{
    struct Case
    {
        std::string path;
        std::string component;
        std::string joined;
    };
    // A separator is added only when neither side brings one, and an empty path gets none, so ""
    // plus "b" stays relative. The root is the exception: "/" plus "/b" keeps both slashes and
    // gives "//b". A component that starts with NUL is joined without a slash, as NUL already
    // separates.
    const std::vector<Case> cases = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"},      {"a", "/b", "a/b"},
        {"", "b", "b"},    {"/", "b", "/b"},        {"/", "/b", "//b"},
        {"a", "", "a"},    {"/a", "b/c", "/a/b/c"}, {"a", "\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        UrlName server(c.path);
        EXPECT_EQ(server.addPath(c.component).str(), c.joined) << c.path << " + " << c.component;
        FileName local;
        // The constructor would strip "a/" to "a" and hide the case of a path that already ends in
        // a separator.
        local.deserializeString(c.path);
        EXPECT_EQ(local.addPath(c.component).str(), c.joined) << c.path << " + " << c.component;
    }
    EXPECT_EQ(FileName("/a").addPath("b").addPath("c.txt").str(), "/a/b/c.txt");
}

TEST(FileName, AddWildAppendsTheWildcardComponent)
{
    EXPECT_EQ(UrlName("/Contents").addWild().str(), "/Contents/*");
    EXPECT_EQ(UrlName("/Contents/").addWild().str(), "/Contents/*");
    EXPECT_EQ(FileName("/tmp").addWild().str(), "/tmp/*");
    EXPECT_EQ(FileName().addWild().str(), "*");
}

TEST(FileName, ParentOfLocalAndServerPaths)
{
    struct Case
    {
        std::string text;
        std::string localParent;
        std::string serverParent;
    };
    // For "/a/b/" the flavours differ: the local name is first cut to "/a/b", whose parent is
    // "/a", while the server name loses only its empty last component and gives "/a/b". The root
    // is its own parent, and a bare name has an empty one.
    const std::vector<Case> cases = {
        {"/a/b", "/a", "/a"}, {"/a", "/", "/"},  {"a", "", ""}, {"/a/b/", "/a", "/a/b"},
        {"/", "/", "/"},      {"a/b", "a", "a"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName(c.text).getPath().str(), c.localParent) << c.text;
        EXPECT_EQ(UrlName(c.text).getPath().str(), c.serverParent) << c.text;
    }
}

TEST(FileName, BaseNameIgnoresOneTrailingSeparator)
{
    struct Case
    {
        std::string text;
        std::string baseName;
    };
    const std::vector<Case> cases = {
        {"/a/b", "b"}, {"/a/b/", "b"}, {"ab", "ab"}, {"ab/", "ab"}, {"/", ""},
        {"", ""},      {"//", ""},     {"a/", "a"},  {"/a", "a"},   {"/a/b\0"s, "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlName(c.text).getBaseName(), c.baseName) << c.text;
}

TEST(FileName, PathPartsSkipEmptyComponents)
{
    using Parts = std::vector<std::string>;
    EXPECT_EQ(UrlName("/a//b/").getPathParts(), (Parts{"a", "b"}));
    EXPECT_EQ(UrlName("a/b/c").getPathParts(), (Parts{"a", "b", "c"}));
    EXPECT_EQ(UrlName("/").getPathParts(), Parts{});
    EXPECT_EQ(UrlName("").getPathParts(), Parts{});
}

TEST(FileName, TrailingSlashHelpers)
{
    struct Case
    {
        std::string text;
        bool trailing;
        std::string stripped;
        std::string slashed;
    };
    // Stripping removes one separator and leaves "/" alone. Adding a slash does nothing to an
    // empty name or to one that already ends in a separator, NUL included, so "a\0" comes back
    // unchanged.
    const std::vector<Case> cases = {
        {"", false, "", ""},
        {"/", true, "/", "/"},
        {"a", false, "a", "a/"},
        {"a/", true, "a", "a/"},
        {"a//", true, "a/", "a//"},
        {"a\0"s, true, "a", "a\0"s},
        {"/x/y", false, "/x/y", "/x/y/"},
    };
    for (const auto& c : cases) {
        const UrlName name(c.text);
        EXPECT_EQ(name.hasTrailingSlash(), c.trailing) << c.text;
        // Each helper changes the object in place, so each works on its own copy and the original
        // stays fit for the next check.
        UrlName stripped(name);
        stripped.stripTrailingSlash();
        EXPECT_EQ(stripped.str(), c.stripped) << c.text;
        UrlName slashed(name);
        slashed.addSlash();
        EXPECT_EQ(slashed.str(), c.slashed) << c.text;
    }
}

TEST(FileName, DeserializeKeepsTextAsItStands)
{
    FileName local("/x");
    local.deserializeString("a/");
    EXPECT_EQ(local.str(), "a/");
    EXPECT_EQ(local.serializeString(), "a/");
    std::ostringstream out;
    out << local;
    EXPECT_EQ(out.str(), "a/");
}

TEST(FileName, AssignmentBetweenFlavoursCopiesText)
{
    FileName local("/x");
    local = UrlName("/server/path/");
    EXPECT_EQ(local.str(), "/server/path");
    UrlName server("/old");
    // The cast picks the assignment of the shared base class, which lets a server name take the
    // text of a local one.
    static_cast<VelLox::BaseFileName&>(server) = FileName("/new");
    EXPECT_EQ(server.str(), "/new");
    EXPECT_EQ(FileName("/a/"), FileName("/a"));
}

TEST(FileName, AbsoluteResolvesAgainstWorkingFolder)
{
    const FileName cwd = VelLox::System::getCurrentDirectory();
    // The expected values below are built from this folder, so the test stops here if it is empty.
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(FileName("x").absolute().str(), cwd.str() + "/x");
    EXPECT_EQ(FileName("x/y").absolute().str(), cwd.str() + "/x/y");
    EXPECT_EQ(FileName().absolute().str(), cwd.str());
    EXPECT_EQ(FileName("/abs/path").absolute().str(), "/abs/path");
}

TEST(FileName, StoredAsElementTextAndNormalisedWhenLoaded)
{
    // The inner block ends both tags before the text is taken from the writer; path is destroyed
    // before root, in reverse order of construction.
    VelLox::XML_Writer writer;
    {
        VelLox::IStructuredWriter::Tag root(writer, "root");
        VelLox::IStructuredWriter::Tag path(writer, "path");
        VelLox::structuredSave(&writer, FileName("/a/b c"));
    }
    VelLox::XML_Reader stored;
    stored.fromStringUtf8(writer.toStringUtf8());
    FileName loaded("/before");
    EXPECT_TRUE(stored.getReader()->load("path", &loaded));
    EXPECT_EQ(loaded.str(), "/a/b c");

    VelLox::XML_Reader trailing;
    trailing.fromStringUtf8("<root><path>a/</path></root>");
    EXPECT_TRUE(trailing.getReader()->load("path", &loaded));
    EXPECT_EQ(loaded.str(), "a");
    // A missing element makes load return false and leave the target alone, so the "a" from the
    // load before must still be there.
    EXPECT_FALSE(trailing.getReader()->load("missing", &loaded));
    EXPECT_EQ(loaded.str(), "a");
}

} // namespace
