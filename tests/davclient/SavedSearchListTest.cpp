/*
 * Checks how a list of saved searches is kept the same in a local cache file and in two folders on
 * the server, one for the user's own views and one for shared ones. Creating a list reads the
 * cache and compares it with the server; add(), update() and remove() then notify the listeners
 * and bring both places up to date. The tests call open() again to play the next login, on the
 * same cache file. A view's sync time decides what happens when the two sides differ.
 */
#include "davclient/search/SavedSearchList.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"

#include "SearchLogCapture.h"
#include "common/FileName.h"
#include "common/IStructuredWriter.h"
#include "common/XML_Writer.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "support/Emulator.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;

namespace {

// These two views are on a newly started emulator already, one in each folder.
const std::string OwnView = "0B9E4C2D-5A13-4F70-8C3E-61D2A4B7E9F0";
const std::string SharedView = "7D3C5E0A-2F41-4B8E-9A61-0C2B7F1E4D55";
const std::string OwnFolder = "/Home/alice/.views/";
const std::string SharedFolder = "/VelLoxConfig/Views/";

// Each test has a server of its own: the lists change the views folders.
class SavedSearchListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        emulator = Emulator::start({}, why);
        // start() gives no emulator on failure and puts the reason into the string, which is shown
        // here.
        ASSERT_TRUE(emulator) << why;
        // Only the path is set. The first login of a test finds no cache file unless the test has
        // written one under this name.
        cache = FileName((dir.path() / "searches").string());
    }

    std::shared_ptr<WebDavClient> login(const std::string& user = "alice")
    {
        auto client = WebDavClient::create(WebDavClient::KeepLocalFiles);
        client->setConnection(Net::URL(emulator->baseUrl()), user, user, false);
        // The list needs to know what the user may do, so the capabilities and the admin flag are
        // asked for by hand and passed to the client before it is used.
        OptionsRequest options(client->getURL());
        client->getConnection()->doRequest(&options);
        client->setUserCapabilities(options.m_capabilities);
        client->setUserIsAdmin(options.m_isAdmin);
        clients.push_back(client);
        return client;
    }

    // The cache file is the same for all logins of a test, whichever user is given.
    std::shared_ptr<SavedSearchList> open(const std::string& user = "alice")
    {
        return SavedSearchList::create(login(user), cache);
    }

    // For expected lists with an ID made during the test, whose place in the order can't be known
    // beforehand.
    static std::vector<std::string> sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }

    // Sorted, so that the checks don't depend on the order in which the list holds its searches.
    static std::vector<std::string> ids(const SavedSearchList& list)
    {
        std::vector<std::string> found;
        for (const auto& search : list)
            found.push_back(search->getID() + (search->isGlobal() ? " shared" : " own"));
        std::sort(found.begin(), found.end());
        return found;
    }

    // "METHOD path" of the requests since the last clear, without the reads.
    std::vector<std::string> changes() const
    {
        std::vector<std::string> found;
        for (const auto& request : emulator->requests())
            if (request.method != "PROPFIND" && request.method != "OPTIONS" && request.method != "GET" &&
                request.method != "LOGOUT")
                found.push_back(request.method + " " + request.target);
        return found;
    }

    std::size_t gets(const std::string& target) const
    {
        // One copy is kept because begin() and end() have to belong to the same vector.
        const auto requests = emulator->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const Emulator::Request& r) {
            return r.method == "GET" && r.target == target;
        });
    }

    // With the default of one time, the first matching request uses the fault up and a later login
    // in the same test gets through.
    Emulator::Fault fault(const std::string& method, const std::string& path, int times = 1) const
    {
        Emulator::Fault f;
        f.method = method;
        f.path = path;
        f.status = 500;
        f.times = times;
        return f;
    }

    // Makes a search with a single decimal criterion, whose type has to survive being saved and
    // loaded.
    static std::shared_ptr<SavedSearch> decimalSearch(const std::string& name)
    {
        auto search = SavedSearch::create();
        search->setName(name);
        search->addCriteria(
            "VELLOX:/Amount",
            DecimalSearchCriteriaData::create(SearchConditionFactory::create("float-less-equal"), "3.25"));
        return search;
    }

    VelLox::Test::TempDir dir;
    std::unique_ptr<Emulator> emulator;
    FileName cache;
    // Declared after the emulator and the directory, so the clients are destroyed before the
    // server and the files they use.
    std::vector<std::shared_ptr<WebDavClient>> clients;
};

