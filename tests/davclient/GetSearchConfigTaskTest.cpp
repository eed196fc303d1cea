/*
 * Runs GetSearchConfigTask against the emulator and checks what reaches its callback, its monitor
 * and the log. The fixture obtains the user's rights with an OPTIONS request of its own instead of
 * a full login, serverFile() puts a chosen search.cfg on the server, and run() queues the task and
 * returns the configurations it delivered. Order matters inside a test: the server's file is set
 * first, then the request record is cleared or the log capture opened, then the task runs. The
 * last test goes round the queue and executes the task directly.
 */
#include "davclient/search/GetSearchConfigTask.h"
#include "davclient/client/ClientDELETE.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVERSIONCONTROL.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/QuickSearchConfig.h"

#include "SearchLogCapture.h"
#include "common/ByteSource.h"
#include "common/Exception.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/client/TaskRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace VelLox;
using namespace VelLox::DavClient;
using VelLox::Test::Emulator;

namespace {

// Has no leading slash because it is appended to baseUrl(); gets() puts one in front to compare it
// with a request target.
const std::string ConfigPath = "VelLoxConfig/search.cfg";

class GetSearchConfigTaskTest : public VelLox::Test::EmulatorSuite
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests need not check
        // the emulator again.
        ASSERT_TRUE(s_emulator);
        client = WebDavClient::create(WebDavClient::KeepLocalFiles);
        client->setConnection(Net::URL(s_emulator->baseUrl()), "admin", "admin", false);
        // The rights of the login: a download needs the get-document right.
        OptionsRequest login(client->getURL());
        client->getConnection()->doRequest(&login);
        client->setUserCapabilities(login.m_capabilities);
        client->setUserIsAdmin(login.m_isAdmin);
    }

    // The server's search.cfg becomes `content`; empty removes it.
    void serverFile(const std::string& content)
    {
        const Net::URL url(s_emulator->baseUrl() + ConfigPath);
        // A checked-in document is replaced by a new one rather than checked out.
        try {
            // The exception is dropped so that the call also works when there is no file to
            // delete.
            ClientDELETE::send(client->getConnection(), url);
        } catch (const VelLox::Exception&) {
        }
        if (content.empty())
            return;
        // The bytes are copied into a shared array without a terminating zero, so the length has
        // to travel with the pointer into ByteSource.
        std::shared_ptr<unsigned char[]> bytes(new unsigned char[content.size()]);
        std::copy(content.begin(), content.end(), bytes.get());
        ClientPUT::send(client->getConnection(), url, std::make_shared<ByteSource>(bytes, content.size()),
                        nullptr);
        // Puts the new file under version control, which is why the next call deletes it first
        // instead of writing over it.
        ClientVERSIONCONTROL::send(client->getConnection(), url);
    }

    // Runs the task on the client's queue; the configurations the callback got.
    std::vector<std::shared_ptr<QuickSearchConfig>> run()
    {
        // The callback writes into this local vector by reference, so waitAll() must come before
        // the return.
        std::vector<std::shared_ptr<QuickSearchConfig>> received;
        auto task = GetSearchConfigTask::create(
            client, [&](const std::shared_ptr<QuickSearchConfig>& config) { received.push_back(config); });
        // One recorder serves all runs of a test and its events add up, which is why tests look at
        // the last event.
        task->addMonitor(recorder);
        EXPECT_EQ(task->toString(), "Get Search Config");
        client->addTask(task);
        client->waitAll();
        return received;
    }

    std::size_t gets() const
    {
        // Taken once, so that begin() and end() belong to the same list.
        const auto requests = s_emulator->requests();
        return std::count_if(requests.begin(), requests.end(), [](const Emulator::Request& r) {
            return r.method == "GET" && r.target == "/" + ConfigPath;
        });
    }

    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder =
        std::make_shared<DavClient::Test::TaskRecorder>();
};

// The file sets only the property and the depth; content search and columns are not in it and keep
// their defaults. The second run delivers the same configuration while the GET count stays at 1,
// as the record is not cleared in between.
TEST_F(GetSearchConfigTaskTest, ReadsTheServersFileAndReadsACurrentCopyWithoutDownload)
{
    serverFile(R"(<?xml version="1.0"?><V:search xmlns:V="VELLOX:"><V:property tag="VELLOX:/Customer"/>)"
               R"(<V:revision-depth value="2"/></V:search>)");
    s_emulator->clearRequests();
    auto received = run();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->getTagName(), "VELLOX:/Customer");
    EXPECT_EQ(received[0]->getRevisionDepth(), 2);
    EXPECT_FALSE(received[0]->isContentSearch());
    EXPECT_EQ(received[0]->getColumns(), QuickSearchConfig::createDefault()->getColumns());
    EXPECT_EQ(gets(), 1u);
    EXPECT_EQ(recorder->events().back(), "complete");

    received = run();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->getTagName(), "VELLOX:/Customer");
    EXPECT_EQ(gets(), 1u) << "the local copy is current";
}

TEST_F(GetSearchConfigTaskTest, FileThatIsNoXmlIsLoggedAndTheCallbackNotCalled)
{
    serverFile("this is not <xml");
    // Must exist before the task runs, and comes after the upload so that only the task's messages
    // are caught.
    DavClient::Test::SearchLogCapture log;
    EXPECT_TRUE(run().empty());
    const auto errors = log.errors("Error reading Search Config ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("search.cfg, "), std::string::npos) << errors[0];
    EXPECT_EQ(recorder->events().back(), "complete") << "the task itself ends normally";
}

// Unlike a file that cannot be parsed, an absent one is no error: nothing is logged, the callback
// stays silent and the task completes.
TEST_F(GetSearchConfigTaskTest, ServerWithoutTheFileLeavesTheConfigurationQuietly)
{
    serverFile("");
    DavClient::Test::SearchLogCapture log;
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(log.errors("").empty());
    EXPECT_EQ(recorder->events().back(), "complete");
}

TEST_F(GetSearchConfigTaskTest, ClosedConnectionIsTheTasksError)
{
    auto closed = WebDavClient::create(WebDavClient::NoLocalFiles);
    bool called = false;
    auto task = GetSearchConfigTask::create(
        closed, [&](const std::shared_ptr<QuickSearchConfig>&) { called = true; });
    task->addMonitor(recorder);
    // Executed on the test's own thread, so the exception can be caught here. The monitor must
    // hear of the failure as well, in an event that starts with "error".
    EXPECT_ANY_THROW(task->execute());
    EXPECT_FALSE(called);
    ASSERT_FALSE(recorder->events().empty());
    EXPECT_EQ(recorder->events().back().rfind("error", 0), 0u) << recorder->events().back();
}

} // namespace
