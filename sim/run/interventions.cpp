#include "sim/run/interventions.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "plugin/channels.h"
#include "sim/run/shown.h"

namespace cabsim {

namespace {
// An overspeed trip comes this far above the permitted speed; a trip nearer to it is the
// authority's end being reached.
constexpr double kOverspeedMargin = 9.0;
}  // namespace

std::string InterventionLog::Why(const ShownFrame& f, int modeBefore, double permittedBefore) {
    const float v = f.state.speed;
    char why[200];
    if (f.mode == kShownTestMoveTrip) {
        std::snprintf(why, sizeof why, "the train moved during the self-test");
    } else if (f.mode == kShownRollbackTrip) {
        std::snprintf(why, sizeof why, "the train rolled back behind its standstill point");
    } else if (!std::isnan(permittedBefore) && v >= permittedBefore + kOverspeedMargin) {
        std::snprintf(why, sizeof why, "overspeed: %.1f km/h against %.0f km/h permitted%s", v, permittedBefore,
                      f.panel[cabsignal::kPanelMode] == kShownCabSignalling ? " (line-speed supervision)" : "");
    } else {
        // The limit that tripped it took effect in this very frame (a beacon's line speed or
        // authority end); the pointer showed only the one before.
        char before[64] = "";
        if (!std::isnan(permittedBefore))
            std::snprintf(before, sizeof before, " (%.0f km/h was permitted the frame before)", permittedBefore);
        std::snprintf(why, sizeof why,
                      "tripped at %.1f km/h in mode %d: 10 km/h above a lower limit that took effect in this frame%s",
                      v, modeBefore, before);
    }
    return why;
}

void InterventionLog::Began(const ShownFrame& f) {
    Intervention iv;
    iv.time = f.time;
    iv.position = f.state.location;
    iv.speed = f.state.speed;
    iv.permitted = prevPermitted_;
    iv.mode = f.mode;
    iv.why = Why(f, prevMode_, prevPermitted_);
    // A trip on the line speed or its curve leaves the mode indicator at 6: say so, or a reader
    // of the cab panel takes the summary's mode 10 for something the cab did not show.
    if (const int shown = f.panel[cabsignal::kPanelMode]; shown != f.mode)
        iv.why += "; the mode indicator (panel 21) shows " + std::to_string(shown);
    iv.brake = f.out.brake;
    iv.commanded = f.panel[cabsignal::kPanelBrakeEcho];
    res_.interventions.push_back(std::move(iv));
}

void InterventionLog::ModeChanged(const ShownFrame& f) {
    if (Intervening(f.mode) && !Intervening(prevMode_)) {
        Began(f);
    } else if (!Intervening(f.mode) && Intervening(prevMode_) && !res_.interventions.empty()) {
        res_.interventions.back().released = f.time;
    }
    prevMode_ = f.mode;
}

void InterventionLog::DvsChanged(const ShownFrame& f, int dvs) {
    res_.dvs.push_back(DvsEvent{f.time, f.state.location, prevDvs_, dvs});
    prevDvs_ = dvs;
}

}  // namespace cabsim
