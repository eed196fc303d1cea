/*
 * Checks the helpers that compare local working files with the server's properties, stamp times on
 * them, and unpack or lock them, together with small queries on the cached folder tree. The tests
 * build that tree in memory below root, give its objects properties through property(), and put
 * the matching files into a temporary folder with localFile(). For the time checks the order
 * matters: properties and files come first, then the stamping, then the comparison.
 */
#include "davclient/client/FileUtils.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"

#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/FileInfo.h"
#include "common/PackageFiles.h"
#include "common/XML_Reader.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace fs = std::filesystem;
namespace Names = VelLox::WebDAV::PropertyNames;

namespace {

// Lies far in the past, so a file just written by a test can't carry this time by chance: it
// matches only after it was stamped.
const char* const s_serverTime = "Tue, 15 Nov 1994 08:12:31 GMT";

class FileUtilsTest : public ::testing::Test
{
protected:
    // Gives the object a property by way of an XML reader over a small element. The text goes into
    // the markup unescaped, so it must not contain < or &. The reader is kept in m_readers and not
    // destroyed on return, so an object that holds on to it still finds it alive during the test.
    void property(const std::shared_ptr<DavObject>& object, const std::string& name, const std::string& text)
    {
        m_readers.push_back(std::make_unique<XML_Reader>());
        m_readers.back()->fromStringUtf8("<x>" + text + "</x>");
        object->setProperty(name, m_readers.back()->getReader());
    }

    // The name may contain slashes, as in "tree/a/b.txt", which places the file in subfolders of
    // the temporary folder.
    FileName localFile(const std::string& name, const std::string& content)
    {
        return FileName(dir.write(name, content).string());
    }

    VelLox::Test::TempDir dir;
    std::shared_ptr<DavCollection> root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));

private:
    std::vector<std::unique_ptr<XML_Reader>> m_readers;
};

