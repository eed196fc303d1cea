#pragma once

#include <string>

// Where a test finds the sources, the shared fixtures, the emulator and its screenshot folder. Only the
// unit defining these holds the checkout's paths: every other test unit compiles the same in any
// checkout, so that a compiler cache serves a fresh clone.
namespace VelLox::Test {

const std::string& sourceDir();
const std::string& fixturesDir();
const std::string& emulatorScript();
// <build>/screenshots/<label>, the label being the running test executable's name without "_tests".
const std::string& screenshotDir();

} // namespace VelLox::Test
