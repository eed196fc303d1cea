#pragma once

#include "support/Emulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    static void TearDownTestSuite() { s_emulator.reset(); }

    static inline std::unique_ptr<Emulator> s_emulator;
};

} // namespace VelLox::Test
