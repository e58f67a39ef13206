// The signals that stop cabsim from outside on POSIX: what a stop settles (process_posix.cpp) and
// what StopsHeld holds back (stops_posix.cpp).
#pragma once

#include <csignal>

namespace cabsim {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace cabsim