TEST_F(SavedSearchListTest, LoginTakesOwnAndSharedViewsWithoutWritingToTheServer)
{
    const auto list = open();
    EXPECT_EQ(ids(*list), (std::vector<std::string>{OwnView + " own", SharedView + " shared"}));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(changes().empty()) << changes().front();
    EXPECT_TRUE(list->getServerErrors().empty());
    const auto shared = list->searchWithID(SharedView);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->getName(), "Open items");
    EXPECT_NE(shared->getSynced(), 0);

    // The cache alone gives the same list before the server is asked.
    auto again = open();
    EXPECT_EQ(ids(*again), ids(*list));
    // The log was not cleared between the logins, so one GET in total means that the second login
    // fetched nothing.
    EXPECT_EQ(gets(OwnFolder + OwnView + ".xml"), 1u) << "an unchanged view is not fetched again";
}

TEST_F(SavedSearchListTest, AddedViewIsNotifiedFirstUploadedAndKeepsItsDecimalCriterion)
{
    auto list = open();
    // Drops the requests of the login, so the listener's count starts at 0.
    emulator->clearRequests();
    std::vector<std::string> seen;
    auto connection =
        list->addListener([&](SavedSearchList::NotifyReason reason, const std::shared_ptr<SavedSearch>&) {
            // Notes the reason and how many requests the server has had so far: "0 after 0" is the
            // notice for an added view before anything was sent.
            seen.push_back(std::to_string(reason) + " after " + std::to_string(emulator->requests().size()));
        });
    const auto search = decimalSearch("Small amounts");
    list->add(search);
    EXPECT_EQ(seen, std::vector<std::string>{"0 after 0"});
    const std::string target = OwnFolder + search->getID() + ".xml";
    // A view new to the server is put under version control last; one that is there already is
    // checked out and in instead.
    EXPECT_EQ(changes(), (std::vector<std::string>{"PUT " + target, "PROPPATCH " + target,
                                                   "VERSION-CONTROL " + target}));
    EXPECT_NE(search->getSynced(), 0);

    emulator->clearRequests();
    list = open();
    const auto loaded = list->searchWithID(search->getID());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(gets(target), 0u) << "the server's copy is as old as the upload";
    ASSERT_EQ(loaded->getCriteria().size(), 1u);
    const auto data = loaded->getCriteria().front()->getCriteriaData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(std::dynamic_pointer_cast<DecimalSearchCriteriaData>(data)) << "decimal stays decimal";
    EXPECT_EQ(data->getCondition(), SearchConditionFactory::create("float-less-equal"));

    // A third login without the cache takes it from the server, still a decimal criterion.
    std::filesystem::remove(cache.str());
    list = open();
    const auto fromServer = list->searchWithID(search->getID());
    ASSERT_TRUE(fromServer);
    EXPECT_TRUE(std::dynamic_pointer_cast<DecimalSearchCriteriaData>(
        fromServer->getCriteria().front()->getCriteriaData()));
    // Compares the contents; the two are separate objects.
    EXPECT_TRUE(*fromServer == *search);
}

TEST_F(SavedSearchListTest, ViewDeletedOnServerGoesAndLocalOnlyViewIsUploadedAtNextLogin)
{
    auto list = open();
    const auto own = list->searchWithID(OwnView);
    ASSERT_TRUE(own);
    auto local = decimalSearch("Only here");
    // This search never goes through add(), so it is given its ID here.
    local->createID();
    {
        // The cache as a client leaves it when an upload never happened: the local view has sync time 0.
        XML_Writer writer(FileName(cache.str()));
        // The tags and the writer end with this block, which completes the file before the next
        // login reads it.
        IStructuredWriter::Tag root(writer, "VELLOX:/VelLoxSearchList");
        for (const auto& search : {own, local}) {
            IStructuredWriter::Tag element(writer, "VELLOX:/Search");
            search->save(&writer);
        }
    }
    auto client = login();
    // The base URL ends with a slash, so the leading one of the folder is cut off.
    ClientDELETE::send(client->getConnection(),
                       Net::URL(emulator->baseUrl() + OwnFolder.substr(1) + OwnView + ".xml"));
    // Keeps the DELETE made by the test itself out of changes().
    emulator->clearRequests();
    list = open();
    // Both views are in the cache but not on the server. The one with a sync time was there
    // before, so it counts as deleted and goes; the one with 0 was never uploaded, so it stays and
    // is sent now.
    EXPECT_EQ(ids(*list), sorted({local->getID() + " own", SharedView + " shared"}));
    const std::string target = OwnFolder + local->getID() + ".xml";
    EXPECT_EQ(changes(), (std::vector<std::string>{"PUT " + target, "PROPPATCH " + target,
                                                   "VERSION-CONTROL " + target}));
}

