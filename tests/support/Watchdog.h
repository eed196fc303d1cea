#pragma once

namespace VelLox::Test {

// Ends the process with the name of the running test when one test runs longer than
// VELLOX_TEST_TIMEOUT seconds (default 300; 0 turns it off). A shard of many tests that hangs would
// otherwise be killed by CTest without saying which test hung.
void installTestWatchdog();

} // namespace VelLox::Test
