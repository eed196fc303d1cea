#pragma once

#include "support/EmulatorSuite.h"

#include "TaskRecorder.h"
#include "davclient/client/ClientHEAD.h"
#include "davclient/client/ClientPUT.h"
#include "davclient/client/ClientVersioning.h"
#include "davclient/client/DavCollection.h"
#include "davclient/tasks/MonitoredTask.h"
#include "davclient/client/PropFinder.h"
#include "davclient/client/PropertyValues.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::Test {

// One emulator for a suite and, per test, a client signed in as "alice" with her usual rights. Tests work
// in folders of their own, so the suite's tests do not disturb each other.
class TaskClientSession : public EmulatorSuite
{
protected:
    static constexpr const char* s_aliceRights =
        "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST";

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

    // A checked-in document made on the server by `login`, its content from a source on disk.
    void makeDocumentOnServer(const std::string& encodedPath, const std::filesystem::path& content,
                              const std::string& login = "alice")
    {
        auto as = login == "alice" ? client : signIn(login);
        DavClient::ClientPUT::send(as->getConnection(), serverUrl(encodedPath), FileName(content.string()),
                                   nullptr);
        DavClient::ClientVERSIONCONTROL::send(as->getConnection(), serverUrl(encodedPath));
        s_emulator->clearRequests();
    }

    void checkOutOnServer(const std::string& encodedPath, const std::string& login)
    {
        auto as = login == client->getUser() ? client : signIn(login);
        DavClient::ClientCHECKOUT::send(as->getConnection(), serverUrl(encodedPath));
        s_emulator->clearRequests();
    }

    // The server's "checked-out-user" of the object, "" when it is checked in.
    std::string checkedOutOnServer(const std::string& encodedPath)
    {
        auto admin = signIn("admin");
        DavClient::ClientPROPFIND find(admin->getConnection(), serverUrl(encodedPath), WebDAV::DEPTH_0);
        find.addWantedProperty(WebDAV::PropertyNames::CheckedOut);
        find.addWantedProperty(WebDAV::PropertyNames::CheckedOutUser);
        find.send();
        s_emulator->clearRequests();
        if (find.getResults().empty())
            return "?";
        const auto& properties = find.getResults().front().properties;
        if (properties.find(WebDAV::PropertyNames::CheckedOut) == properties.end())
            return "";
        auto user = properties.find(WebDAV::PropertyNames::CheckedOutUser);
        return user == properties.end() ? "?" : user->second->getUtf8();
    }

    // Marks a cached document checked out to `login`, as a read of the server would.
    static void markCheckedOut(const std::shared_ptr<DavClient::DavObject>& object, const std::string& login)
    {
        object->removeProperty(WebDAV::PropertyNames::CheckedIn);
        object->setProperty(WebDAV::PropertyNames::CheckedOut, DavClient::EmptyPropertyValue::create());
        object->setProperty(WebDAV::PropertyNames::CheckedOutUser,
                            DavClient::StringPropertyValue::create(login));
    }

    // Whether a read of the object's own properties (Depth 0), or of a folder's children (Depth 1), went out.
    static bool reRead(const std::string& encodedPath, const std::string& depth)
    {
        for (const auto& request : s_emulator->requests())
            if (request.method == "PROPFIND" && request.header("Depth") == depth &&
                request.target == encodedPath)
                return true;
        return false;
    }

    // The URL of a server path ("/Home/alice/").
    static Net::URL serverUrl(const std::string& encodedPath)
    {
        return Net::URL(s_emulator->baseUrl() + encodedPath.substr(encodedPath.starts_with("/") ? 1 : 0));
    }

    std::shared_ptr<DavClient::WebDavClient> client;
};

} // namespace VelLox::Test
