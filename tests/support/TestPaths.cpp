/*
 * Answers where the sources, fixtures, emulator script and screenshots are, from paths compiled in
 * as macros. Each path is worked out on the first call and kept in a static, so a later change of
 * the environment has no effect.
 */
#include "support/TestPaths.h"

#include <cstdlib>
#include <filesystem>

namespace VelLox::Test {

const std::string& sourceDir()
{
    static const std::string dir = VELLOX_SOURCE_DIR;
    return dir;
}

const std::string& fixturesDir()
{
    static const std::string dir = [] {
        const char* chosen = std::getenv("VELLOX_FIXTURES_DIR");
        return std::string(chosen && *chosen ? chosen : VELLOX_FIXTURES_DIR);
    }();
    return dir;
}

std::string fixturesMissing(const std::string& folder)
{
    const std::filesystem::path path = std::filesystem::path(fixturesDir()) / folder;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {};
    return "the shared fixtures are absent: " + path.string() + " (a clone without shared/ beside it)";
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
        // An executable named client_tests gives the label "client". If the link cannot be read,
        // the label is empty.
        std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        if (const auto end = name.rfind("_tests"); end != std::string::npos)
            name.erase(end);
        return std::string(VELLOX_BINARY_DIR "/screenshots/") + name;
    }();
    return dir;
}

} // namespace VelLox::Test
