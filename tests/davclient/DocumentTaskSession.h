#pragma once

#include "davclient/client/ClientPROPPATCH.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVersioning.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davclient/client/OptionsRequest.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"
#include "support/EmulatorSuite.h"
#include "support/TempDir.h"

#include "TaskRecorder.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace VelLox::Test {

// The document tasks against one emulator per suite: a client that keeps local working files, logged in
// as "alice" as the login task would, and a server folder of its own for every test
// (/Contents/<suite>.<test>/).
class DocumentTaskSession : public EmulatorSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        client = login("alice");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '.';
        folder = "/Contents/" + name + "/";
        DavClient::ClientMKCOL::send(client->getConnection(), url(folder));
        s_emulator->clearRequests();
    }

    void TearDown() override
    {
        if (client)
            client->waitAll();
    }

    // Sends the login request as the user and copies its results into a new client.
    static std::shared_ptr<DavClient::WebDavClient> login(const std::string& user)
    {
        auto result = DavClient::WebDavClient::create(DavClient::WebDavClient::KeepLocalFiles);
        result->setConnection(Net::URL(s_emulator->baseUrl()), user, user, true);
        DavClient::OptionsRequest request(result->getURL());
        result->getConnection()->doRequest(&request);
        result->setUser(request.m_userName.empty() ? user : request.m_userName);
        result->setAllowedVerbs(request.m_allowedMethods);
        result->setUserIsAdmin(request.m_isAdmin);
        result->setUserCapabilities(request.m_capabilities);
        result->setServerProtocol(request.m_protocol);
        return result;
    }

    static Emulator::Fault fault(const std::string& action, const std::string& method,
                                 const std::string& path, int status = 500)
    {
        Emulator::Fault f;
        f.action = action;
        f.method = method;
        f.path = path;
        f.status = status;
        return f;
    }

    Net::URL url(const std::string& path) const { return Net::URL(s_emulator->baseUrl() + path.substr(1)); }

    // A new document in the test's folder, under version control unless said otherwise; read into the
    // cache with every folder on its path.
    std::shared_ptr<DavClient::DavDocument> put(const std::string& name, const std::string& content,
                                                bool versioned = true)
    {
        DavClient::ClientPUT::send(client->getConnection(), url(folder + name),
                                   std::make_shared<CryptoPP::StringSource>(content, false), nullptr);
        if (versioned)
            DavClient::ClientVERSIONCONTROL::send(client->getConnection(), url(folder + name));
        return document(name);
    }

    // Sets text properties on the server and reads the document again.
    std::shared_ptr<DavClient::DavDocument>
    setProperties(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values)
    {
        DavClient::ClientPROPPATCH patch(client->getConnection(), url(folder + name));
        for (const auto& [property, text] : values)
            patch.setString(property, text);
        patch.send();
        return document(name);
    }

    std::shared_ptr<DavClient::DavDocument> document(const std::string& name)
    {
        return client->getRefreshManager()->getDocument(UrlName(folder + name), true);
    }

    std::shared_ptr<DavClient::DavCollection> collection(const std::string& path)
    {
        return client->getRefreshManager()->getFolder(UrlName(path), true);
    }

    // Queues the task with the recorder as its monitor and waits for it and the re-reads it queued.
    std::vector<std::string> run(const std::shared_ptr<DavClient::MonitoredTask>& task)
    {
        task->addMonitor(recorder);
        client->addTask(task);
        client->waitAll();
        return recorder->events();
    }

    // "METHOD /path" of every request since the test's start, refreshes left out unless asked for.
    static std::vector<std::string> sent(bool withRefreshes = false)
    {
        std::vector<std::string> lines;
        for (const auto& request : s_emulator->requests())
            if (withRefreshes || (request.method != "PROPFIND" && request.method != "BPROPFIND"))
                lines.push_back(request.method + " " + request.target);
        return lines;
    }

    // The path of a request target as the test writes it: percent-encoded as the client sends it.
    std::string served(const std::string& name) const { return url(folder + name).getPathAndParameters(); }

    static bool isWritable(const FileName& path)
    {
        struct stat info
        {
        };
        return ::stat(path.str().c_str(), &info) == 0 && (info.st_mode & 0222) != 0;
    }

    std::shared_ptr<DavClient::WebDavClient> client;
    std::string folder;
    std::shared_ptr<DavClient::Test::TaskRecorder> recorder =
        std::make_shared<DavClient::Test::TaskRecorder>();
};

} // namespace VelLox::Test
