/*
 * Rewrites one stderr line in place by starting with a carriage return and ending without a
 * newline.
 */
#include "sim/run/progress.h"

#include <cstdio>

namespace cabsim {

namespace {
constexpr int64_t kFramesPerLine = 3600;
}

void ProgressLine::Frame(const ShownFrame& f) {
    // Frame 0 passes too, so the line appears at once.
    if (f.number % kFramesPerLine != 0) return;
    const double frac = static_cast<double>(f.elapsedMs) / static_cast<double>(runMs_);
    std::fprintf(stderr, "\r  %7.1f s  %10.1f m  %6.1f km/h  %3.0f%%  ", f.time, f.state.location,
                 static_cast<double>(f.state.speed), frac * 100.0);
}

// Seventy blanks cover the usual line.
void ProgressLine::End(const ShownFrame&) { std::fprintf(stderr, "\r%70s\r", ""); }

}  // namespace cabsim
