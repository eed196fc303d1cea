/*
 * Drives RefreshManager against an emulated WebDAV server and, in the later tests, on bare trees
 * without a connection. The fixture builds a queue, a root folder and a manager for each test, and
 * its listener collects the events; the tests compare these with the requests that the emulator
 * recorded. The run calls have done their own work when they return, while the request calls go
 * through the queue and need waitAll before results are read. Many tests therefore clear the
 * events and the requests after their preparation and count from there.
 */
#include "davclient/client/RefreshManager.h"

#include "SearchTestSupport.h"
#include "common/ASyncJobQueue.h"
#include "common/IStructuredReader.h"
#include "davclient/client/ClientCHECKIN.h"
#include "davclient/client/ClientCHECKOUT.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientMKCOL.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "support/client/ServerSession.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>

using namespace VelLox;
using namespace VelLox::DavClient;
namespace Names = VelLox::WebDAV::PropertyNames;
namespace http = boost::beast::http;

namespace {

class RefreshManagerTest : public VelLox::Test::ServerSession
{
protected:
    RefreshManagerTest() : ServerSession({.signIn = SignIn::Connection}) {}
    // What a listener was told: the refreshed object with NoError, or a null object with the error
    // of a failed read.
    struct Event
    {
        std::shared_ptr<DavObject> object;
        DavClientException error;
    };

    void SetUp() override
    {
        // The base set-up has to come first, because the manager below is built with the
        // connection.
        ServerSession::SetUp();
        queue = std::make_shared<ASyncJobQueue>();
        root = DavCollection::createRoot(url(""));
        manager = RefreshManager::create(queue, connection, root);
        manager->addListener(
            [this](const std::shared_ptr<DavObject>& object, const DavClientException& error) {
                std::lock_guard lock(m_eventMutex);
                m_events.push_back({object, error});
            });
    }
    // The listener refers to this fixture, so the queue is stopped before the fixture's members
    // are destroyed.
    void TearDown() override { queue->stop(); }

    std::vector<Event> takeEvents()
    {
        std::lock_guard lock(m_eventMutex);
        // The exchange leaves an empty list behind, so the next call returns just what was told
        // after this one.
        return std::exchange(m_events, {});
    }
    // "PROPFIND <depth> <target>" for every PROPFIND since the last clear.
    std::vector<std::string> propfinds() const
    {
        std::vector<std::string> result;
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPFIND")
                result.push_back(request.header("Depth") + " " + request.target);
        return result;
    }
    static std::vector<std::string> documentNames(const std::shared_ptr<DavCollection>& folder)
    {
        std::vector<std::string> names;
        for (const auto& document : folder->getDocumentList())
            names.push_back(document->getBaseFilename());
        return names;
    }
    // A cached object made without a request, stale in every respect.
    std::shared_ptr<DavObject> cached(const std::string& path, bool isFolder)
    {
        return getDavObject(root, url(path), isFolder);
    }
    // Marks every folder above the object as freshly read, so a refresh of the object sends one request.
    static void freshAncestors(const std::shared_ptr<DavObject>& object)
    {
        // The walk begins at the parent and ends after the root, so the object itself stays stale.
        // Only the basic read is marked as done; the child lists of these folders are still
        // unread.
        for (auto folder = object->getParent(); folder; folder = folder->getParent())
            folder->setBasicUpdateDone();
    }
    std::shared_ptr<DavCollection> cachedFolder(const std::string& path)
    {
        // The static cast relies on getDavObject giving a collection when it is asked for a
        // folder.
        return std::static_pointer_cast<DavCollection>(cached(path, true));
    }

    std::shared_ptr<ASyncJobQueue> queue;
    std::shared_ptr<DavCollection> root;
    std::shared_ptr<RefreshManager> manager;

private:
    // Guards m_events, which is filled by the listener, also on the queue's worker, and emptied by
    // the test thread.
    std::mutex m_eventMutex;
    std::vector<Event> m_events;
};

} // namespace

TEST_F(RefreshManagerTest, ChildRefreshAddsChangesAndRemovesChildrenKeepingIdentityOfTheOthers)
{
    mkcol("Contents/RefreshMerge/");
    mkcol("Contents/RefreshMerge/sub/");
    upload("Contents/RefreshMerge/a.txt", "1", false);
    upload("Contents/RefreshMerge/b.txt", "22", false);
    // With true the folder comes back with its children read, so the tree holds both documents and
    // the sub-folder before the server changes.
    const auto folder = manager->getFolder("/Contents/RefreshMerge", true);
    ASSERT_TRUE(folder);
    const auto a = folder->findDocumentByName("a.txt");
    const auto b = folder->findDocumentByName("b.txt");
    const auto sub = folder->findCollectionByName("sub");
    ASSERT_TRUE(a && b && sub);
    EXPECT_EQ(a->getPropertyString(Names::GetContentLength), "1");

    // One document goes, one grows from 1 byte to the 7 of "changed", and one is new. A single
    // listing thus has to remove, change and add.
    ClientDELETE::send(connection, url("Contents/RefreshMerge/b.txt"));
    upload("Contents/RefreshMerge/a.txt", "changed", false);
    upload("Contents/RefreshMerge/c.txt", "333", false);
    takeEvents();
    // Age 0 makes the folder count as stale although it was read just now. With the manager's own
    // age nothing would be sent.
    manager->runChildUpdate(folder, 0);

    // The pointers are compared, not the names: whoever holds a child across a refresh must go on
    // holding the object in the tree, with its properties brought up to date.
    EXPECT_EQ(folder->findDocumentByName("a.txt"), a);
    EXPECT_EQ(a->getPropertyString(Names::GetContentLength), "7");
    EXPECT_EQ(folder->findCollectionByName("sub"), sub);
    EXPECT_FALSE(folder->findDocumentByName("b.txt"));
    // A removed child loses its parent and is no longer valid to the manager, even while the test
    // still holds the object.
    EXPECT_FALSE(b->getParent());
    EXPECT_FALSE(manager->isValidDavObject(b));
    const auto c = folder->findDocumentByName("c.txt");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getParent(), folder);
    EXPECT_EQ(c->getPropertyString(Names::GetContentLength), "3");
    EXPECT_EQ(documentNames(folder), (std::vector<std::string>{"a.txt", "c.txt"}));

    // The merge is told once, for the folder, and not for each child that was added, changed or
    // removed.
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, folder);
    EXPECT_EQ(events[0].error.m_code, NoError);
}