TEST_F(FileUtilsTest, ModifiedComparesSizeThenSecondsOfModification)
{
    struct Case
    {
        const char* name;
        const char* length;   // null: no property
        const char* modified; // null: no property
        bool stampServerTime;
        bool expected;
    };
    // The local file has 11 bytes. A length of 10 differs, so it counts as modified whatever the
    // time. With equal sizes the time decides, and a missing server date counts as modified. A
    // length that is no number counts as a difference, while a missing length skips the size
    // check, so "no-length.txt" with its stamped time is unchanged.
    const Case cases[] = {
        {"longer.txt", "10", s_serverTime, true, true},
        {"no-date.txt", "11", nullptr, true, true},
        {"same.txt", "11", s_serverTime, true, false},
        {"touched.txt", "11", s_serverTime, false, true},
        {"bad-length.txt", "eleven", s_serverTime, true, true},
        {"no-length.txt", nullptr, s_serverTime, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = root->createDocument(c.name);
        auto local = localFile(c.name, "eleven byte");
        if (c.length)
            property(document, Names::GetContentLength, c.length);
        if (c.modified)
            property(document, Names::GetLastModified, c.modified);
        // Must follow the properties, because the time to stamp is taken from the document. Left
        // out for "touched.txt", whose file then keeps the time of its writing.
        if (c.stampServerTime)
            FileUtils::updateFileTime(document, local);
        EXPECT_EQ(FileUtils::isModified(document, local), c.expected);
    }
    // A local file that doesn't exist is not reported as modified.
    EXPECT_FALSE(
        FileUtils::isModified(root->createDocument("gone.txt"), FileName((dir.path() / "gone").string())));
}

TEST_F(FileUtilsTest, LocalFileTimeWinsOverServerTime)
{
    // The document carries two times, 1994 from the server and 2020 as the file's own. Stamping
    // and comparing must both prefer the second: if only one of them did, the file would look
    // modified right after its download.
    auto document = root->createDocument("d.txt");
    property(document, Names::GetLastModified, s_serverTime);
    property(document, Names::FileModified, "Wed, 01 Jan 2020 10:00:00 GMT");
    auto local = localFile("d.txt", "x");
    FileUtils::updateFileTime(document, local);
    EXPECT_EQ(FileInfo(local).getModifiedTime(),
              DateTime::fromRfc1123("Wed, 01 Jan 2020 10:00:00 GMT").toTimeT());
    EXPECT_FALSE(FileUtils::isModified(document, local));
}

TEST_F(FileUtilsTest, PackageDatesReachTheEntriesInside)
{
    auto package = root->createDocument("Slides.pages");
    // This property makes the document a package, which is a folder on disk though it is one
    // document on the server.
    property(package, Names::CompositeFileType, "Package-Zip");
    property(package, Names::GetLastModified, s_serverTime);
    auto inner = localFile("Slides.pages/index.xml", "<x/>");
    // Only the folder is passed, yet the file inside must get the server's time too.
    FileUtils::updateFileTime(package, FileName((dir.path() / "Slides.pages").string()));
    EXPECT_EQ(FileInfo(inner).getModifiedTime(), DateTime::fromRfc1123(s_serverTime).toTimeT());
}

// A package is changed in place, as programs save it: whatever changes inside is a change, though the
// package folder's own time stays; after an upload the settled copy compares unchanged again.
TEST_F(FileUtilsTest, AChangeInsideAPackageIsAChange)
{
    // A null change marks the case that leaves the package alone and must compare as unchanged.
    struct Case
    {
        const char* name;
        void (*change)(const fs::path& package);
    };
    // A folder's own time moves only when an entry directly in it is added, removed or renamed.
    // None of these changes does that at the top level, so a comparison by the package folder's
    // time alone would miss them all. Removing pic.txt leaves no newer file behind, but it does
    // change the time of media/deep.
    const Case cases[] = {
        {"untouched", nullptr},
        {"content rewritten",
         [](const fs::path& package) { std::ofstream(package / "notes.txt", std::ios::trunc) << "new notes"; }},
        {"time only", [](const fs::path& package) {
             fs::last_write_time(package / "notes.txt", fs::file_time_type::clock::now());
         }},
        {"deep file rewritten",
         [](const fs::path& package) { std::ofstream(package / "media/deep/pic.txt", std::ios::trunc) << "x"; }},
        {"file added deep",
         [](const fs::path& package) { std::ofstream(package / "media/deep/added.txt") << "added"; }},
        {"file removed", [](const fs::path& package) { fs::remove(package / "media/deep/pic.txt"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A name for each case keeps the packages from sharing a folder.
        const std::string name = std::string("Report ") + c.name + ".rtfd";
        auto package = root->createDocument(name);
        property(package, Names::CompositeFileType, "Package-Zip");
        // Deliberately not the size of the files below: the comparison right after stamping must
        // still say unchanged, so this length must not count for a package.
        property(package, Names::GetContentLength, "1");
        property(package, Names::GetLastModified, s_serverTime);
        localFile(name + "/notes.txt", "old notes");
        localFile(name + "/media/deep/pic.txt", "picture");
        const fs::path folder = dir.path() / name;
        const FileName local(folder.string());
        // Comes after the files are written, since writing them sets their times to now.
        FileUtils::updateFileTime(package, local);
        ASSERT_FALSE(FileUtils::isModified(package, local)) << "just downloaded";
        const auto folderTime = fs::last_write_time(folder);
        if (c.change)
            c.change(folder);
        // Guards the premise of the test: had the change moved the folder's time, the next check
        // would prove nothing about the entries inside.
        ASSERT_EQ(fs::last_write_time(folder), folderTime) << "the package folder's own time stays";
        EXPECT_EQ(FileUtils::isModified(package, local), c.change != nullptr);

        // The upload records the folder's time; the settled copy then compares unchanged.
        FileUtils::settlePackageTimes(local);
        EXPECT_FALSE(FileUtils::isModified(package, local));
    }

    // A link inside is neither followed nor stamped: the file it names keeps its time.
    auto linked = root->createDocument("Linked.rtfd");
    property(linked, Names::CompositeFileType, "Package-Zip");
    property(linked, Names::GetLastModified, s_serverTime);
    const FileName outside = localFile("outside.txt", "not in the package");
    const auto outsideTime = fs::last_write_time(outside.str());
    localFile("Linked.rtfd/inner.txt", "inner");
    // The link must exist before the stamping below, or that call would never meet it.
    fs::create_symlink(outside.str(), dir.path() / "Linked.rtfd/link.txt");
    FileUtils::updateFileTime(linked, FileName((dir.path() / "Linked.rtfd").string()));
    EXPECT_EQ(fs::last_write_time(outside.str()), outsideTime);
    // The linked file still has a recent time, so this holds only if the comparison doesn't follow
    // the link either.
    EXPECT_FALSE(FileUtils::isModified(linked, FileName((dir.path() / "Linked.rtfd").string())));
}

TEST_F(FileUtilsTest, TotalSizeSumsTheCachedTree)
{
    auto sub = root->createCollection("sub");
    property(sub->createDocument("a"), Names::GetContentLength, "3");
    property(sub->createDocument("b"), Names::GetContentLength, "4");
    property(root->createDocument("c"), Names::GetContentLength, "5");
    property(root->createDocument("d"), Names::GetContentLength, "");
    root->createDocument("e");
    // Adds 3 and 4 from the subfolder and 5 from "c". An empty length, as for "d", and a missing
    // one, as for "e", count as nothing.
    EXPECT_EQ(getTotalFileSize(root), 12);
    // The given start value is added to: 100 + 3 + 4.
    EXPECT_EQ(addFileSize(100, sub), 107);
}

TEST_F(FileUtilsTest, OtherUsersHomeAndTrashFolders)
{
    struct Case
    {
        const char* path;
        const char* user;
        bool expected;
    };
    // The owner is the path segment after a leading Home or Trash. Home further down, as in
    // "/Contents/Home/x/", doesn't count, and "/Home/" alone names no owner, so both give false.
    // Names are compared with regard to case, which makes "Alice" someone other than "alice".
    const Case cases[] = {
        {"/Home/alice/Docs/", "alice", false},
        {"/Home/alice/Docs/", "bob", true},
        {"/Trash/bob/", "alice", true},
        {"/Contents/Home/x/", "alice", false},
        {"/Home/", "alice", false},
        {"/Home/Alice/", "alice", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto folder =
            std::make_shared<DavCollection>(nullptr, "x", Net::URL(std::string("http://h") + c.path));
        EXPECT_EQ(someoneElsesFolder(folder, c.user), c.expected);
    }
}

TEST_F(FileUtilsTest, AdminFolderMarkIsInherited)
{
    auto config = root->createCollection("VelLoxConfig");
    auto images = config->createCollection("Images");
    EXPECT_FALSE(isAdminFolder(images));
    property(config, Names::AdminFolder, "1");
    // The subfolder has no mark of its own. The same object answered false before its parent was
    // marked, so the answer follows the parent's present state.
    EXPECT_TRUE(isAdminFolder(images));
    EXPECT_FALSE(isAdminFolder(root->createCollection("Contents")));
    EXPECT_FALSE(isAdminFolder(nullptr));
}

TEST_F(FileUtilsTest, EmailSettingReadsAsSmallNumber)
{
    struct Case
    {
        const char* text;
        std::uint16_t expected;
    };
    // The value must fit 16 bits. 65536 is one above the largest, 65535, and reads as 0; -1 also
    // reads as 0 and does not wrap round to 65535.
    const Case cases[] = {{"3", 3}, {"65536", 0}, {"x", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        auto document = root->createDocument(std::string("mail-") + c.text);
        property(document, Extension::Smtp::EmailPropName, c.text);
        // True for the unreadable texts as well: it tells whether the property is there, not
        // whether its number is usable.
        EXPECT_TRUE(SMTPDavObjectHelper::hasEmailProp(document));
        EXPECT_EQ(SMTPDavObjectHelper::getEmailProp(document), c.expected) << c.text;
    }
    EXPECT_FALSE(SMTPDavObjectHelper::hasEmailProp(root->createDocument("plain")));
}

TEST_F(FileUtilsTest, ReadonlyReachesTheWholeTreeAndBack)
{
    // The file lies two levels below the folder that is passed on, so a call that changed only the
    // top folder would fail here.
    auto inner = localFile("tree/a/b.txt", "b");
    FileName tree((dir.path() / "tree").string());
    FileUtils::makeReadonly(tree);
    auto perms = fs::status(inner.str()).permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    FileUtils::makeWriteable(tree);
    EXPECT_NE(fs::status(inner.str()).permissions() & fs::perms::owner_write, fs::perms::none);
    // A missing path must be tolerated: an exception here would fail the test.
    FileUtils::makeReadonly(FileName((dir.path() / "missing").string()));
}

TEST_F(FileUtilsTest, ZipPackageUnpacksBesideAnOccupiedTemporaryName)
{
    localFile("src/index.xml", "<x/>");
    FileName downloaded((dir.path() / "Slides.pages").string());
    // The archive takes the very name that the unpacked folder must have afterwards, so unpacking
    // needs a temporary name beside it.
    PackageFiles::packZipFile(downloaded, FileName((dir.path() / "src").string()));
    // Occupies the first choice of temporary name. The next one is "Slides.pages(1).tmp", which
    // must be gone at the end, while this file keeps its content.
    localFile("Slides.pages.tmp", "someone else's");
    FileUtils::unZipPackage(downloaded);
    EXPECT_TRUE(fs::is_directory(dir.path() / "Slides.pages"));
    EXPECT_FALSE(fs::exists(dir.path() / "Slides.pages(1).tmp"));
    EXPECT_EQ(VelLox::Test::readFile(dir.path() / "Slides.pages.tmp"), "someone else's");
}

// A package whose entries climb out of its folder is refused and writes nothing outside it.
TEST_F(FileUtilsTest, PackageEntriesOutsideTheFolderAreRefused)
{
    // Placed one level below the temporary folder, so an entry that climbs out lands where the
    // test can look for it.
    auto zip = dir.path() / "work" / "Evil.pages";
    fs::create_directories(zip.parent_path());
    // Python's zipfile stores the entry name with its leading "../" as given. The test needs
    // python3 on the path and stops at the ASSERT if the script can't run.
    const std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('ok.txt','ok')\nz.writestr('../escaped.txt','bad')\nz.close()\n";
    auto scriptFile = dir.write("make.py", script);
    ASSERT_EQ(std::system(("python3 " + scriptFile.string() + " " + zip.string()).c_str()), 0);
    EXPECT_THROW(FileUtils::unZipPackage(FileName(zip.string())), VelLox::Exception);
    // Both levels above the package are checked: the folder that holds the archive, and the one
    // above that.
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "work" / "escaped.txt"));
}

} // namespace
