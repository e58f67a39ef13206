// The host's station stops: the doors open when the train stands within a station's window and
// the library has seen it stand, close after its dwell, and the train's departure is noted; a station overrun counts as missed.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/run/frame.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

class StationStops final : public FrameObserver {
public:
    // Fills the stations of `res`, one per station of the route.
    StationStops(const std::vector<Station>& stations, std::vector<StationResult>& res);
    void Frame(const ShownFrame& f) override;
    void Route(Gap& g) override;

private:
    const std::vector<Station>& stations_;
    std::vector<StationResult>& res_;
    size_t next_ = 0;      // the station the train comes to next
    int serving_ = -1;     // the station whose doors are open
    int departing_ = -1;   // the station whose doors closed, until the train moves
    int64_t closeAt_ = 0;  // ms, host clock
    StationResult* openedBefore_ = nullptr;  // the station whose doors opened before this frame
};

}  // namespace cabsim