// A folder listed for the first time is told to the listeners with its first children while the rest of a
// long listing is still being read: shown as read, yet stale until the whole listing, which keeps those
// children's objects. A folder read before is told once, when its listing is whole.
TEST_F(RefreshManagerTest, AFirstListingIsToldWithItsFirstChildrenBeforeTheWhole)
{
    // The first telling is expected to bring at least 200 documents, so of these 260 at most 60
    // are left to come after it.
    constexpr int count = 260;
    mkcol("Contents/RefreshLong/");
    for (int i = 0; i < count; ++i)
        upload("Contents/RefreshLong/d" + std::to_string(1000 + i) + ".txt", "x", false);
    const auto folder = cachedFolder("Contents/RefreshLong/");
    freshAncestors(folder);
    // State copied inside the listener, because the folder changes again between the two events.
    // Read after the call, it would show the final list twice.
    struct Seen
    {
        DavCollection::DocumentList documents;
        bool listed;
        bool stale;
    };
    std::vector<Seen> seen;
    const auto listening =
        manager->addListener([&](const std::shared_ptr<DavObject>& object, const DavClientException&) {
            if (object == folder)
                seen.push_back({folder->getDocumentList(), folder->hasReadChildList(),
                                folder->needsChildUpdate(manager->getAge())});
        });
    manager->runChildUpdate(folder);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[0].documents.size(), 200u);
    EXPECT_TRUE(seen[0].listed);
    EXPECT_TRUE(seen[0].stale) << "told as whole before the listing had all come";
    EXPECT_EQ(seen[1].documents.size(), std::size_t(count));
    EXPECT_FALSE(seen[1].stale);
    for (const auto& document : seen[0].documents)
        EXPECT_EQ(folder->findDocumentByName(document->getBaseFilename()), document);

    seen.clear();
    manager->runChildUpdate(folder, 0);
    EXPECT_EQ(seen.size(), 1u);
    // The listener refers to locals of this test, so it is taken out before they go out of scope.
    manager->removeListener(listening);
}

TEST_F(RefreshManagerTest, ChildRefreshMatchesExactNamesAndKinds)
{
    mkcol("Contents/RefreshNames/");
    upload("Contents/RefreshNames/Report", "upper", false);
    upload("Contents/RefreshNames/report", "lower", false);
    upload("Contents/RefreshNames/x", "document first", false);
    const auto folder = manager->getFolder("/Contents/RefreshNames", true);
    ASSERT_TRUE(folder);
    std::shared_ptr<DavDocument> upper, lower, x;
    for (const auto& document : folder->getDocumentList()) {
        // Sorts the three documents by their exact names, since two of them differ only in the
        // case of one letter.
        const std::string name = document->getBaseFilename();
        (name == "Report" ? upper : name == "report" ? lower : x) = document;
    }
    ASSERT_TRUE(upper && lower && x);
    EXPECT_NE(upper, lower);

    // The name x changes from a document to a folder. The refresh has to drop the old document and
    // make a new collection instead of matching the two by name alone.
    ClientDELETE::send(connection, url("Contents/RefreshNames/x"));
    mkcol("Contents/RefreshNames/x/");
    manager->runChildUpdate(folder, 0);

    ASSERT_EQ(folder->getDocumentList().size(), 2u);
    for (const auto& document : folder->getDocumentList())
        EXPECT_TRUE(document == upper || document == lower) << document->getBaseFilename();
    EXPECT_EQ(upper->getPropertyString(Names::GetContentLength), "5");
    const auto newFolder = folder->findCollectionByName("x");
    ASSERT_TRUE(newFolder);
    EXPECT_EQ(newFolder->getParent(), folder);
    EXPECT_FALSE(x->getParent());
}

