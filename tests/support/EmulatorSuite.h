#pragma once

#include "support/Emulator.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    // The emulator with the sample users and `method` left out of what it offers (its Allow list).
    static void startEmulatorWithout(const std::string& method)
    {
        s_usersFolder = std::make_unique<TempDir>();
        auto users = readFile(std::filesystem::path(emulatorScript()).parent_path() / "sample" / "users.json");
        const std::string anchor = "\"settings\": {";
        users.insert(users.find(anchor) + anchor.size(), "\"omitMethods\": [\"" + method + "\"],");
        Emulator::Options options;
        options.users = s_usersFolder->write("users.json", users);
        startEmulator(options);
    }
    // The targets of the requests of that method the emulator has logged, in order.
    static std::vector<std::string> requestTargets(const std::string& method)
    {
        std::vector<std::string> out;
        for (const auto& request : s_emulator->requests())
            if (request.method == method)
                out.push_back(request.target);
        return out;
    }
    static void TearDownTestSuite()
    {
        s_emulator.reset();
        s_usersFolder.reset();
    }

    // A fault for the emulator to play (Emulator::Fault tells the actions).
    static Emulator::Fault fault(const std::string& action, const std::string& method, const std::string& path,
                                 int status = 500, double seconds = 0)
    {
        Emulator::Fault f;
        f.action = action;
        f.method = method;
        f.path = path;
        f.status = status;
        f.seconds = seconds;
        return f;
    }
    // Plays that fault on the next `times` matching requests (0: on all of them).
    static void addFault(const std::string& action, const std::string& method, const std::string& path,
                         int status = 500, int times = 1)
    {
        auto f = fault(action, method, path, status);
        f.times = times;
        s_emulator->addFault(f);
    }
    // The next request of that method, whatever its path, is refused with `status` and the server's `message`.
    static void addRefusal(const std::string& method, int status, const std::string& message)
    {
        auto f = fault("status", method, "", status);
        f.message = message;
        s_emulator->addFault(f);
    }

    static inline std::unique_ptr<Emulator> s_emulator;
    static inline std::unique_ptr<TempDir> s_usersFolder;
};

} // namespace VelLox::Test