TEST_F(SavedSearchListTest, FailedDownloadIsTriedAgainAndNeverUploadedOver)
{
    const std::string target = OwnFolder + OwnView + ".xml";
    emulator->addFault(fault("GET", target));
    VelLox::DavClient::Test::SearchLogCapture log;
    auto list = open();
    EXPECT_EQ(log.errors("Error downloading SavedSearch: ").size(), 1u);
    // After a failed download the view is left out of the list altogether; no empty entry takes
    // its place.
    EXPECT_EQ(ids(*list), std::vector<std::string>{SharedView + " shared"});
    EXPECT_TRUE(changes().empty()) << changes().front();

    list = open();
    EXPECT_EQ(ids(*list), (std::vector<std::string>{OwnView + " own", SharedView + " shared"}));
    // The failed request and the repeated one.
    EXPECT_EQ(gets(target), 2u);
    EXPECT_TRUE(changes().empty()) << changes().front();
}

TEST_F(SavedSearchListTest, KnownViewWhoseNewerCopyFailsKeepsItsContentAndIsNotUploaded)
{
    auto list = open();
    const auto own = list->searchWithID(OwnView);
    ASSERT_TRUE(own);
    const std::string name = own->getName();
    const auto synced = own->getSynced();
    // The server's copy is newer than the one this client took.
    own->setSynced(1);
    // Writes the lowered sync time to the cache, where the next login will find it.
    list->save();
    const std::string target = OwnFolder + OwnView + ".xml";
    {
        auto client = login();
        ClientPROPPATCH patch(client->getConnection(), Net::URL(emulator->baseUrl() + target.substr(1)));
        // The modified time on the server is now later than the sync time in the cache, which
        // makes the next login fetch the view.
        patch.setString("VELLOX:/file-modified", "Tue, 01 Jan 2030 00:00:00 GMT");
        patch.send();
    }
    emulator->clearRequests();
    emulator->addFault(fault("GET", target));
    list = open();
    const auto kept = list->searchWithID(OwnView);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getName(), name);
    // Had the sync time been moved on in spite of the failure, the old content would pass for
    // current and never be replaced.
    EXPECT_EQ(kept->getSynced(), 1) << "tried again at the next login";
    EXPECT_TRUE(changes().empty()) << changes().front();
    (void)synced;

    list = open();
    // The fault is used up, so this download succeeds and sets a new sync time.
    EXPECT_GT(list->searchWithID(OwnView)->getSynced(), 1);
}

TEST_F(SavedSearchListTest, UnreadableCacheIsSetAsideAndRebuiltFromTheServer)
{
    dir.write("searches", "<VELLOX:not xml");
    const auto list = open();
    EXPECT_EQ(ids(*list), (std::vector<std::string>{OwnView + " own", SharedView + " shared"}));
    // The damaged file is kept unchanged under a second name, while the cache is written afresh
    // under its own.
    EXPECT_EQ(VelLox::Test::readFile(dir.path() / ("searches" + SavedSearchList::s_unreadableSuffix)),
              "<VELLOX:not xml");
    EXPECT_NE(VelLox::Test::readFile(cache.str()).find(SharedView), std::string::npos);
}

TEST_F(SavedSearchListTest, CacheWithAnotherRootIsIgnored)
{
    // Well-formed XML, so reading it succeeds; only the root element shows that it is no search
    // list.
    dir.write(
        "searches",
        R"(<?xml version="1.0"?><V:Other xmlns:V="VELLOX:"><V:Search><V:id>X</V:id></V:Search></V:Other>)");
    const auto list = open();
    EXPECT_FALSE(list->searchWithID("X"));
}

TEST_F(SavedSearchListTest, FailureOnAViewsFolderIsReportedAndTheLoginGoesOn)
{
    // Only fills the cache; the list itself is dropped.
    open();
    emulator->addFault(fault("PROPFIND", OwnFolder, 0));
    VelLox::DavClient::Test::SearchLogCapture log;
    std::shared_ptr<SavedSearchList> list;
    ASSERT_NO_THROW(list = open());
    // A folder that can't be read must not be taken for an empty one, or the cached view, which
    // has a sync time, would count as deleted on the server.
    EXPECT_EQ(ids(*list), sorted({OwnView + " own", SharedView + " shared"})) << "the cached view is kept";
    ASSERT_EQ(list->getServerErrors().size(), 1u);
    // The message kept in the list is also written to the log, once.
    EXPECT_EQ(log.errors(list->getServerErrors().front()).size(), 1u);
}