TEST_F(RefreshManagerTest, FreshFolderIsNotReadAgainUntilItsAgeHasPassed)
{
    mkcol("Contents/RefreshAge/");
    const auto folder = manager->getFolder("/Contents/RefreshAge", true);
    ASSERT_TRUE(folder);
    // The lookup itself sent requests and told events, so both records are emptied before anything
    // is counted.
    s_emulator->clearRequests();
    takeEvents();

    manager->runChildUpdate(folder, 30);
    manager->runChildUpdate(folder);
    // The answer tells whether a refresh was due: false here, true further down once the folder
    // has been made stale.
    EXPECT_FALSE(manager->requestChildUpdate(folder));
    queue->waitAll();
    EXPECT_TRUE(propfinds().empty());
    EXPECT_TRUE(takeEvents().empty());

    manager->runChildUpdate(folder, 0);
    // The refresh takes two requests, depth 0 for the folder's own properties and depth 1 for its
    // listing, but gives one event.
    EXPECT_EQ(propfinds(), (std::vector<std::string>{"0 /Contents/RefreshAge/", "1 /Contents/RefreshAge/"}));
    EXPECT_EQ(takeEvents().size(), 1u);

    // Stale again: the queued refresh runs on the worker and reports there.
    folder->setNeedUpdate(NonRecursive);
    s_emulator->clearRequests();
    EXPECT_TRUE(manager->requestChildUpdate(folder));
    queue->waitAll();
    EXPECT_EQ(propfinds(), (std::vector<std::string>{"0 /Contents/RefreshAge/", "1 /Contents/RefreshAge/"}));
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, folder);
}

TEST_F(RefreshManagerTest, BasicRefreshReadsStaleAncestorsFirst)
{
    mkcol("Contents/RefreshBasic/");
    upload("Contents/RefreshBasic/doc.txt", "four", false);
    const auto document = cached("Contents/RefreshBasic/doc.txt", false);
    const auto folder = document->getParent();

    manager->runBasicUpdate(document);

    // The order runs from the root down. None of the three folders has been read, so each gets its
    // own depth 0 request before the document does, and the four events follow in the same order.
    EXPECT_EQ(propfinds(), (std::vector<std::string>{"0 /", "0 /Contents/", "0 /Contents/RefreshBasic/",
                                                     "0 /Contents/RefreshBasic/doc.txt"}));
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].object, root);
    EXPECT_EQ(events[1].object, folder->getParent());
    EXPECT_EQ(events[2].object, folder);
    EXPECT_EQ(events[3].object, document);
    EXPECT_EQ(document->getPropertyString(Names::GetContentLength), "4");

    // Everything is fresh now: nothing more is sent.
    s_emulator->clearRequests();
    manager->runBasicUpdate(document);
    manager->requestBasicUpdate(document);
    queue->waitAll();
    EXPECT_TRUE(propfinds().empty());
}

TEST_F(RefreshManagerTest, BasicRefreshAsksForTheKindsNamesTheFoldersColumnsAndTheExtraNames)
{
    mkcol("Contents/RefreshNamesAsked/");
    upload("Contents/RefreshNamesAsked/doc.txt", "x", false);
    const auto document = cached("Contents/RefreshNamesAsked/doc.txt", false);
    freshAncestors(document);
    // The columns come from the nearest folder that has them.
    root->setProperty(Names::FolderViewColumns,
                      VelLox::DavClient::Test::parse(
                          "<v:viewcolumns xmlns:v=\"VELLOX:\"><v:columnlist>"
                          "<v:property tag=\"VELLOX:/Customer\"/></v:columnlist></v:viewcolumns>"));
    manager->addBasicProperty("VELLOX:/Extra");

    manager->runBasicUpdate(document);

    const std::string body = last("PROPFIND").body;
    // Customer comes from the columns set on the root, two levels above the document's folder, and
    // Extra from addBasicProperty. The search is for local names, so it does not depend on the
    // prefixes used in the body.
    for (const char* wanted : {"documentid", "checked-out-user", "composite-file-type", "Customer", "Extra",
                               "EmailNotification", "ForegroundColour"})
        EXPECT_NE(body.find(wanted), std::string::npos) << wanted;
    // A request for a document leaves out these names, which concern folders. The view columns
    // held by the root decide what is asked for, but are not asked for themselves.
    for (const char* folderOnly : {"resourcetype", "folderid", "viewcolumns"})
        EXPECT_EQ(body.find(folderOnly), std::string::npos) << folderOnly;
}

TEST_F(RefreshManagerTest, FullRefreshDropsPropertiesTheServerNoLongerHasExceptTheKindsNames)
{
    mkcol("Contents/RefreshFull/");
    upload("Contents/RefreshFull/doc.txt", "x", false);
    const auto document = cached("Contents/RefreshFull/doc.txt", false);
    freshAncestors(document);
    // Read a moment ago: only the full read is due.
    document->setBasicUpdateDone();
    // Both values are put into the cache and never sent to the server. After the full read "gone"
    // must have left the cache, while the comment must still be there as one of the names of the
    // document's kind.
    document->setProperty("VELLOX:/gone",
                          VelLox::DavClient::Test::parse("<v:gone xmlns:v=\"VELLOX:\">old</v:gone>"));
    document->setProperty(Names::Comment,
                          VelLox::DavClient::Test::parse("<D:comment xmlns:D=\"DAV:\">kept</D:comment>"));

    manager->runFullUpdate(document, 60);

    ASSERT_EQ(propfinds(), (std::vector<std::string>{"0 /Contents/RefreshFull/doc.txt"}));
    // The full read asks with allprop instead of a list of names, so a cached property that the
    // answer lacks can be taken as gone.
    EXPECT_NE(last("PROPFIND").body.find("allprop"), std::string::npos);
    EXPECT_FALSE(document->hasProperty("VELLOX:/gone"));
    EXPECT_TRUE(document->hasProperty(Names::Comment));
    EXPECT_TRUE(document->hasProperty(Names::GetContentLength));
    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, document);

    s_emulator->clearRequests();
    // Called without an age, the queued form finds the full read just made still fresh and sends
    // nothing.
    manager->requestFullUpdate(document);
    queue->waitAll();
    EXPECT_TRUE(propfinds().empty());
}

