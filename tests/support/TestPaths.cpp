#include "support/TestPaths.h"

#include <filesystem>

namespace VelLox::Test {

const std::string& sourceDir()
{
    static const std::string dir = VELLOX_SOURCE_DIR;
    return dir;
}

const std::string& fixturesDir()
{
    static const std::string dir = VELLOX_FIXTURES_DIR;
    return dir;
}

const std::string& emulatorScript()
{
    static const std::string script = VELLOX_EMULATOR;
    return script;
}

const std::string& screenshotDir()
{
    static const std::string dir = [] {
        std::error_code error;
        std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        if (const auto end = name.rfind("_tests"); end != std::string::npos)
            name.erase(end);
        return std::string(VELLOX_BINARY_DIR "/screenshots/") + name;
    }();
    return dir;
}

} // namespace VelLox::Test
