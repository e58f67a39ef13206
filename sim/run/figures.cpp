/*
 * Formats figures already recorded in the results into short texts, with bounded buffers and
 * without changing anything.
 */
#include "sim/run/figures.h"

#include <cstdio>

#include "plugin/channels.h"

namespace cabsim {

std::string RunFigures(const Scenario& s, const Results& r) {
    char text[120];
    std::snprintf(text, sizeof text, "ran %.1f s (%lld frames), %.1f m to %.1f m", r.endTime,
                  static_cast<long long>(r.frames), s.startPosition, r.endPosition);
    return text;
}

std::string SpeedFigures(const Results& r) {
    char text[200];
    int n = std::snprintf(text, sizeof text, "top speed %.1f km/h at %.0f m", r.topSpeed, r.topSpeedAt);
    // InterventionLog sets the excess only on frames that show a permitted speed; -1e8 or less is
    // taken as none recorded. A negative excess such as -3.2 is still printed. The test on n keeps
    // the remaining size from wrapping round.
    if (r.maxOver > -1e8 && n > 0 && static_cast<size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                      "; at most %+.1f km/h against the permitted speed shown (%.0f km/h at %.0f m)", r.maxOver,
                      r.maxOverPermitted, r.maxOverAt);
    return text;
}

std::string InterventionBrake(const Intervention& iv) {
    char text[240];
    // Equal values need no explanation; otherwise both numbers are given, with the reason they
    // differ.
    if (iv.brake == iv.commanded) {
        std::snprintf(text, sizeof text, "brake %d", iv.brake);
    } else {
        std::snprintf(text, sizeof text,
                      "brake %d returned, not the protection's %d (panel %d): the ATO's command is worked out after "
                      "the protection's in the frame and overwrites it",
                      iv.brake, iv.commanded, cabsignal::kPanelBrakeEcho);
    }
    return text;
}

}  // namespace cabsim
