/*
 * Checks what the client answers from its own state: the tree of cached objects, the local and
 * cache paths derived from it, and the property and search definitions it was given. Tests that
 * need a tree get a client from connected() or from a tree builder, while those about definitions
 * and quick search work on a client without a connection. Lookups by getCollection and getDocument
 * grow the tree, and the findKnown lookups leave it unchanged. A new connection replaces the tree
 * and the refresh manager, so objects taken earlier belong to the old tree.
 */
#include "davclient/client/WebDavClient.h"

#include "RecordingWriter.h"
#include "SearchTestSupport.h"
#include "common/Exception.h"
#include "common/System.h"
#include "davclient/client/ClientConfig.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/search/ClientServices.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/Extension.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"
#include "support/client/CachedTreeBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace VelLox::DavClient {
namespace {

namespace Names = WebDAV::PropertyNames;

// A client on a server it never reaches: nothing here sends a request.
class WebDavClientTest : public ::testing::Test
{
protected:
    // Only sets the connection and does not log in, so nothing the server would supply, such as
    // users, is present. The password matters to the one test that passes an empty one.
    std::shared_ptr<WebDavClient> connected(WebDavClient::LocalFilesFlag flag,
                                            const std::string& password = "secret")
    {
        auto client = WebDavClient::create(flag);
        client->setConnection(Net::URL("http://files.example:9/"), "alice", password, false);
        return client;
    }

    // Property values are XML elements, so the text is wrapped in one and parsed. It goes in
    // unescaped and must not contain markup characters such as < or &.
    static void setText(const std::shared_ptr<DavObject>& object, const std::string& name,
                        const std::string& text)
    {
        object->setProperty(name, DavClient::Test::parse("<x>" + text + "</x>"));
    }

    // Uses each tag as its own display name and gives all entries the same type and flags, so the
    // tests differ only in tags and their order.
    static Properties::PropertyDefList definitions(const std::vector<std::string>& tags)
    {
        Properties::PropertyDefList list;
        for (const auto& tag : tags)
            list.add(tag, tag, Properties::QuickSearchPropertyType::create(), true, true, true, true, false,
                     "", "", "", 0, 0, 0);
        return list;
    }

    // Keeps the list order, so comparing the result checks positions and duplicates as well as
    // membership.
    static std::vector<std::string> tagNames(const Properties::PropertyDefList& list)
    {
        std::vector<std::string> names;
        for (const auto& definition : list)
            names.push_back(definition->getTagName());
        return names;
    }
};

TEST_F(WebDavClientTest, PathLookupsDecodeSegmentsSkipEmptyOnesAndCreatePlaceholders)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    auto root = client->getRoot();

    // The path splits into "a", an empty segment, "b" and "c.txt". The empty one is dropped, the
    // last names the document, and the folders a and b are created on the way.
    auto document = client->getDocument("a//b/c.txt");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->getBaseFilename(), "c.txt");
    auto b = document->getParent();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getBaseFilename(), "b");
    EXPECT_EQ(b->getParent(), root->findCollectionByName("a"));
    // The same path finds the same cached objects.
    EXPECT_EQ(client->getDocument("/a/b/c.txt"), document);

    // With no segment left there is no name for a document, so the result is null. For a
    // collection the same empty path means the root.
    EXPECT_FALSE(client->getDocument(""));
    EXPECT_EQ(client->getCollection(""), root);
    // "%20" is decoded before the name is stored. The overload taking a full URL must decode in
    // the same way, or it would create a second folder beside this one.
    auto spaced = client->getCollection("/A%20B/");
    EXPECT_EQ(spaced->getBaseFilename(), "A B");
    EXPECT_EQ(client->getCollection(Net::URL("http://files.example:9/A%20B/")), spaced);
}

