#include "sim/run/beacon_record.h"

#include <cstdlib>

#include "plugin/channels.h"
#include "sim/lint/route_model.h"

namespace cabsim {

void BeaconRecorder::Passed(const Beacon& b, float distance, double time, double trainPosition, int shownMode,
                            const int32_t* panel) {
    BeaconRead r;
    r.time = time;
    r.position = trainPosition;
    r.beaconPosition = trainPosition + static_cast<double>(distance);
    r.type = b.type;
    r.signal = b.signal;
    r.distance = distance;
    r.data = b.data;
    r.modeBefore = shownMode;
    const route::Reading reading = route::Interpret(b.type, b.signal, r.beaconPosition, b.data);
    r.reading = route::Describe(reading, shownMode, panel[cabsignal::kPanelSignal]);
    r.ignored = reading.effect == route::Effect::Ignored;
    r.corrected = reading.effect == route::Effect::AuthorityEnd && reading.window != nullptr &&
                  !(shownMode == 8 && panel[cabsignal::kPanelSignal] > 0);
    r.authority = reading.effect == route::Effect::AuthorityEnd ? reading.authority : 0.0;
    // What the next frame must show, where the cab shows it without doubt.
    const route::FollowSetting* followAspect = route::FollowEntryFor(panel[cabsignal::kPanelSignal]);
    if (reading.effect == route::Effect::AuthorityEnd && shownMode == 8 && followAspect == nullptr &&
        panel[cabsignal::kPanelSignal] > 0) {
        r.expectMode = 6;
        r.authority = r.beaconPosition;
    } else if (reading.effect == route::Effect::FollowEntry) {
        r.expectMode = 8;
    } else if (reading.cabEntry && (shownMode == 5 || shownMode == 16) && panel[cabsignal::kPanelRestrictedRequest] == 0) {
        r.expectMode = 6;
    } else if (reading.effect == route::Effect::Docking) {
        r.expectPanel = reading.lamp;
    } else if (reading.effect == route::Effect::Approach) {
        r.expectPanel = cabsignal::kPanelApproachLamp;
    }
    out_.push_back(std::move(r));
    // Of several authority ends handed over between two frames, the last one holds.
    if (reading.effect == route::Effect::AuthorityEnd) lastAuthority_ = out_.size() - 1;
}

namespace {

// Segments the distance bar lights for a target distance: 32 over 1200 m.
int BarSegments(double distance) {
    if (distance <= 0.0) return 0;
    const double x = distance / 1200.0 * 32.0;
    const int n = static_cast<int>(x);
    const int first = x + 1.0 > 16.0 ? 16 : n + 1;                   // panel 16
    const int beyond = n - 15 <= 0 ? 0 : (n - 15 > 16 ? 16 : n - 15);  // panel 15
    return first + beyond;
}

}  // namespace

void BeaconRecorder::AfterFrame(int shownMode, const int32_t* panel, float speed, double position) {
    using namespace cabsignal;
    // Braking to the end of authority (mode 6 with target 000), the bar shows the distance to
    // where the reading says the authority ends, corrected or not.
    if (lastAuthority_ != kNone && lastAuthority_ >= pending_ && out_[lastAuthority_].expectMode < 0 && shownMode == 6 &&
        panel[kPanelTargetHundreds] == 0 && panel[kPanelTargetTens] == 0 && panel[kPanelTargetUnits] == 0) {
        BeaconRead& r = out_[lastAuthority_];
        const int expected = BarSegments(static_cast<double>(static_cast<float>(r.authority)) - position);
        r.checked = true;
        r.agrees = std::abs(panel[kPanelDistanceBarLow] + panel[kPanelDistanceBarHigh] - expected) <= 1;
    }
    lastAuthority_ = kNone;
    for (; pending_ < out_.size(); ++pending_) {
        BeaconRead& r = out_[pending_];
        r.modeAfter = shownMode;
        if (r.checked) continue;
        if (r.expectMode >= 0) {
            r.checked = true;
            r.agrees = shownMode == r.expectMode;
        } else if (r.expectPanel >= 0 && !(r.expectPanel == cabsignal::kPanelApproachLamp && speed < 10.0f)) {
            // The approach lamp ends below 10 km/h in the very frame it starts.
            r.checked = true;
            r.agrees = panel[r.expectPanel] == 1;
        }
    }
}

}  // namespace cabsim
