// A stop from outside while cabsim holds stops back (the outputs' renames into place): it waits
// for the outermost hold, so an inner one ending (Commit inside a command's own hold) lets
// nothing through early.
#include <gtest/gtest.h>

#include <csignal>

#include "sim/host/process.h"
#include "sim/host/stops_posix.h"

namespace cabsim {
namespace {

volatile std::sig_atomic_t gStops = 0;
void CountStop(int) { gStops = gStops + 1; }

// Every signal a stop from outside comes as, the guard's SIGQUIT included.
TEST(StopsHeld, AStopWaitsForTheOutermostHold) {
    for (const int sig : kStopSignals) {
        struct sigaction count {}, before {};
        count.sa_handler = CountStop;
        sigemptyset(&count.sa_mask);
        ASSERT_EQ(sigaction(sig, &count, &before), 0);
        gStops = 0;
        {
            const StopsHeld outer;
            {
                const StopsHeld inner;
                std::raise(sig);
                EXPECT_EQ(gStops, 0) << "signal " << sig << " delivered while held";
            }
            EXPECT_EQ(gStops, 0) << "signal " << sig << ": an inner hold ending let the stop through";
        }
        EXPECT_EQ(gStops, 1) << "signal " << sig << " is delivered once the outermost hold ends";
        sigaction(sig, &before, nullptr);
    }
}

}  // namespace
}  // namespace cabsim