TEST_F(RefreshManagerTest, FailedRefreshReachesTheListenersAndIsNotRetriedWhileFresh)
{
    // The status goes into the fault and, for an HttpError, has to come back in the error. A
    // closed connection gives no HTTP answer, so that case has 0 and its status is not compared.
    struct Case
    {
        const char* action;
        int status;
        ErrorCode code;
    };
    const Case cases[] = {
        {"status", 500, HttpError},
        {"status", 403, HttpError},
        {"close", 0, NetworkError},
    };
    mkcol("Contents/RefreshFail/");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.status));
        const auto folder = cachedFolder("Contents/RefreshFail/");
        // From the second round on this is the folder of the round before, which counts as read
        // after its failure. Without this line nothing would be sent and the new fault would not
        // be met.
        folder->setNeedUpdate(NonRecursive);
        freshAncestors(folder);
        auto failure = fault(c.action, "PROPFIND", "/Contents/RefreshFail/", c.status);
        // Every time: the connection may retry a request whose connection closed.
        failure.times = 0;
        s_emulator->addFault(failure);
        takeEvents();

        manager->runChildUpdate(folder);

        const auto events = takeEvents();
        ASSERT_EQ(events.size(), 1u);
        // A failure is told without an object, so a listener learns the kind of error but not
        // which folder it concerned.
        EXPECT_FALSE(events[0].object);
        EXPECT_EQ(events[0].error.m_code, c.code);
        if (c.code == HttpError) {
            EXPECT_EQ(static_cast<int>(events[0].error.m_httpStatus), c.status);
        }
        // None of these failures shows that the folder is gone, so it stays in the tree. A 404 is
        // treated differently and removes the object, as the test for a missing object shows.
        EXPECT_TRUE(manager->isValidDavObject(folder));

        // The failed folder counts as read for now. Neither its listing nor its own properties are
        // asked for again, and the listeners do not hear the same error a second time.
        s_emulator->clearRequests();
        manager->runChildUpdate(folder);
        manager->runBasicUpdate(folder);
        EXPECT_TRUE(propfinds().empty());
        EXPECT_TRUE(takeEvents().empty());
        // With times at 0 the fault does not run out by itself, so it has to be cleared before the
        // next case adds its own.
        s_emulator->clearFaults();
    }
}

