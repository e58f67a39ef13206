#include "sim/run/stations.h"

#include <cmath>
#include <limits>

#include "plugin/channels.h"
#include "sim/run/driver.h"
#include "sim/run/host_clock.h"

namespace cabsim {

StationStops::StationStops(const std::vector<Station>& stations, std::vector<StationResult>& res)
    : stations_(stations), res_(res) {
    res_.resize(stations.size());
    for (size_t i = 0; i < stations.size(); ++i) {
        res_[i].name = stations[i].name;
        res_[i].pass = stations[i].pass;
        res_[i].doors = stations[i].doors;
    }
    Aim();
    Clear();
}

void StationStops::Next() {
    ++next_;
    Aim();
}

void StationStops::Aim() {
    const bool any = next_ < stations_.size();
    beyond_ = any ? stations_[next_].stop + stations_[next_].window : std::numeric_limits<double>::infinity();
    passes_ = !any || stations_[next_].pass;
}

void StationStops::Clear() {
    if (serving_ >= 0 || departing_ >= 0) {
        clear_ = -std::numeric_limits<double>::infinity();
    } else if (passes_) {
        clear_ = beyond_;
    } else {
        // Short of the window by far more than a rounding of the distance to the stop.
        constexpr double kShort = 1.0;  // m
        const Station& stn = stations_[next_];
        clear_ = stn.stop - stn.window - kShort;
    }
}

void StationStops::DoorsOpenFrame(const ShownFrame& f) {
    openedBefore_->atoPhaseDoorsOpen = f.panel[cabsignal::kPanelAtoRun];
    openedBefore_ = nullptr;
}

void StationStops::Serve(Gap& g) {
    Due(g);
    Clear();
}

void StationStops::Due(Gap& g) {
    if (departing_ >= 0 && g.speed != 0.0f) {
        res_[static_cast<size_t>(departing_)].departure = g.time;
        departing_ = -1;
    }
    if (serving_ >= 0) {
        if (g.nextMs >= closeAt_) {
            g.controls.Doors(false);
            res_[static_cast<size_t>(serving_)].doorsClosed = g.time;
            departing_ = serving_;
            serving_ = -1;
            Next();
        }
        return;
    }
    if (next_ >= stations_.size()) return;
    const Station& stn = stations_[next_];
    const double x = g.position;
    if (stn.pass) {
        if (x > stn.stop + stn.window) Next();
    } else if (g.speed == 0.0f && g.heldSpeed == 0.0f && std::fabs(x - stn.stop) <= stn.window) {
        // Only a train the library has seen stand gets its doors opened: opened in the frame it
        // comes to rest, they would reach a library whose last frame still showed it moving, and
        // the ATO would take that as doors opened on the move. Doors the driver already opened
        // get no second opening: a host reports a door event only when the doors change, and a
        // repeated one would reach the ATO as a new event.
        if (!g.observed.doorsOpen) g.controls.Doors(true);
        StationResult& r = res_[next_];
        r.arrived = true;
        r.arrival = g.frameTime;
        r.stopError = x - stn.stop;
        r.doorsOpen = g.time;
        r.atoPhaseStanding = g.panel[cabsignal::kPanelAtoRun];
        openedBefore_ = &r;
        serving_ = static_cast<int>(next_);
        g.observed.station = static_cast<int>(next_) + 1;
        closeAt_ = LaterMs(g.nextMs, stn.dwell);
    } else if (x > stn.stop + stn.window) {
        res_[next_].overrun = g.time;  // the doors stay shut and the station counts as missed
        Next();
    }
}

}  // namespace cabsim
