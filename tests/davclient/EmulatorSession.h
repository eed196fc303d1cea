#pragma once

#include "support/Emulator.h"

#include "netlib/HttpClientConnection.h"
#include "netlib/URL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace VelLox::Test {

// One emulator for a suite (tests use paths of their own, so they do not disturb each other) and a fresh
// connection as "alice" for every test.
class EmulatorSession : public ::testing::Test
{
protected:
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
        s_emulator->clearRequests();
        connection = std::make_shared<Net::HttpClientConnection>();
        connection->init(Net::URL(s_emulator->baseUrl()), "alice", "alice", false);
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

    static inline std::unique_ptr<Emulator> s_emulator;
    std::shared_ptr<Net::HttpClientConnection> connection;
};

} // namespace VelLox::Test