TEST_F(RefreshManagerTest, RefusedLoginDisconnectsAndIsReportedOnce)
{
    mkcol("Contents/RefreshDenied/");
    const auto folder = cachedFolder("Contents/RefreshDenied/");
    freshAncestors(folder);
    ASSERT_TRUE(connection->isConnected());
    auto failure = fault("status", "PROPFIND", "/Contents/RefreshDenied/", 401);
    failure.times = 0;
    s_emulator->addFault(failure);

    manager->runChildUpdate(folder);

    const auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].object);
    EXPECT_EQ(events[0].error.m_httpStatus, http::status::unauthorized);
    // The connection may still be up when the refresh returns, so the test looks up to 500 times
    // with 10 ms between, about 5 seconds in all, and goes on as soon as it is down.
    for (int i = 0; i < 500 && connection->isConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(manager->isValidDavObject(folder));

    // The login was refused, not the folder: signed in again, the next look reads it, where marked read
    // it would have stayed empty.
    s_emulator->clearFaults();
    s_emulator->clearRequests();
    connection->reconnect();
    manager->runChildUpdate(folder);
    const auto sent = propfinds();
    // Looks for the listing among whatever was sent after the reconnect, without fixing the number
    // or order of the other requests.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "1 /Contents/RefreshDenied/"), sent.end());
    EXPECT_FALSE(folder->needsChildUpdate(manager->getAge()));
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(RefreshManagerTest, MissingObjectIsRemovedAndItsFolderReadAgain)
{
    mkcol("Contents/RefreshGone/");
    upload("Contents/RefreshGone/doc.txt", "x", false);
    const auto folder = manager->getFolder("/Contents/RefreshGone", true);
    ASSERT_TRUE(folder);
    const auto document = folder->findDocumentByName("doc.txt");
    ASSERT_TRUE(document);
    // The delete goes straight to the server, so the tree still holds the document when its
    // refresh begins.
    ClientDELETE::send(connection, url("Contents/RefreshGone/doc.txt"));
    takeEvents();
    s_emulator->clearRequests();

    manager->runBasicUpdate(document, 0);
    // The missing document makes the manager queue a new read of its folder. Without waiting here,
    // the third event and the depth 1 request might not have come yet.
    queue->waitAll();

    const auto events = takeEvents();
    // The order is fixed: first the 404 without an object, then the folder that has lost its
    // child, then the same folder once more.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0].object);
    EXPECT_EQ(events[0].error.m_httpStatus, http::status::not_found);
    EXPECT_EQ(events[1].object, folder);
    EXPECT_EQ(events[1].error.m_code, NoError);
    // The queued re-read of the folder.
    EXPECT_EQ(events[2].object, folder);
    EXPECT_FALSE(folder->findDocumentByName("doc.txt"));
    EXPECT_FALSE(manager->isValidDavObject(document));
    const auto sent = propfinds();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "1 /Contents/RefreshGone/"), sent.end());

    // An object outside the tree is silently left alone.
    s_emulator->clearRequests();
    manager->runBasicUpdate(document, 0);
    manager->runFullUpdate(document, 0);
    EXPECT_TRUE(propfinds().empty());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(RefreshManagerTest, SubtreeRefreshReadsEverythingBelowWithOneRequest)
{
    mkcol("Contents/RefreshTree/");
    mkcol("Contents/RefreshTree/a/");
    mkcol("Contents/RefreshTree/a/b/");
    upload("Contents/RefreshTree/top.txt", "1", false);
    upload("Contents/RefreshTree/a/b/deep.txt", "22", false);
    const auto top = cachedFolder("Contents/RefreshTree/");
    // Made in the tree beforehand so that the refresh has an existing object to keep; b and both
    // documents have to be created from the answer.
    const auto a = top->createCollection("a");
    // The folder itself is fresh; a sub-folder is not.
    top->setChildUpdateDone();
    takeEvents();

    manager->runRecursiveChildUpdate(top, 3600);

    // The folders above were never read either, yet the subtree refresh asks for nothing but the
    // folder it was given.
    EXPECT_EQ(propfinds(), (std::vector<std::string>{"infinity /Contents/RefreshTree/"}));
    EXPECT_EQ(top->findCollectionByName("a"), a);
    const auto b = a->findCollectionByName("b");
    ASSERT_TRUE(b);
    const auto deep = b->findDocumentByName("deep.txt");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->getPropertyString(Names::GetContentLength), "2");
    EXPECT_TRUE(top->findDocumentByName("top.txt"));
    // The one answer also filled the list of b, so b counts as read without a request of its own.
    EXPECT_FALSE(b->needsChildUpdate(3600));
    // A subtree refresh that succeeds tells the listeners nothing, unlike the refresh of a single
    // folder.
    EXPECT_TRUE(takeEvents().empty());

    s_emulator->clearRequests();
    manager->runRecursiveChildUpdate(top, 3600);
    EXPECT_TRUE(propfinds().empty());
}

TEST_F(RefreshManagerTest, VersionRefreshMergesTheVersionList)
{
    mkcol("Contents/RefreshVersions/");
    upload("Contents/RefreshVersions/v.txt", "one", false);
    // This makes version 1 from "one". Each round of check-out, upload and check-in below adds
    // another, so the server ends with versions 1, 2 and 3.
    ClientVERSIONCONTROL::send(connection, url("Contents/RefreshVersions/v.txt"));
    for (const char* text : {"two", "three"}) {
        ClientCHECKOUT::send(connection, url("Contents/RefreshVersions/v.txt"));
        upload("Contents/RefreshVersions/v.txt", text, false);
        ClientCHECKIN::send(connection, url("Contents/RefreshVersions/v.txt"));
    }
    const auto document = manager->getDocument("/Contents/RefreshVersions/v.txt", true);
    ASSERT_TRUE(document);
    // A version the server does not list any more.
    const auto stale = document->addVersion(VersionID("9"), url("Contents/RefreshVersions/v.txt"));
    takeEvents();

    manager->runVersionsUpdate(document, 0);

    std::vector<int> numbers;
    // Given an integer, getVersion takes it as a position, and past the end it returns null, which
    // ends the loop. Given a VersionID, as further down, it looks for that version number.
    for (std::int32_t i = 0; document->getVersion(i); ++i)
        numbers.push_back(document->getVersion(i)->getVersionID().getNumber());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(stale->getParent());
    // Version 3 holds "three", which is 5 bytes, so each version has its own properties and not
    // those of the document.
    EXPECT_EQ(document->getVersion(VersionID("3"))->getPropertyString(Names::GetContentLength), "5");
    const auto first = document->getVersion(VersionID("1"));
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, document);

    s_emulator->clearRequests();
    manager->runVersionsUpdate(document, 30);
    manager->requestVersionsUpdate(document);
    queue->waitAll();
    // The whole record is checked here and not propfinds(), because a version list is read with
    // REPORT.
    EXPECT_TRUE(s_emulator->requests().empty());

    ClientCHECKOUT::send(connection, url("Contents/RefreshVersions/v.txt"));
    ClientCHECKIN::send(connection, url("Contents/RefreshVersions/v.txt"));
    // The check-in has made version 4. The merge has to add it and still keep the object of
    // version 1, since the versions are children of the document just as documents are of a
    // folder.
    manager->runVersionsUpdate(document, 0);
    EXPECT_EQ(document->getVersion(VersionID("1")), first);
    EXPECT_EQ(document->getChildCount(), 4u);
}

