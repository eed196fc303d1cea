#pragma once

#include "TaskRecorder.h"
#include "support/EmulatorSuite.h"

#include "davclient/tasks/MonitoredTask.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::Test {

// One emulator for a suite and, per test, a client signed in with the login request as the login task
// does it (allowed methods, administrator flag). Tasks run on the client's job queue and are watched by a
// recording monitor.
class AdminTaskSession : public EmulatorSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        client = signIn("alice");
        s_emulator->clearRequests();
    }

    static std::shared_ptr<DavClient::WebDavClient> signIn(const std::string& login,
                                                           const std::string& password = {})
    {
        auto signedIn = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
        signedIn->setConnection(Net::URL(s_emulator->baseUrl()), login, password.empty() ? login : password,
                                false);
        DavClient::OptionsRequest request(signedIn->getURL());
        signedIn->getConnection()->doRequest(&request);
        if (!request.m_userName.empty())
            signedIn->setUser(request.m_userName);
        signedIn->setAllowedVerbs(request.m_allowedMethods);
        signedIn->setUserIsAdmin(request.m_isAdmin);
        return signedIn;
    }

    // A client set up for the server but never signed in: not connected.
    static std::shared_ptr<DavClient::WebDavClient> notSignedIn()
    {
        auto fresh = DavClient::WebDavClient::create(DavClient::WebDavClient::NoLocalFiles);
        fresh->setConnection(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
        return fresh;
    }

    // Runs the task on its client's queue and waits for it; the recorder sees its callbacks.
    template <typename Task>
    std::shared_ptr<Task> run(const std::shared_ptr<Task>& task,
                              const std::shared_ptr<DavClient::WebDavClient>& on = {})
    {
        recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        task->addMonitor(recorder);
        auto queue = on ? on : client;
        queue->addTask(task);
        queue->waitAll();
        return task;
    }

    bool completed() const { return !recorder->events().empty() && recorder->events().back() == "complete"; }
    bool failed() const
    {
        for (const auto& event : recorder->events())
            if (event.rfind("error", 0) == 0)
                return true;
        return false;
    }

    static Emulator::Fault fault(const std::string& method, int status, const std::string& path = {})
    {
        Emulator::Fault f;
        f.method = method;
        f.status = status;
        f.path = path;
        return f;
    }

    // "METHOD target" of every request since the test began (the sign-in excluded).
    static std::vector<std::string> requestLines()
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            lines.push_back(request.method + " " + request.target);
        return lines;
    }

    std::shared_ptr<DavClient::WebDavClient> client;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder =
        std::make_shared<DavClient::Test::TaskRecorder>();
};

} // namespace VelLox::Test
