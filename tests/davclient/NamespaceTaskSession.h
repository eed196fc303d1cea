#pragma once

#include "TaskRecorder.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include "common/FileName.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVersioning.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::DavClient::Test {

// The namespace tasks against one emulator per suite: a client signed in as alice (or another sample
// user), a folder of the test's own below /Contents/ to work in, and the emulator's request log as
// lines "METHOD target" ("PROPFIND target depth" for property reads).
class NamespaceTaskSession : public VelLox::Test::EmulatorSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        client = login("alice");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (auto& c : name)
            if (c == '/')
                c = '-';
        base = "/Contents/" + name + "/";
        mkcol(base);
    }

    void TearDown() override
    {
        if (client)
            client->closedown();
    }

    // Signs in as the login task does: rights, settings and the methods the server allows.
    static std::shared_ptr<WebDavClient> login(const std::string& user)
    {
        auto result = WebDavClient::create(WebDavClient::NoLocalFiles);
        result->setConnection(Net::URL(s_emulator->baseUrl()), user, user, false);
        OptionsRequest request(result->getURL());
        result->getConnection()->doRequest(&request);
        if (!request.m_userName.empty())
            result->setUser(request.m_userName);
        result->setAllowedVerbs(request.m_allowedMethods);
        result->setUserIsAdmin(request.m_isAdmin);
        result->setUserCapabilities(request.m_capabilities);
        result->setServerProtocol(request.m_protocol);
        return result;
    }

    Net::URL url(const std::string& path) const { return Net::URL(s_emulator->baseUrl()) + path.substr(1); }

    // Server changes made straight on the connection, outside the tasks under test.
    void mkcol(const std::string& path) { ClientMKCOL::send(client->getConnection(), url(path)); }
    // A version-controlled document, as an upload leaves it; on a checked-out one, its working content.
    void put(const std::string& path, const std::string& content = "content")
    {
        const auto file = m_files.write("upload", content);
        ClientPUT::send(client->getConnection(), url(path), FileName(file.string()), nullptr);
        ClientVERSIONCONTROL::send(client->getConnection(), url(path));
    }
    void checkout(const std::string& path) { ClientCHECKOUT::send(client->getConnection(), url(path)); }

    // The cached folder with its own properties and its children read now.
    std::shared_ptr<DavCollection> folder(const std::string& path)
    {
        auto result = client->getCollection(path);
        client->getRefreshManager()->tryBasicUpdate(result, 0);
        client->getRefreshManager()->tryChildUpdate(result, 0);
        return result;
    }
    std::shared_ptr<DavDocument> document(const std::string& folderPath, const std::string& name)
    {
        auto result = folder(folderPath)->findDocumentByName(name);
        EXPECT_TRUE(result) << folderPath << name;
        return result;
    }

    // Runs the task on the client's queue, with the re-reads it queued, and forgets nothing it sent.
    void run(const std::shared_ptr<MonitoredTask>& task)
    {
        s_emulator->clearRequests();
        task->addMonitor(recorder);
        client->addTask(task);
        client->waitAll();
    }

    // The requests since the task was queued. Re-reads show as what they read: "children <target>" (the
    // folder's own properties, then its listing), "properties <target>" and "versions <target>".
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests()) {
            std::string line = request.method + " " + request.target;
            if (request.method == "PROPFIND" && request.header("Depth") == "1") {
                if (lines.empty() || lines.back() != "properties " + request.target)
                    ADD_FAILURE() << "listing without the folder's own read first: " << request.target;
                else
                    lines.pop_back();
                line = "children " + request.target;
            } else if (request.method == "PROPFIND" && request.header("Depth") == "0")
                line = "properties " + request.target;
            else if (request.method == "REPORT")
                line = "versions " + request.target;
            lines.push_back(line);
        }
        return lines;
    }

    // The last request of that method the emulator received.
    VelLox::Test::Emulator::Request last(const std::string& method) const
    {
        const auto requests = s_emulator->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == method)
                return *it;
        ADD_FAILURE() << "no " << method << " request";
        return {};
    }

    std::string children(const std::string& path) const { return "children " + target(path); }
    std::string properties(const std::string& path) const { return "properties " + target(path); }
    std::string versionList(const std::string& path) const { return "versions " + target(path); }

    // The emulator's path of a server path, as its request log shows it.
    std::string target(const std::string& path) const { return url(path).getPath(); }

    static void addFault(const std::string& method, const std::string& path, int status)
    {
        VelLox::Test::Emulator::Fault fault;
        fault.method = method;
        fault.path = path;
        fault.status = status;
        s_emulator->addFault(fault);
    }

    std::shared_ptr<WebDavClient> client;
    std::shared_ptr<TaskRecorder> recorder = std::make_shared<TaskRecorder>();
    std::string base;

private:
    VelLox::Test::TempDir m_files;
};

} // namespace VelLox::DavClient::Test