// The raising form: a failed read reaches the caller, not the listeners, and leaves the list stale so that the
// next try reads again; a fresh list is not read and answers false.
TEST_F(RefreshManagerTest, VersionTryRaisesItsFailureAndLeavesTheListStale)
{
    mkcol("Contents/TryVersions/");
    upload("Contents/TryVersions/t.txt", "one");
    const auto document = manager->getDocument("/Contents/TryVersions/t.txt", true);
    ASSERT_TRUE(document);
    takeEvents();
    s_emulator->addFault(fault("status", "REPORT", "/Contents/TryVersions/t.txt", 503));

    EXPECT_THROW(manager->tryVersionsUpdate(document, 0), std::exception);
    EXPECT_TRUE(takeEvents().empty());
    // For a document needsChildUpdate speaks of its version list, as it does of the child list for
    // a folder.
    EXPECT_TRUE(document->needsChildUpdate(30));

    s_emulator->clearFaults();
    // An age of 30 would hold back a list read a moment ago, so the true answer shows that the
    // failed try did not count as a read.
    EXPECT_TRUE(manager->tryVersionsUpdate(document, 30));
    EXPECT_EQ(document->getChildCount(), 1u);
    s_emulator->clearRequests();
    EXPECT_FALSE(manager->tryVersionsUpdate(document, 30));
    EXPECT_TRUE(s_emulator->requests().empty());
    // This covers the successful read as well, since no events were taken after it: the try form
    // tells the listeners neither of success nor of failure.
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(RefreshManagerTest, HierarchyRefreshAsksForTheCheckOutStateOnlyForItselfAndLeavesTheExtraNames)
{
    mkcol("Contents/RefreshHier/");
    manager->addBasicProperty("VELLOX:/Extra");
    // Kept to show that the name asked for one request does not stay in the manager's set, where
    // later refreshes would ask for it too.
    const auto before = manager->getBasicProperties();
    const auto folder = cachedFolder("Contents/RefreshHier/");
    freshAncestors(folder);
    s_emulator->clearRequests();

    manager->runChildUpdateWithIsHierarchyCheckedoutToMe(folder);

    const auto requests = s_emulator->requests();
    // The added name goes into the depth 0 request for the folder itself. In the depth 1 listing
    // the server would be asked for it for each child.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Depth"), "0");
    EXPECT_NE(requests[0].body.find("is-hierarchy-checked-out-to-me"), std::string::npos);
    EXPECT_EQ(requests[1].header("Depth"), "1");
    EXPECT_EQ(requests[1].body.find("is-hierarchy-checked-out-to-me"), std::string::npos);
    EXPECT_EQ(manager->getBasicProperties(), before);
    // Two events here, where a plain child refresh of a stale folder tells one for the same two
    // depths.
    EXPECT_EQ(takeEvents().size(), 2u);

    folder->setNeedUpdate(NonRecursive);
    s_emulator->addFault(fault("status", "PROPFIND", "/Contents/RefreshHier/", 500));
    manager->runChildUpdateWithIsHierarchyCheckedoutToMe(folder);
    // The set of names must also be unchanged when the read fails on the way.
    EXPECT_EQ(manager->getBasicProperties(), before);
    const auto events = takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events[0].object);
}

TEST_F(RefreshManagerTest, PathLookupsRefreshEachFolderOnTheWayIgnoringCase)
{
    mkcol("Contents/RefreshLookup/");
    mkcol("Contents/RefreshLookup/Inner Folder/");
    upload("Contents/RefreshLookup/Inner%20Folder/Doc.txt", "d", false);

    // Each step of the path is matched without regard to case and with %20 read as a space. The
    // document found keeps the server's spelling, Doc.txt.
    const auto document = manager->getDocument("/CONTENTS/refreshlookup/inner%20folder/DOC.TXT", false);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->getBaseFilename(), "Doc.txt");
    // Each folder's own properties came with its parent's listing.
    EXPECT_EQ(propfinds(),
              (std::vector<std::string>{"0 /", "1 /", "1 /Contents/", "1 /Contents/RefreshLookup/",
                                        "1 /Contents/RefreshLookup/Inner%20Folder/"}));

    s_emulator->clearRequests();
    // With true the folders on the way are read again, though all of them were read a moment ago.
    // The walk ends at the first name that is not found, so "deeper" costs no request.
    EXPECT_FALSE(manager->getFolder("/Contents/RefreshLookup/missing/deeper", true));
    EXPECT_EQ(propfinds(),
              (std::vector<std::string>{"0 /", "1 /", "0 /Contents/", "1 /Contents/",
                                        "0 /Contents/RefreshLookup/", "1 /Contents/RefreshLookup/"}));
    // An empty path stands for the root.
    EXPECT_EQ(manager->getFolder("", false), root);
    EXPECT_FALSE(manager->getDocument("/Contents/RefreshLookup/none.txt", false));
}

