#pragma once

#include "support/Emulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VelLox::Test {

// One emulator for a whole GoogleTest suite: started before its first test (a suite that needs other
// options calls startEmulator from its own SetUpTestSuite), stopped after its last. Suites run one after
// another, so they all use the one slot.
class EmulatorSuite : public ::testing::Test
{
protected:
    static void startEmulator(const Emulator::Options& options = {})
    {
        std::string why;
        s_emulator = Emulator::start(options, why);
        ASSERT_TRUE(s_emulator) << why;
    }
    static void SetUpTestSuite() { startEmulator(); }
    // The targets of the requests of that method the emulator has logged, in order.
    static std::vector<std::string> requestTargets(const std::string& method)
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            if (request.method == method)
                out.push_back(request.target);
        return out;
    }
    static void TearDownTestSuite() { s_emulator.reset(); }

    static inline std::unique_ptr<Emulator> s_emulator;
};

} // namespace VelLox::Test
