// Every test executable runs with HOME and the XDG folders in a fresh temporary folder, so no test
// reads or writes the real home of whoever runs it.
#include "support/Isolation.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    VelLox::Test::isolateHome();
    testing::InitGoogleTest(&argc, argv);
    VelLox::Test::installTestWatchdog();
    return RUN_ALL_TESTS();
}