TEST(RefreshManagerTreeTest, GetDavObjectFindsOrCreatesAlongThePath)
{
    // getDavObject works on the tree alone and is given no connection, so the address serves just
    // as the base of the paths.
    const auto root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));
    const auto existing = root->createCollection("Alpha");
    struct Case
    {
        const char* path;
        bool isFolder;
        const char* parentName;
        const char* name;
    };
    // The first path finds the existing Alpha in spite of its case. The second creates "b c" below
    // it, with %20 decoded, and the doubled slash in the third adds no empty step before e. An
    // empty parent name is the root. Alpha thus ends with two sub-folders, "b c" and e, which the
    // last check counts.
    const Case cases[] = {
        {"/alpha/", true, "", "Alpha"},
        {"/Alpha/b%20c/d.txt", false, "b c", "d.txt"},
        {"/Alpha//e/", true, "Alpha", "e"},
        {"/x.txt", false, "", "x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto object =
            getDavObject(root, Net::URL(std::string("http://127.0.0.1:9") + c.path), c.isFolder);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->isCollection(), c.isFolder);
        EXPECT_EQ(object->getBaseFilename(), c.name);
        EXPECT_EQ(object->getParent()->getBaseFilename(), c.parentName);
    }
    EXPECT_EQ(getDavObject(root, Net::URL("http://127.0.0.1:9/"), true), root);
    EXPECT_EQ(existing->getCollectionList().size(), 2u);
}

TEST(RefreshManagerTreeTest, RecursiveStalenessLooksAtEveryFolderBelow)
{
    const auto root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));
    const auto a = root->createCollection("a");
    const auto b = a->createCollection("b");
    const auto document = a->createDocument("d.txt");
    for (const auto& folder : {root, a, b})
        folder->setChildUpdateDone();
    EXPECT_FALSE(needsRecursiveUpdate(root, 60));
    // A document's version list does not count.
    EXPECT_TRUE(document->needsChildUpdate(60));
    // b lies two levels below the root. The root and a are still fresh, so this one folder turns
    // the answer to true.
    b->setNeedUpdate(NonRecursive);
    EXPECT_TRUE(needsRecursiveUpdate(root, 60));
    // Without a folder there is nothing to refresh, so null gives false.
    EXPECT_FALSE(needsRecursiveUpdate(nullptr, 60));
}

TEST(RefreshManagerTreeTest, BasePropertyListsHoldEachKindsNames)
{
    // The sizes are fixed here, so adding or removing a name in one of the lists means changing
    // its number as well.
    EXPECT_EQ(BaseProperties::documentProperties().size(), 20u);
    EXPECT_EQ(BaseProperties::folderProperties().size(), 24u);
    EXPECT_EQ(BaseProperties::versionProperties().size(), 11u);
    EXPECT_TRUE(BaseProperties::folderProperties().count(Names::FolderViewColumns));
    EXPECT_FALSE(BaseProperties::documentProperties().count(Names::ResourceType));
}

namespace {

// Builds one entry of a listing without a server. An empty display name leaves that property out
// altogether, and an empty resourcetype element marks a document.
PropResults::Item listed(const std::string& path, const std::string& displayName, bool isFolder)
{
    PropResults::Item item;
    item.url = Net::URL("http://127.0.0.1:9" + path);
    if (!displayName.empty())
        item.properties.emplace(Names::DisplayName,
                                VelLox::DavClient::Test::parse("<D:displayname xmlns:D=\"DAV:\">" +
                                                               displayName + "</D:displayname>"));
    item.properties.emplace(Names::ResourceType,
                            VelLox::DavClient::Test::parse(
                                isFolder ? "<D:resourcetype xmlns:D=\"DAV:\"><D:collection/></D:resourcetype>"
                                         : "<D:resourcetype xmlns:D=\"DAV:\"/>"));
    return item;
}

} // namespace

TEST(RefreshManagerMergeTest, ChildrenAreKeptUnderTheirDisplayNameAndMatchedByItAgain)
{
    const auto root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));
    // Merging a listing needs neither the queue nor the connection, so both are null in these
    // tests.
    const auto manager = RefreshManager::create(nullptr, nullptr, root);
    const Net::URL url("http://127.0.0.1:9/");
    // The folder itself, named without its final slash by some servers, is not a child.
    const std::vector<PropResults::Item> listing = {
        listed("", "", true),
        listed("/d-17", "Quarterly report.pdf", false),
        listed("/sub/", "", true),
        listed("/plain.txt", "", false),
    };
    // A child is kept under its display name if it has one, otherwise under the last part of its
    // address: /d-17 becomes "Quarterly report.pdf", while /plain.txt stays plain.txt.
    manager->mergeChildren(root, url, listing);
    EXPECT_EQ((std::vector<std::string>{"Quarterly report.pdf", "plain.txt"}), [&] {
        std::vector<std::string> names;
        for (const auto& document : root->getDocumentList())
            names.push_back(document->getBaseFilename());
        return names;
    }());
    const auto report = root->findDocumentByName("Quarterly report.pdf");
    ASSERT_TRUE(report);
    // The address is kept apart from the name, so the document can still be reached on the server
    // at /d-17.
    EXPECT_EQ(report->getUrl().getPath(), "/d-17");

    // The same listing once more: /d-17 has to find its child by the display name, or the document
    // would be dropped and made anew.
    manager->mergeChildren(root, url, listing);
    EXPECT_EQ(root->findDocumentByName("Quarterly report.pdf"), report);
    ASSERT_EQ(root->getCollectionList().size(), 1u);

    // An entry outside the folder ends the merge before the lists change.
    const auto sub = root->getCollectionList().front();
    EXPECT_THROW(
        manager->mergeChildren(sub, Net::URL("http://127.0.0.1:9/sub/"),
                               {listed("/sub/x.txt", "", false), listed("/elsewhere/y.txt", "", false)}),
        VelLox::Exception);
    // x.txt is a proper child and comes before the entry that throws, yet it is not added either.
    EXPECT_TRUE(sub->getDocumentList().empty());
}

