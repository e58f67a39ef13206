/*
 * Thins a run's frames to chart points: Frame compares each frame with the last point kept, and
 * End adds the closing one unless that frame is already there.
 */
#include "sim/run/chart.h"

#include <algorithm>
#include <limits>

namespace cabsim {

namespace {
ChartPoint PointOf(const ShownFrame& f) {
    return ChartPoint{f.time, f.state.location, f.state.speed, static_cast<float>(f.permitted),
                      static_cast<float>(f.target)};
}
}  // namespace

ChartSampler::ChartSampler(std::vector<ChartPoint>& points, double seconds)
    : points_(points), lastPosition_(-std::numeric_limits<double>::infinity()) {
    // Eight points per second plus 4096, at most 1048576: 420 s reserves 7456.
    points_.reserve(std::min<size_t>(static_cast<size_t>(seconds) * 8 + 4096, size_t{1} << 20));
}

void ChartSampler::Frame(const ShownFrame& f) {
    const double x = f.state.location;
    const float v = f.state.speed;
    // Position starts at minus infinity, so the first frame is kept. Rolling back adds no points
    // by distance until the farthest one is passed.
    if ((x > lastPosition_ + 1.0 || (v == 0.0f) != (lastSpeed_ == 0.0f)) || (f.time >= lastTime_ + 1.0 && v != lastSpeed_)) {
        points_.push_back(PointOf(f));
        lastPosition_ = std::max(lastPosition_, x);
        lastSpeed_ = v;
        lastTime_ = f.time;
    }
}

// The charts over time reach the end of the run, even when the train stands still.
void ChartSampler::End(const ShownFrame& f) {
    if (points_.empty() || points_.back().time < f.time) points_.push_back(PointOf(f));
}

}  // namespace cabsim
