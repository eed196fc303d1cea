#pragma once

#include <filesystem>

namespace VelLox::Test {

// Points HOME, the XDG data, state and configuration folders and TMPDIR into a fresh temporary folder
// that lives until the process ends, so that no test reads or writes the real home of whoever runs it.
// Returns that folder. Called first thing in every test main.
std::filesystem::path isolateHome();

} // namespace VelLox::Test
