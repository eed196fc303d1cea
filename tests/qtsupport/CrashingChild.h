#pragma once

#include <filesystem>
#include <string>

namespace VelLox::Test {

// How the child ended.
struct ChildEnd
{
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
};

// Starts this test executable again as a child that enables a crash reporter (version "9.8.7") writing
// into `folder` and then crashes as `kind` says, before any test runs: "abort", "segv" (a write to a page
// that may not be written), "bus", "ill" or "fpe" (raised), or "none" (ends normally). The sanitizers leave
// the crash signals to the reporter's handlers. Waits for the child's end.
ChildEnd runCrashingChild(const std::string& kind, const std::filesystem::path& folder);

} // namespace VelLox::Test
