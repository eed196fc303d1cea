// Every test executable runs with HOME and the XDG folders in a fresh temporary folder, so no test
// reads or writes the real home of whoever runs it.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    static VelLox::Test::TempDir home("home");
    namespace fs = std::filesystem;
    const fs::path root = home.path();
    for (const char* sub : {".local/share", ".local/state", ".config", "tmp"})
        fs::create_directories(root / sub);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / ".local/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
