/*
 * Runs report tasks against the emulator and checks the request body, the answer handed back and
 * the failure on an unexpected status. SetUp() clears old faults and connects a new client; run()
 * then queues a task with the recorder as its monitor and waits. Only after that are the result,
 * the events and the emulator's last request looked at.
 */
#include "davclient/tasks/RunReportTask.h"
#include "davclient/client/WebDavClient.h"

#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/client/TaskRecorder.h"

#include <gtest/gtest.h>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;

namespace {

class RunReportTaskTest : public VelLox::Test::EmulatorSuite
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without an emulator.
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        client = WebDavClient::create(WebDavClient::NoLocalFiles);
        client->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
    }

    std::shared_ptr<RunReportTask> run(const ReportParameters& parameters)
    {
        auto task = RunReportTask::create(client, "Documents by customer", parameters);
        // Added before the task is queued, so that no event is missed.
        task->addMonitor(recorder);
        client->addTask(task);
        client->waitAll();
        return task;
    }

    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder =
        std::make_shared<DavClient::Test::TaskRecorder>();
};

TEST_F(RunReportTaskTest, ParametersTravelInOrderAndTheAnswerComesBack)
{
    auto task = run({{"customer", "Acme"}, {"b", "2"}});
    EXPECT_EQ(recorder->events().back(), "complete");
    EXPECT_NE(task->getResult().find("plan.txt"), std::string::npos) << task->getResult();
    // Earlier requests are not cleared, so the report is taken from the end.
    const auto request = s_emulator->requests().back();
    EXPECT_EQ(request.method, "RUNREPORT");
    EXPECT_EQ(request.target, "/");
    const auto first = request.body.find(R"(<parameter id="customer" value="Acme"/>)");
    const auto second = request.body.find(R"(<parameter id="b" value="2"/>)");
    ASSERT_NE(first, std::string::npos) << request.body;
    ASSERT_NE(second, std::string::npos) << request.body;
    EXPECT_LT(first, second);
    // The text stops at the opening quote of the nonce, leaving its value unchecked.
    EXPECT_NE(request.body.find(R"(<runreport name="Documents by customer" nonce=")"), std::string::npos);
}

TEST_F(RunReportTaskTest, NoParametersSendAnEmptyList)
{
    run({});
    EXPECT_NE(s_emulator->requests().back().body.find("<parameters/>"), std::string::npos)
        << s_emulator->requests().back().body;
}

TEST_F(RunReportTaskTest, ReplyOtherThanMultiStatusFailsAndLeavesNoResult)
{
    Emulator::Fault fault;
    fault.method = "RUNREPORT";
    // 200 is a success in HTTP, but the task accepts only a multi-status reply.
    fault.status = 200;
    s_emulator->addFault(fault);
    auto task = run({{"customer", "Acme"}});
    EXPECT_TRUE(task->getResult().empty());
    EXPECT_NE(recorder->lastError().what(), std::string());
    bool reported = false;
    for (const auto& event : recorder->events())
        reported = reported || event.find("The server did not say whether it could run the report: it answered \"OK\" (200).") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(RunReportTaskTest, NamesForTheLogAndTheProgressWindow)
{
    // Never queued, so these values don't depend on a reply.
    auto task = RunReportTask::create(client, "Sales", {});
    EXPECT_EQ(task->toString(), "Running report:Sales...");
    EXPECT_EQ(task->getDescription(), "Running Report: Sales");
    EXPECT_EQ(task->getProgressRange(), 1);
}

} // namespace