TEST_F(WebDavClientTest, KnownObjectLookupsCreateNothing)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    auto x = client->getCollection("/x/");
    client->getDocument("/x/d.txt");

    EXPECT_FALSE(client->findKnownCollection(UrlName("/x/y/")));
    // Looks in the tree itself, since a lookup that returned null could still have left a
    // placeholder behind.
    EXPECT_FALSE(x->findCollectionByName("y"));
    EXPECT_EQ(client->findKnownCollection(UrlName("/X/")), x) << "names compare without regard to case";
    EXPECT_EQ(client->findKnownCollection(UrlName("/")), client->getRoot());
    EXPECT_TRUE(client->findKnownDocument(UrlName("/x/d.txt")));
    EXPECT_FALSE(client->findKnownDocument(UrlName("/x/e.txt")));
    EXPECT_FALSE(client->findKnownDocument(UrlName("/z/d.txt")));
    // The failed document lookup under /z/ must not have created the folder either.
    EXPECT_FALSE(client->getRoot()->findCollectionByName("z"));
}

TEST_F(WebDavClientTest, LocalPathFollowsTheNearestExplicitPathOrTheLocalRoot)
{
    auto client = connected(WebDavClient::KeepLocalFiles);
    // The local root is the home directory, then "VelLox", then the host name. The port of the
    // connection URL does not appear in it.
    FileName expectedRoot = System::getHomeDirectory();
    expectedRoot.addPath("VelLox");
    expectedRoot.addPath("files.example");
    EXPECT_EQ(client->getLocalPath().str(), expectedRoot.str());

    auto document = client->getDocument("/A/B/d.txt");
    FileName expected = expectedRoot;
    expected.addPath("A/B/d.txt");
    EXPECT_EQ(client->getLocalPath(document).str(), expected.str());

    // The explicit path stands for the folder /A/ itself, so only the part below it is appended:
    // "/work/P" plus "B/d.txt", with no "A" in the result.
    client->setLocalPath(client->getCollection("/A/"), FileName("/work/P"));
    EXPECT_EQ(client->getLocalPath(document).str(), "/work/P/B/d.txt");

    auto without = connected(WebDavClient::NoLocalFiles);
    EXPECT_TRUE(without->getLocalPath().empty());
    EXPECT_TRUE(without->getLocalPath(without->getDocument("/A/B/d.txt")).empty());
}

TEST_F(WebDavClientTest, CachePathOfAVersionIsFolderNameVersionName)
{
    // One document has a version and the other has none, which is the difference the last check
    // relies on.
    auto client = VelLox::Test::CachedTreeBuilder()
                      .add({{.path = "/A/d.txt", .versions = {"3"}}, {.path = "/A/unversioned.txt"}})
                      .build();
    auto document = client->getDocument("/A/d.txt");
    auto version = document->getVersion(VersionID("3"));

    FileName expected = ClientConfig::getCachePath(client->getURL());
    // The version name becomes a folder below one named after the document, and the file keeps its
    // own name inside it. Two versions of d.txt therefore never share a file.
    expected.addPath("A/d.txt/3/d.txt");
    EXPECT_EQ(client->getCachePath(version).str(), expected.str());
    // A document passed directly gives the same path as its version 3.
    EXPECT_EQ(client->getCachePath(document).str(), expected.str());

    FileName folder = ClientConfig::getCachePath(client->getURL());
    folder.addPath("A");
    EXPECT_EQ(client->getCachePath(client->getCollection("/A/")).str(), folder.str());

    // Without a version name the path would lack one of its parts, so the call throws instead of
    // returning a shorter path.
    EXPECT_THROW(client->getCachePath(client->getDocument("/A/unversioned.txt")), VelLox::Exception);
}

