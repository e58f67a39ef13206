// A stop from outside while cabsim holds stops back (the outputs' renames into place): it waits
// for the outermost hold, so an inner one ending (Commit inside a command's own hold) lets
// nothing through early.
#include <gtest/gtest.h>

#include <csignal>

#include "sim/host/process.h"

namespace cabsim {
namespace {

volatile std::sig_atomic_t gStops = 0;
void CountStop(int) { gStops = gStops + 1; }

TEST(StopsHeld, AStopWaitsForTheOutermostHold) {
    struct sigaction count {}, before {};
    count.sa_handler = CountStop;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &count, &before), 0);
    gStops = 0;
    {
        const StopsHeld outer;
        {
            const StopsHeld inner;
            std::raise(SIGINT);
            EXPECT_EQ(gStops, 0) << "delivered while held";
        }
        EXPECT_EQ(gStops, 0) << "an inner hold ending let the stop through";
    }
    EXPECT_EQ(gStops, 1) << "the stop is delivered once the outermost hold ends";
    sigaction(SIGINT, &before, nullptr);
}

}  // namespace
}  // namespace cabsim