TEST_F(SavedSearchListTest, MovingAViewBetweenOwnAndSharedMovesItsDocument)
{
    auto list = open();
    const auto search = decimalSearch("Moving");
    list->add(search);
    emulator->clearRequests();
    search->setIsGlobal(true);
    list->update(search);
    const std::string id = search->getID();
    // The document is deleted from the old folder first and then uploaded to the new one as a new
    // view, under the same ID.
    EXPECT_EQ(changes(), (std::vector<std::string>{"DELETE " + OwnFolder + id + ".xml",
                                                   "PUT " + SharedFolder + id + ".xml",
                                                   "PROPPATCH " + SharedFolder + id + ".xml",
                                                   "VERSION-CONTROL " + SharedFolder + id + ".xml"}));
    // wasGlobal() has caught up with isGlobal(), so a further update is no longer taken for a
    // move.
    EXPECT_TRUE(search->wasGlobal());
    list = open();
    ASSERT_TRUE(list->searchWithID(id));
    EXPECT_TRUE(list->searchWithID(id)->isGlobal());
}

TEST_F(SavedSearchListTest, ChangedAndRemovedViewsReachTheServer)
{
    auto list = open();
    const auto own = list->searchWithID(OwnView);
    ASSERT_TRUE(own);
    std::vector<int> reasons;
    list->addListener([&](auto reason, const auto& search) {
        // Listeners get the very object held by the list, not a copy.
        EXPECT_EQ(search, own);
        reasons.push_back(reason);
    });
    emulator->clearRequests();
    own->setName("Renamed");
    list->update(own);
    const std::string target = OwnFolder + OwnView + ".xml";
    // A view already on the server is changed between checkout and checkin, so the new content
    // becomes a version of the same document.
    EXPECT_EQ(changes(), (std::vector<std::string>{"CHECKOUT " + target, "PUT " + target,
                                                   "PROPPATCH " + target, "CHECKIN " + target}));
    emulator->clearRequests();
    list->remove(own);
    EXPECT_EQ(changes(), std::vector<std::string>{"DELETE " + target});
    EXPECT_EQ(reasons, (std::vector<int>{SavedSearchList::Updated, SavedSearchList::Removed}));
    EXPECT_FALSE(list->searchWithID(OwnView));
    EXPECT_EQ(VelLox::Test::readFile(cache.str()).find(OwnView), std::string::npos);
}

TEST_F(SavedSearchListTest, UserWithoutSharedFolderKeepsASharedViewLocallyUntilItCanBeUploaded)
{
    {
        // The shared folder is removed by another user, before the list under test is created.
        auto admin = login("admin");
        ClientDELETE::send(admin->getConnection(), Net::URL(emulator->baseUrl() + SharedFolder.substr(1)));
    }
    auto list = open();
    EXPECT_EQ(ids(*list), std::vector<std::string>{OwnView + " own"});
    emulator->clearRequests();
    std::vector<int> reasons;
    list->addListener([&](auto reason, const auto&) { reasons.push_back(reason); });
    auto shared = decimalSearch("Shared but nowhere");
    shared->setIsGlobal(true);
    list->add(shared);
    // The listeners hear of the new view although it can't be uploaded.
    EXPECT_EQ(reasons, std::vector<int>{SavedSearchList::Added});
    EXPECT_TRUE(changes().empty()) << "no folder is made and nothing is uploaded: " << changes().front();
    // The sync time of 0 marks the view as never uploaded, which keeps the next login from
    // dropping it as deleted.
    EXPECT_EQ(shared->getSynced(), 0);

    list = open();
    ASSERT_TRUE(list->searchWithID(shared->getID())) << "kept in the cache, not taken as deleted";
    EXPECT_EQ(list->searchWithID(shared->getID())->getSynced(), 0);
}

TEST(SavedSearchListNamesTest, IdIsTheUpperCaseNameBeforeItsLastDot)
{
    // Only the last dot counts, so "abc.def.xml" keeps its first one. What follows the last dot
    // isn't looked at, and a name without a dot is used whole.
    EXPECT_EQ(SavedSearchList::idFromFilename("abc.def.xml"), "ABC.DEF");
    EXPECT_EQ(SavedSearchList::idFromFilename("0b9e4c2d.xml"), "0B9E4C2D");
    EXPECT_EQ(SavedSearchList::idFromFilename("noext"), "NOEXT");
}

} // namespace