TEST_F(WebDavClientTest, ServerNamesNeverLeadOutOfTheWorkingOrCacheFolder)
{
    auto client = connected(WebDavClient::KeepLocalFiles);
    const std::string root = client->getLocalPath().str();
    const std::string cache = ClientConfig::getCachePath(client->getURL()).str();
    struct Case
    {
        const char* serverPath;
        const char* local;
    };
    // Names are decoded when the tree is built and encoded again where they would act as path
    // syntax. "%2E%2E" becomes the name ".." and is written back as "%2E%2E"; "%2F" becomes a
    // slash inside one name and is written back as "%2F". A literal "." is encoded too, and
    // ordinary names stay as they are.
    const Case cases[] = {
        {"/%2E%2E/%2E%2E/evil.txt", "/%2E%2E/%2E%2E/evil.txt"},
        {"/a%2Fb/c.txt", "/a%2Fb/c.txt"},
        {"/./d.txt", "/%2E/d.txt"},
        {"/plain/e.txt", "/plain/e.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverPath);
        auto document = client->getDocument(c.serverPath);
        ASSERT_TRUE(document);
        EXPECT_EQ(client->getLocalPath(document).str(), root + c.local);
        // getCachePath throws for a document without a version name, so one is set first.
        setText(document, Names::VersionName, "1");
        const std::string cached = client->getCachePath(document).str();
        // The slash after the cache root matters: without it a sibling folder whose name merely
        // begins the same way would pass.
        EXPECT_TRUE(cached.starts_with(cache + "/")) << cached;
        // The prefix alone is not enough, because a path can start with the cache root and still
        // climb out of it through "..".
        EXPECT_EQ(cached.find("/../"), std::string::npos) << cached;
    }
}

TEST_F(WebDavClientTest, ConnectionSetUpMakesTheDataFolderAndAFreshTree)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    // The data folder is made even for a client that keeps no local files; only the saved search
    // path stays empty then.
    EXPECT_TRUE(System::isDir(client->getDataPath()));
    EXPECT_TRUE(client->getSavedSearchPath().empty());
    ASSERT_NE(client->getRefreshManager(), nullptr);

    // Holding the old root and manager keeps them alive, so their addresses cannot be reused and
    // the inequality checks below mean what they say.
    auto oldRoot = client->getRoot();
    auto oldManager = client->getRefreshManager();
    client->getCollection("/kept/");
    // URL and user are the same as before, and the tree is still replaced: /kept/ is no longer
    // known afterwards.
    client->setConnection(Net::URL("http://files.example:9/"), "alice", "secret", false);
    EXPECT_NE(client->getRoot(), oldRoot);
    EXPECT_NE(client->getRefreshManager(), oldManager);
    EXPECT_FALSE(client->findKnownCollection(UrlName("/kept/")));

    auto keeping = connected(WebDavClient::KeepLocalFiles);
    FileName searches = keeping->getDataPath();
    searches.addPath("searches");
    EXPECT_EQ(keeping->getSavedSearchPath().str(), searches.str());
    keeping->deleteLocalInfo();
    EXPECT_FALSE(System::exists(keeping->getDataPath()));
}

TEST_F(WebDavClientTest, PasswordChangeNeedsAPassword)
{
    EXPECT_TRUE(connected(WebDavClient::NoLocalFiles)->canChangePassword());
    EXPECT_FALSE(connected(WebDavClient::NoLocalFiles, "")->canChangePassword());
}

TEST_F(WebDavClientTest, SearchablePropertiesEndWithOneQuickSearchDefinition)
{
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    EXPECT_TRUE(client->getAllPropertyDefList().empty());
    // The quick search entry is added only to the searchable list; the list of all definitions
    // stays empty.
    EXPECT_EQ(tagNames(client->getSearchableProperties()), std::vector<std::string>{Names::QuickSearch});
    EXPECT_EQ(client->getSearchableProperties().front()->getDisplayName(), "Quick Search");

    client->setMetaTagDefList(definitions({"VELLOX:/a", "VELLOX:/b"}));
    EXPECT_EQ(tagNames(client->getAllPropertyDefList()),
              (std::vector<std::string>{"VELLOX:/a", "VELLOX:/b"}));
    EXPECT_EQ(tagNames(client->getSearchableProperties()),
              (std::vector<std::string>{"VELLOX:/a", "VELLOX:/b", Names::QuickSearch}));

    // A list that already defines quick search keeps that entry in its own place, here the first,
    // and no second one is appended.
    client->setMetaTagDefList(definitions({Names::QuickSearch, "VELLOX:/c"}));
    EXPECT_EQ(tagNames(client->getSearchableProperties()),
              (std::vector<std::string>{Names::QuickSearch, "VELLOX:/c"}));
}

