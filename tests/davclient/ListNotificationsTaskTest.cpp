/*
 * Checks that ListNotificationsTask turns the server's LISTNOTIFICATIONS reply into a result list,
 * and that the list stays empty when the request fails. Tests store subscriptions as properties
 * with subscribe(), run the task through the session's run(), then read the outcome from
 * completed(), failed() and the recorder, and the items from getResults(). Faults go onto the
 * emulator just before a run and are cleared straight after it.
 */
#include "netlib/HttpClientConnection.h"
#include "support/client/ServerSession.h"

#include "davclient/client/ClientLISTNOTIFICATIONS.h"
#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/tasks/ListNotificationsTask.h"
#include "davlib/WebDavNames.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace VelLox;
using namespace VelLox::DavClient;

namespace {

class ListNotificationsTaskTest : public VelLox::Test::ServerSession
{
protected:
    // `path` is appended to baseUrl() and so has no leading slash. The value is free text, which
    // lets a test store a setting that is not a number.
    void subscribe(const std::string& path, const std::string& value)
    {
        ClientPROPPATCH request(client->getConnection(), Net::URL(s_emulator->baseUrl() + path));
        request.setString(Extension::Smtp::EmailPropName, value);
        request.send();
    }

    // Flattens the results into tuples, so one comparison covers the order, the paths, the names
    // and the settings.
    static std::vector<std::tuple<std::string, std::string, int>> items(const ListNotificationsTask& task)
    {
        std::vector<std::tuple<std::string, std::string, int>> out;
        for (const auto& item : task.getResults())
            out.emplace_back(item.m_url.getPath(), item.m_name, item.m_notification);
        return out;
    }
};

TEST_F(ListNotificationsTaskTest, NoSubscriptionGivesAnEmptyListAndCompletes)
{
    auto bob = signIn("bob");
    s_emulator->clearRequests();
    auto task = run(ListNotificationsTask::create(bob), bob);
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    EXPECT_TRUE(task->getResults().empty());
    EXPECT_EQ(task->toString(), "List Notifications");
    EXPECT_EQ(task->getDescription(), "List Notifications");
    // The whole listing is one request on the root, and it carries no body.
    ASSERT_EQ(sent(), std::vector<std::string>{"LISTNOTIFICATIONS /"});
    EXPECT_TRUE(s_emulator->requests().front().body.empty());
}

TEST_F(ListNotificationsTaskTest, ItemsKeepTheReplyOrderWithNameAndSetting)
{
    // Subscribed in the order plan, folder, budget but expected as folder, budget, plan: the
    // results do not follow the order of subscription.
    subscribe("Contents/Projects/plan.txt", "3");
    subscribe("Contents/Projects/", "1");
    subscribe("Contents/Projects/budget.csv", "weekly");
    s_emulator->clearRequests();

    auto task = run(ListNotificationsTask::create(client));
    ASSERT_TRUE(completed()) << recorder->lastError().what();
    // A setting that is not a whole number reads as 0.
    const std::vector<std::tuple<std::string, std::string, int>> expected{
        {"/Contents/Projects/", "Projects", 1},
        {"/Contents/Projects/budget.csv", "budget.csv", 0},
        {"/Contents/Projects/plan.txt", "plan.txt", 3}};
    EXPECT_EQ(items(*task), expected);

    // Reply order, whatever it is: the same as the emulator's answer to a second listing.
    ClientLISTNOTIFICATIONS again(Net::URL("/"));
    client->getConnection()->doRequest(&again);
    // Fatal on purpose, since the loop below uses one index for both lists.
    ASSERT_EQ(again.getResults().size(), task->getResults().size());
    for (std::size_t i = 0; i < again.getResults().size(); ++i)
        EXPECT_EQ(again.getResults()[i].url.getPath(), task->getResults()[i].m_url.getPath());
}

TEST_F(ListNotificationsTaskTest, FailedRequestFailsTheTaskWithNoResults)
{
    struct Case
    {
        std::string action;
        int status;
        ErrorCode code;
    };
    // An answer with an error status gives HttpError whatever the number, while a connection
    // closed without an answer gives NetworkError.
    for (const Case& c : {Case{"status", 403, HttpError}, Case{"status", 500, HttpError},
                          Case{"status", 405, HttpError}, Case{"close", 0, NetworkError}}) {
        SCOPED_TRACE(c.action + " " + std::to_string(c.status));
        auto f = fault("status", "LISTNOTIFICATIONS", "", c.status);
        f.action = c.action;
        // A dropped connection is retried once: drop every attempt.
        f.times = c.action == "close" ? 0 : 1;
        s_emulator->addFault(f);
        auto task = run(ListNotificationsTask::create(client));
        // Cleared before the checks, because a fatal one would leave the test with the fault still
        // set.
        s_emulator->clearFaults();
        ASSERT_TRUE(failed());
        EXPECT_EQ(recorder->lastError().m_code, c.code) << recorder->lastError().what();
        EXPECT_TRUE(task->getResults().empty());
    }
}

} // namespace
