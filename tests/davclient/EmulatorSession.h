#pragma once

#include "support/EmulatorSuite.h"

#include "davclient/client/ClientHEAD.h"

#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace VelLox::Test {

// One emulator for a suite (tests use paths of their own, so they do not disturb each other) and a fresh
// connection as "alice" for every test.
class EmulatorSession : public EmulatorSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_emulator);
        s_emulator->clearFaults();
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
        // Signs in first, as the client's login does: an upload is never the first request.
        DavClient::ClientHEAD::send(connection, url(""));
        s_emulator->clearRequests();
    }

    static Emulator::Fault fault(const std::string& action, const std::string& method,
                                 const std::string& path, int status = 500, double seconds = 0)
    {
        Emulator::Fault f;
        f.action = action;
        f.method = method;
        f.path = path;
        f.status = status;
        f.seconds = seconds;
        return f;
    }

    Net::URL url(const std::string& path) const { return Net::URL(s_emulator->baseUrl() + path); }
    // The last request the emulator received with this method.
    Emulator::Request last(const std::string& method) const
    {
        const auto requests = s_emulator->requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method == method)
                return *it;
        ADD_FAILURE() << "no " << method << " request";
        return {};
    }

    std::shared_ptr<Net::HttpClientConnection> connection;
};

} // namespace VelLox::Test