TEST_F(WebDavClientTest, PickListTagsWithIconsJoinEveryBasicRefresh)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    // The two types differ in the icon of their value: "red.png" against an empty string. That
    // alone decides which tag is refreshed.
    auto iconic = std::make_shared<Properties::PickListType>();
    iconic->addValue("red", "Red", "red.png", true);
    auto plain = std::make_shared<Properties::PickListType>();
    plain->addValue("a", "A", "", true);
    Properties::PropertyDefList list;
    list.add("VELLOX:/Colour", "Colour", iconic, true, true, true, true, false, "", "", "", 0, 0, 0);
    list.add("VELLOX:/Plain", "Plain", plain, true, true, true, true, false, "", "", "", 0, 0, 0);
    // The refresh manager exists already at this point, so new definitions have to reach it
    // without another connection.
    client->setMetaTagDefList(list);

    auto extra = client->getRefreshManager()->getBasicProperties();
    EXPECT_EQ(extra.count("VELLOX:/Colour"), 1u);
    EXPECT_EQ(extra.count("VELLOX:/Plain"), 0u);
}

TEST_F(WebDavClientTest, TemplateChoicesComeFromCachedTemplateFiles)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    auto folder = client->getCollection(Extension::Template::getDefinitionFolderUrl());
    // Only the first name gives a choice. The second has nothing before the suffix, the third
    // lacks the suffix, and the fourth has it in capitals, which does not match.
    for (const char* name : {"Invoice.template.xml", ".template.xml", "notes.xml", "Memo.TEMPLATE.XML"})
        folder->createDocument(name);

    auto choices = client->getTemplateChoices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].getRealValue(), "Invoice");
    EXPECT_EQ(choices[0].getValue(), "Invoice");
    EXPECT_TRUE(choices[0].getIcon().empty());
    EXPECT_TRUE(choices[0].isAllowed());
}

TEST_F(WebDavClientTest, QuickSearchTakesTheServersConfiguration)
{
    auto client = WebDavClient::create(WebDavClient::NoLocalFiles);
    client->setServices(ClientServices::create());
    auto defaults = client->createQuickSearch("memo");
    EXPECT_EQ(defaults->getDepth(), 0);

    // A property inside v:columns becomes a result column, while one outside it names a field to
    // search. Subject appears in both roles here.
    auto config = QuickSearchConfig::create(DavClient::Test::parse(
        "<v:search xmlns:v=\"VELLOX:\"><v:columns><v:property tag=\"VELLOX:/Subject\"/>"
        "<v:property tag=\"DAV:/getcontentlength\"/></v:columns><v:property tag=\"VELLOX:/Subject\"/>"
        "<v:revision-depth value=\"2\"/><v:content-search value=\"0\"/></v:search>"));
    client->setQuickSearchConfig(config);
    auto search = client->createQuickSearch("memo");
    EXPECT_EQ(search->getDepth(), 2);
    std::vector<std::string> columns(search->getColumns().begin(), search->getColumns().end());
    EXPECT_EQ(columns, (std::vector<std::string>{"VELLOX:/Subject", "DAV:/getcontentlength"}));

    // One search field with content search switched off leaves exactly one criterion.
    ASSERT_EQ(search->getCriteria().size(), 1u);
    const auto& criteria = *search->getCriteria().begin();
    DavClient::Test::RecordingWriter writer;
    criteria->toDASL(&writer);
    // The configured tag, not the default name or content search.
    EXPECT_NE(writer.text().find("<VELLOX:/Subject/>"), std::string::npos) << writer.text();
    EXPECT_EQ(writer.text().find("DAV:/contains"), std::string::npos) << writer.text();
}

TEST_F(WebDavClientTest, FolderTagQuestionsWithoutTheirPropertiesAreEmpty)
{
    auto client = connected(WebDavClient::NoLocalFiles);
    // The folder is a placeholder that was never refreshed, so it has no properties to read an
    // order or tags from.
    auto folder = client->getCollection("/Contents/");
    EXPECT_TRUE(client->getPropertyOrder(folder).empty());
    EXPECT_TRUE(client->getFileMetaTags(folder).empty());
    // With no user list loaded the login name itself is returned, so callers always have something
    // to display.
    EXPECT_EQ(client->fullNameForUser("Nobody"), "Nobody");
    EXPECT_TRUE(client->getUserChoices().empty());
}

} // namespace
} // namespace VelLox::DavClient
