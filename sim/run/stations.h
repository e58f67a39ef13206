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
    void Frame(const ShownFrame& f) override {
        if (openedBefore_ != nullptr) DoorsOpenFrame(f);
    }
    void Route(Gap& g) override {
        if (!Waiting(g)) Serve(g);
    }

private:
    // Nothing is due: a departing train still stands, open doors stay open, and the train has
    // not passed the next station's window and is not standing where it could stop at it.
    bool Waiting(const Gap& g) const {
        // Most gaps: the train is short of anywhere something could be due.
        if (g.position <= clear_) return true;
        // Either is a station (0 or more) rather than -1: of two -1s alone the AND is negative.
        if ((departing_ & serving_) >= 0) {
            if (departing_ >= 0 && g.speed != 0.0f) return false;
            if (serving_ >= 0) return g.nextMs < closeAt_;
        }
        return g.position <= beyond_ && (passes_ || g.speed != 0.0f || g.heldSpeed != 0.0f);
    }
    void DoorsOpenFrame(const ShownFrame& f);
    // Does what is due in the gap (Due), then places clear_ again.
    void Serve(Gap& g);
    void Due(Gap& g);
    // On to the next station; Aim: where its window ends and whether it is passed.
    void Next();
    void Aim();
    // Where clear_ lies, from the next station and whether its doors or a departure are due.
    void Clear();

    const std::vector<Station>& stations_;
    std::vector<StationResult>& res_;
    size_t next_ = 0;      // the station the train comes to next
    double beyond_ = 0.0;  // m: its window ends here; infinity after the last station
    bool passes_ = true;   // it is passed without a stop, or there is none
    // m: up to here nothing is due, whatever the speed: the end of the window of a station passed,
    // a little short of the window of a stop; -infinity while doors or a departure are due.
    double clear_ = 0.0;
    int serving_ = -1;     // the station whose doors are open
    int departing_ = -1;   // the station whose doors closed, until the train moves
    int64_t closeAt_ = 0;  // ms, host clock
    StationResult* openedBefore_ = nullptr;  // the station whose doors opened before this frame
};

}  // namespace cabsim
