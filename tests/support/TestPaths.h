#pragma once

#include <string>

// Where a test finds the sources, the shared fixtures, the emulator and its screenshot folder. Only the
// unit defining these holds the checkout's paths: every other test unit compiles the same in any
// checkout, so that a compiler cache serves a fresh clone.
namespace VelLox::Test {

const std::string& sourceDir();
// The shared fixtures beside the checkout, or the folder VELLOX_FIXTURES_DIR names.
const std::string& fixturesDir();
// Why the fixtures' folder of that name cannot be read, for a skip; empty when it can.
std::string fixturesMissing(const std::string& folder);
const std::string& emulatorScript();
// <build>/screenshots/<label>, the label being the running test executable's name without "_tests".
const std::string& screenshotDir();

} // namespace VelLox::Test
