// What a careful host checks after every call, for any session into any target: the validator's
// array-bounds, stale-array and handles checks, the fuzzer and the tests carry these.
// Each keeps the first fault it saw, with the call that made it, and ends the session there.
#pragma once

#include <cstdint>
#include <string>

#include "sim/session/session.h"

namespace cabsim {

// Guard entries on both sides of every host array keep their value.
class BoundsObserver : public SessionObserver {
public:
    bool After(const Session& s) override;
    std::string failure;
};

// Host arrays other than the current frame's keep their entries.
class StaleObserver : public SessionObserver {
public:
    void Before(const Session& s) override;
    bool After(const Session& s) override;
    std::string failure;

private:
    bool watched_[Session::kArrays] = {};
    const char* everPassed_[Session::kArrays] = {};
    int32_t before_[Session::kArrays][kHostEntries];
};

// Every frame returns the reverser where the driver last put it: a plug-in may brake or cut the
// power on its own, never change the direction.
class ReverserObserver : public SessionObserver {
public:
    bool After(const Session& s) override;
    std::string failure;
};

}  // namespace cabsim
