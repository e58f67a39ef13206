// Holding stops back on POSIX: the stop signals are blocked in this thread while a hold lives, so a
// stop is delivered, and settled, only after it. Apart from the rest of process_posix.cpp so that
// the programs that start no child (the WebAssembly replay) hold their outputs' renames as well.
#include <pthread.h>

#include <csignal>

#include "sim/host/process.h"
#include "sim/host/stops_posix.h"

namespace cabsim {

namespace {

sigset_t Stops() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    return set;
}

// Only the outermost hold blocks and unblocks: an inner one ending must not let a stop through.
thread_local int tHolds = 0;

}  // namespace

StopsHeld::StopsHeld() {
    if (tHolds++ > 0) return;
    const sigset_t stops = Stops();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

StopsHeld::~StopsHeld() {
    if (--tHolds > 0) return;
    const sigset_t stops = Stops();
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void WaitWhileStopsHeld() {}

}  // namespace cabsim
