// Comparing two builds of the plug-in over one call log: both replay traces side by side, the
// first divergence (or every diverging channel) named with the call, the host time and position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cabsim::compare {

struct Divergence {
    int64_t call = 0;       // 1-based call in the log
    int64_t frame = 0;      // 0-based Elapse
    int32_t time = 0;       // ms
    double location = 0.0;  // m
    std::string channel;    // "handle brake", "panel 11 (permitted-speed pointer)", ...
    int32_t a = 0, b = 0;
    int64_t frames = 0;     // frames in which this channel differs (with --all)
};

struct Comparison {
    int64_t calls = 0, frames = 0;
    std::vector<Divergence> divergences;  // the first only, or every channel with --all
    bool stoppedEarly = false;            // one trace ends before the other: the builds differ
};

// Compares the replay traces of the same call log; false with `error` when a file cannot be read
// or one build stopped early (`stoppedEarly`).
bool CompareTraces(const std::string& log, const std::string& traceA, const std::string& traceB, bool all,
                   Comparison& out, std::string& error);

}  // namespace cabsim::compare
