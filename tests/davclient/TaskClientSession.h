#pragma once

#include "support/Emulator.h"

#include "TaskRecorder.h"
#include "davclient/ClientHEAD.h"
#include "davclient/DavCollection.h"
#include "davclient/MonitoredTask.h"
#include "davclient/WebDavClient.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::Test {

// One emulator for a suite and, per test, a client signed in as "alice" with her usual rights. Tests work
// in folders of their own, so the suite's tests do not disturb each other.
class TaskClientSession : public ::testing::Test
{
protected:
    static constexpr const char* s_aliceRights =
        "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST";

    static void SetUpTestSuite()
    {
        std::string why;
        s_emulator = Emulator::start({}, why);
        ASSERT_TRUE(s_emulator) << why;
    }
    static void TearDownTestSuite() { s_emulator.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        client = signIn("alice");
        s_emulator->clearRequests();
    }

    std::shared_ptr<DavClient::WebDavClient>
    signIn(const std::string& login,
           DavClient::WebDavClient::LocalFilesFlag local = DavClient::WebDavClient::NoLocalFiles)
    {
        auto signedIn = DavClient::WebDavClient::create(local);
        signedIn->setConnection(Net::URL(s_emulator->baseUrl()), login, login, false);
        signedIn->setUser(login);
        signedIn->setUserIsAdmin(login == "admin");
        signedIn->setUserCapabilities(login == "admin" ? "ALL" : s_aliceRights);
        signedIn->setServerProtocol(8);
        // Nodes the tests put into the cache take their rights from the root, as after a full read.
        DavClient::Permissions all;
        for (auto permission : {DavClient::Permissions::Read, DavClient::Permissions::Write,
                                DavClient::Permissions::Delete, DavClient::Permissions::Admin})
            all.set(permission);
        signedIn->getRoot()->setPermissions(all);
        // The client's login sends a request first; a task is never the first request.
        DavClient::ClientHEAD::send(signedIn->getConnection(), Net::URL(s_emulator->baseUrl()));
        return signedIn;
    }

    // Runs the task on the client's queue and waits for it and the re-reads it queued.
    std::shared_ptr<DavClient::Test::TaskRecorder>
    runTask(const std::shared_ptr<DavClient::MonitoredTask>& task,
            const std::shared_ptr<DavClient::WebDavClient>& on = {})
    {
        auto recorder = std::make_shared<DavClient::Test::TaskRecorder>();
        task->addMonitor(recorder);
        auto& runner = on ? on : client;
        runner->addTask(task);
        runner->waitAll();
        return recorder;
    }

    // "METHOD target" of every request since the last clear, in order.
    static std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            out.push_back(request.method + " " + request.target);
        return out;
    }

    // Only the requests of these methods, so queued re-reads do not disturb a sequence check.
    static std::vector<std::string> sentOf(const std::vector<std::string>& methods)
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            for (const auto& method : methods)
                if (request.method == method)
                    out.push_back(request.method + " " + request.target);
        return out;
    }

    static Emulator::Request lastOf(const std::string& method)
    {
        const auto requests = s_emulator->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == method)
                return *it;
        ADD_FAILURE() << "no " << method << " request";
        return {};
    }

    static void addFault(const std::string& action, const std::string& method, const std::string& path,
                         int status = 500, int times = 1)
    {
        Emulator::Fault fault;
        fault.times = times;
        fault.action = action;
        fault.method = method;
        fault.path = path;
        fault.status = status;
        s_emulator->addFault(fault);
    }

    // The URL of a server path ("/Home/alice/").
    static Net::URL serverUrl(const std::string& encodedPath)
    {
        return Net::URL(s_emulator->baseUrl() + encodedPath.substr(encodedPath.starts_with("/") ? 1 : 0));
    }

    static inline std::unique_ptr<Emulator> s_emulator;
    std::shared_ptr<DavClient::WebDavClient> client;
};

} // namespace VelLox::Test