TEST(RefreshManagerMergeTest, DuplicateCachedNamesLeaveNoChildOutsideTheListsWithAParent)
{
    const auto root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));
    const auto manager = RefreshManager::create(nullptr, nullptr, root);
    const auto first = std::make_shared<DavDocument>(root, "twin", Net::URL("http://127.0.0.1:9/twin"));
    const auto second = std::make_shared<DavDocument>(root, "twin", Net::URL("http://127.0.0.1:9/twin"));
    // Both are taken although name and address are equal, so the tree starts with two children for
    // the single entry of the listing.
    root->appendNewChild(first);
    root->appendNewChild(second);

    manager->mergeChildren(root, Net::URL("http://127.0.0.1:9/"), {listed("/twin", "", false)});

    ASSERT_EQ(root->getDocumentList().size(), 1u);
    const auto kept = root->getDocumentList().front();
    // Which of the two is kept is left open. The other must have lost its parent, or it would pass
    // for a valid object while being in no list.
    const auto other = kept == first ? second : first;
    EXPECT_FALSE(other->getParent());
    EXPECT_FALSE(manager->isValidDavObject(other));
}

TEST(RefreshManagerMergeTest, EqualStructuredValuesOfAListingAreOneValue)
{
    const auto root = DavCollection::createRoot(Net::URL("http://127.0.0.1:9/"));
    const auto manager = RefreshManager::create(nullptr, nullptr, root);
    const Net::URL url("http://127.0.0.1:9/");
    // Builds the answer for one document: scope decides its supportedlock value and version the
    // address in checked-in.
    const auto response = [](const std::string& name, const std::string& scope, const std::string& version) {
        return "<D:response><D:href>/" + name +
               "</D:href><D:propstat><D:prop><D:resourcetype/>"
               "<D:supportedlock><D:lockentry><D:lockscope><D:" +
               scope +
               "/></D:lockscope>"
               "<D:locktype><D:write/></D:locktype></D:lockentry></D:supportedlock>"
               "<D:checked-in><D:href>/" +
               version +
               "</D:href></D:checked-in>"
               "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    };
    // Reads the text through PropResults and merges the result. The responses of one call form one
    // listing, which is the range within which equal values are expected to be one object.
    const auto list = [&](const std::string& responses) {
        PropResults results(url);
        results.receiveBody("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + responses +
                            "</D:multistatus>");
        manager->mergeChildren(root, url, results.getItems());
    };
    // Gives null for a document that is not in the tree, which the last check of this test relies
    // on.
    const auto value = [&](const std::string& document, const std::string& name) {
        const auto found = root->findDocumentByName(document);
        return found ? found->getProperty(name) : nullptr;
    };
    const std::string supportedLock = Names::SupportedLock;
    const std::string checkedIn = Names::CheckedIn;

    list(response("a", "exclusive", "v/a") + response("b", "exclusive", "v/b") +
         response("c", "shared", "v/c"));
    const auto lockOfA = value("a", supportedLock);
    ASSERT_TRUE(lockOfA);
    // These compare pointers. The locks of a and b are both exclusive and so are one object, c has
    // another scope and its own object, and the checked-in values differ in their addresses.
    EXPECT_EQ(value("b", supportedLock), lockOfA);
    EXPECT_NE(value("c", supportedLock), lockOfA);
    EXPECT_NE(value("b", checkedIn), value("a", checkedIn));
    // Sharing must not mix up contents, so each document has to read back its own scope and
    // version.
    for (const auto& [document, scope, version] :
         {std::tuple("a", "exclusive", "/v/a"), std::tuple("b", "exclusive", "/v/b"),
          std::tuple("c", "shared", "/v/c")}) {
        SCOPED_TRACE(document);
        const auto lock = value(document, supportedLock);
        ASSERT_TRUE(lock);
        const auto entry = lock->openTag("DAV:/lockentry");
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->openTag("DAV:/lockscope")->hasTag(std::string("DAV:/") + scope));
        EXPECT_EQ(value(document, checkedIn)->getUtf8String("DAV:/href"), version);
    }

    // A reload whose values differ gives each document its own again.
    list(response("a", "shared", "v/a2") + response("b", "exclusive", "v/b"));
    // Until this reload a and b held one lock object. Now a reads shared and b still exclusive, so
    // the new value of a must not reach b through the object they had in common.
    EXPECT_TRUE(value("a", supportedLock)
                    ->openTag("DAV:/lockentry")
                    ->openTag("DAV:/lockscope")
                    ->hasTag("DAV:/shared"));
    EXPECT_EQ(value("a", checkedIn)->getUtf8String("DAV:/href"), "/v/a2");
    EXPECT_TRUE(value("b", supportedLock)
                    ->openTag("DAV:/lockentry")
                    ->openTag("DAV:/lockscope")
                    ->hasTag("DAV:/exclusive"));
    // The second listing does not name c, so the merge has removed it and there is no document to
    // ask.
    EXPECT_FALSE(value("c", supportedLock));
}
