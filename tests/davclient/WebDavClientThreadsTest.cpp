#include "davclient/client/WebDavClient.h"

#include "TaskRecorder.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/search/ClientServices.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/tasks/LoginTask.h"
#include "davclient/tasks/MonitoredTask.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace VelLox::DavClient {
namespace {

class WebDavClientThreadsTest : public VelLox::Test::EmulatorSuite
{
};

// The interface reads the client on the main thread while the job-queue worker logs in and refreshes:
// every value read is one the client held as a whole (ThreadSanitizer watches the rest).
TEST_F(WebDavClientThreadsTest, MainThreadReadsWhileTheWorkerLogsInAndRefreshes)
{
    ASSERT_TRUE(s_emulator);
    auto client = WebDavClient::create(WebDavClient::KeepLocalFiles);
    client->setServices(ClientServices::create());
    client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    const auto projects = client->getCollection("/Contents/Projects/");
    const auto plan = client->getDocument("/Contents/Projects/plan.txt");

    auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
    auto login = LoginTask::create(client);
    login->addMonitor(recorder);
    std::atomic<bool> finished{false};
    std::jthread worker([&] {
        client->addTask(login);
        client->addTask(std::make_shared<LambdaMonitoredTask>(
            [&](LambdaMonitoredTask*) { client->forceChildUpdate(projects); }));
        client->waitAll();
        finished = true;
    });

    std::set<std::string> users, fullNames;
    int rounds = 0;
    do {
        ++rounds;
        // Rights and login values.
        users.insert(client->getUser());
        (void)client->isAdminUser();
        (void)client->canMakeCollection();
        (void)client->canGroupsAndUsers();
        (void)client->hasCapability(WebDavClient::CheckOut);
        (void)client->canRemoveObject(plan);
        (void)client->canPutDocument(projects);
        (void)client->canRenameObject(plan);
        (void)client->canCheckoutObject(plan);
        (void)client->isObjectCheckedOutToUs(plan);
        (void)client->isVerbAllowed("PUT");
        (void)client->shareOptions();
        (void)client->userCanShare();
        (void)client->getPasswordRegex();
        (void)client->getServerProtocol();
        (void)client->getCleanOnUploadSetting();
        // Lists.
        // Held across the worker's replacement of the list: a copy, never a view of the client's own.
        const auto& held = client->getUsers();
        for (const auto& user : held)
            (void)user.getUsername();
        (void)client->getGroups();
        fullNames.insert(client->fullNameForUser("bob"));
        (void)client->getUserChoices();
        (void)client->getMetaTagDefList();
        (void)client->getAllPropertyDefList().find("VELLOX:/Customer");
        (void)client->getSearchableProperties();
        (void)client->getSavedSearchList();
        EXPECT_EQ(client->createQuickSearch("memo")->getCriteria().size(), 1u);
        // Paths.
        (void)client->getLocalPath();
        (void)client->getLocalPath(plan);
        (void)client->getDataPath();
        (void)client->getCachePath(projects);
        (void)client->getSavedSearchPath();
    } while (!finished);
    worker.join();

    ASSERT_EQ(recorder->events().back(), "complete");
    EXPECT_GT(rounds, 1);
    EXPECT_TRUE(users == std::set<std::string>{"alice"} || users == std::set<std::string>({"", "alice"}));
    EXPECT_TRUE(fullNames == std::set<std::string>{"Bob Baker"} ||
                fullNames == std::set<std::string>({"bob", "Bob Baker"}));
    EXPECT_FALSE(client->getUsers().empty());
    EXPECT_EQ(client->fullNameForUser("bob"), "Bob Baker");
}

} // namespace
} // namespace VelLox::DavClient
