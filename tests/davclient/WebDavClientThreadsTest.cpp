#include "davclient/client/WebDavClient.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/search/ClientServices.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/tasks/LoginTask.h"
#include "davclient/tasks/MonitoredTask.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/client/TaskRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace VelLox::DavClient {
namespace {

class WebDavClientThreadsTest : public VelLox::Test::EmulatorSuite
{
protected:
    // A client of the emulator, logged in as alice.
    static std::shared_ptr<WebDavClient> loggedIn()
    {
        auto client = WebDavClient::create(WebDavClient::KeepLocalFiles);
        client->setServices(ClientServices::create());
        client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
        client->addTask(LoginTask::create(client));
        client->waitAll();
        return client;
    }
};

// Each reader runs on a thread of its own while the job-queue worker logs in and refreshes: a reader that
// shared the client's lock with other calls would be ordered with the worker through them, and
// ThreadSanitizer would miss one unguarded read among them.
TEST_F(WebDavClientThreadsTest, ReadsOnOtherThreadsWhileTheWorkerLogsInAndRefreshes)
{
    ASSERT_TRUE(s_emulator);
    auto client = WebDavClient::create(WebDavClient::KeepLocalFiles);
    client->setServices(ClientServices::create());
    client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    const auto projects = client->getCollection("/Contents/Projects/");
    const auto plan = client->getDocument("/Contents/Projects/plan.txt");

    std::mutex seenMutex;
    std::set<std::string> users, fullNames;
    const auto keep = [&](std::set<std::string>& into, const std::string& value) {
        std::lock_guard lock(seenMutex);
        into.insert(value);
    };
    const std::vector<std::function<void()>> readers = {
        // Rights and login values.
        [&] { keep(users, client->getUser()); },
        [&] { (void)client->isAdminUser(); },
        [&] { (void)client->hasCapability(WebDavClient::CheckOut); },
        [&] { (void)client->canRemoveObject(plan); },
        [&] { (void)client->isObjectCheckedOutToUs(plan); },
        [&] { (void)client->isVerbAllowed("PUT"); },
        [&] { (void)client->shareOptions(); },
        [&] { (void)client->getPasswordRegex(); },
        [&] { (void)client->getServerProtocol(); },
        // Lists; a list held while the worker replaces it must be a copy, not a view of the client's.
        [&] {
            const auto& held = client->getUsers();
            for (const auto& user : held)
                (void)user.getUsername();
        },
        [&] {
            const auto& held = client->getGroups();
            for (const auto& group : held)
                (void)group.getName();
        },
        [&] { keep(fullNames, client->fullNameForUser("bob")); },
        [&] { (void)client->getUserChoices(); },
        [&] { (void)client->getMetaTagDefList(); },
        [&] { (void)client->getAllPropertyDefList().find("VELLOX:/Customer"); },
        [&] { (void)client->getSearchableProperties(); },
        [&] { (void)client->getSavedSearchList(); },
        [&] { EXPECT_EQ(client->createQuickSearch("memo")->getCriteria().size(), 1u); },
        // Paths.
        [&] { (void)client->getLocalPath(plan); },
        [&] { (void)client->getCachePath(projects); },
        [&] { (void)client->getSavedSearchPath(); },
    };

    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    auto login = LoginTask::create(client);
    login->addMonitor(recorder);
    std::atomic<bool> finished{false};
    std::atomic<int> rounds{0};
    {
        std::vector<std::jthread> threads;
        for (const auto& read : readers)
            threads.emplace_back([&] {
                do {
                    read();
                    ++rounds;
                    std::this_thread::yield();
                } while (!finished);
            });
        client->addTask(login);
        client->addTask(std::make_shared<LambdaMonitoredTask>(
            [&](LambdaMonitoredTask*) { client->forceChildUpdate(projects); }));
        client->waitAll();
        finished = true;
    }

    ASSERT_EQ(recorder->events().back(), "complete");
    EXPECT_GT(rounds, static_cast<int>(readers.size()));
    EXPECT_TRUE(users == std::set<std::string>{"alice"} || users == std::set<std::string>({"", "alice"}));
    EXPECT_TRUE(fullNames == std::set<std::string>{"Bob Baker"} ||
                fullNames == std::set<std::string>({"bob", "Bob Baker"}));
    EXPECT_FALSE(client->getUsers().empty());
    EXPECT_EQ(client->fullNameForUser("bob"), "Bob Baker");
}

// The nonce is read on other threads while the worker's requests meet stale challenges and take the
// server's new nonce.
TEST_F(WebDavClientThreadsTest, NonceIsReadWhileStaleChallengesReplaceIt)
{
    ASSERT_TRUE(s_emulator);
    const auto client = loggedIn();
    const auto projects = client->getCollection("/Contents/Projects/");

    std::mutex seenMutex;
    std::set<std::string> seen;
    std::atomic<bool> finished{false};
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 3; ++i)
            readers.emplace_back([&] {
                do {
                    const std::string nonce = client->getNonce();
                    {
                        std::lock_guard lock(seenMutex);
                        seen.insert(nonce);
                    }
                    std::this_thread::yield();
                } while (!finished);
            });
        for (int round = 0; round < 4; ++round) {
            s_emulator->expireNonce();
            client->addTask(std::make_shared<LambdaMonitoredTask>(
                [&](LambdaMonitoredTask*) { client->forceChildUpdate(projects); }));
            client->waitAll();
        }
        finished = true;
    }
    seen.erase("");
    EXPECT_GE(seen.size(), 2u) << "each stale challenge brings a new nonce";
    EXPECT_FALSE(client->getNonce().empty());
}

// A refresh on a thread of its own, beside the queue, is still reading when the client closes down: it ends
// with the refresh manager it read, which stays whole (its listeners still hear it) until the thread lets
// go, while the client has let go of it.
TEST_F(WebDavClientThreadsTest, RefreshOnAnotherThreadOutlivesClosedown)
{
    ASSERT_TRUE(s_emulator);
    const auto client = loggedIn();
    ASSERT_TRUE(client->isConnected());
    const auto projects = client->getCollection("/Contents/Projects/");
    projects->setNeedUpdate(Recursive);
    VelLox::Test::Emulator::Fault stall;
    stall.action = "stall";
    stall.method = "PROPFIND";
    stall.path = "/Contents/Projects/";
    stall.seconds = 0.5;
    s_emulator->addFault(stall);

    std::atomic<bool> started{false};
    std::atomic<bool> closed{false};
    std::atomic<int> heard{0};
    int heardAfterClosing = -1;
    std::jthread reader([&] {
        const auto manager = client->getRefreshManager();
        if (!manager)
            return;
        manager->addListener([&](const std::shared_ptr<DavObject>&, const DavClientException&) { ++heard; });
        started = true;
        manager->runChildUpdate(projects, 0);
        while (!closed)
            std::this_thread::yield();
        const int before = heard;
        manager->notifyObjectListeners(std::runtime_error("read after closing"), projects);
        heardAfterClosing = heard - before;
    });
    while (!started)
        std::this_thread::yield();
    client->closedown();
    closed = true;
    reader.join();
    s_emulator->clearFaults();

    EXPECT_EQ(heardAfterClosing, 1);
    EXPECT_FALSE(client->getRefreshManager());
    EXPECT_THROW(client->findCollection(UrlName("/Contents/")), NotConnectedException);
    EXPECT_NO_THROW(client->runChildUpdate(projects));
}

} // namespace
} // namespace VelLox::DavClient
