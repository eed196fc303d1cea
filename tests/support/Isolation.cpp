/*
 * Builds a small home tree in one temporary folder and then redirects the process environment into
 * it, so each folder exists before a variable names it.
 */
#include "support/Isolation.h"

#include "support/TempDir.h"

#include <cstdlib>

namespace VelLox::Test {

std::filesystem::path isolateHome()
{
    // Static, so a second call returns the same folder.
    static TempDir home("home");
    namespace fs = std::filesystem;
    const fs::path root = home.path();
    for (const char* sub : {".local/share", ".local/state", ".config", "tmp"})
        fs::create_directories(root / sub);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / ".local/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    return root;
}

} // namespace VelLox::Test
