// The signals that stop cabsim from outside on POSIX: what a stop settles (the guard's handler,
// guard_posix.cpp, and the children's and scratch folders', process_posix.cpp) and so what
// StopsHeld holds back (stops_posix.cpp). One list: a signal settled but not held back could
// abandon the outputs halfway through their renames.
#pragma once

#include <csignal>

namespace cabsim {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace cabsim
