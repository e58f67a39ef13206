#include "sim/run/beacon_record.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "plugin/channels.h"
#include "sim/host/plugin.h"
#include "sim/run/shown.h"

namespace cabsim {

std::string RouteLabel(const Beacon& b, const std::vector<Station>& stations) {
    const route::Reading r = route::Interpret(b.type, b.signal, b.absolute ? b.to : b.at + b.distance, b.data);
    return route::Label(r, r.nextStop ? StationAt(stations, r.stop) : "");
}

// The name of the station whose stop lies within a metre of `stop` (the ATO's next stop is
// whole metres), or empty.
std::string StationAt(const std::vector<Station>& stations, int stop) {
    for (const Station& st : stations)
        if (std::abs(st.stop - stop) < 1.0) return st.name;
    return {};
}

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
    route::CabState cab;
    cab.majorMode = gapMode_ >= 0 ? gapMode_ : shownMode;
    cab.aspect = panel[cabsignal::kPanelSignal];
    cab.restrictedRequest = gapRequest_ >= 0 ? gapRequest_ == 1 : panel[cabsignal::kPanelRestrictedRequest] == 1;
    cab.distance = distance;
    cab.authority = authorityInForce_;
    std::vector<route::Claim> claims = route::Claims(reading, cab);
    // A change this beacon makes hides the one an earlier beacon of the same gap made: that
    // one stays the route model's expectation.
    auto overtake = [&](size_t& last, bool (*is)(const route::Claim&)) {
        if (std::none_of(claims.begin(), claims.end(), is)) return;
        if (last != kNone)
            for (route::Claim& c : claims_[last])
                if (is(c)) c.shows = route::Shows::Nothing;
        last = out_.size();
    };
    overtake(gapModeClaim_, [](const route::Claim& c) { return c.shows == route::Shows::Mode; });
    overtake(gapRequestClaim_, [](const route::Claim& c) {
        return c.shows == route::Shows::PanelDark && c.value == cabsignal::kPanelRestrictedRequest;
    });
    // The approach lamp lights at once only when it was not flashing already for an earlier
    // approach beacon (10.25 s); then it goes on in whatever phase it was.
    if (reading.effect == route::Effect::Approach) {
        if ((time - lastApproach_) * 1000.0 < cabsignal::kApproachDuration)
            for (route::Claim& c : claims)
                if (c.shows == route::Shows::PanelLit) c.shows = route::Shows::Nothing;
        lastApproach_ = time;
    }
    for (const route::Claim& c : claims) {
        if (c.shows == route::Shows::Mode) gapMode_ = c.value;
        if (c.shows == route::Shows::PanelDark && c.value == cabsignal::kPanelRestrictedRequest) gapRequest_ = 0;
    }
    if (reading.effect == route::Effect::LineSpeed) lineSpeed_ = reading.speed, announced_ = -1;
    if (reading.effect == route::Effect::LineSpeedChange) announced_ = reading.speed;
    r.ignored = reading.effect == route::Effect::Ignored;
    if (reading.effect == route::Effect::NextSection) r.section = reading.section;
    for (const route::Claim& c : claims) {
        r.effects.push_back(BeaconEffect{c.text, BeaconEffect::Seen::Expected, ""});
        if (c.shows == route::Shows::DistanceBar) r.authority = c.at;
    }
    r.corrected = r.authority != 0.0 && reading.window != nullptr && r.authority == reading.authority;
    r.reading = MarkedReading(r.effects);
    r.label = route::Label(reading, reading.nextStop && stations_ != nullptr ? StationAt(*stations_, reading.stop) : "",
                           &claims);
    out_.push_back(std::move(r));
    claims_.push_back(std::move(claims));
    passed_ = true;
    // Of several authority ends handed over between two frames, the last one holds.
    if (out_.back().authority != 0.0) lastAuthority_ = out_.size() - 1, authorityInForce_ = out_.back().authority;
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

std::string MarkedReading(const std::vector<BeaconEffect>& effects) {
    std::string s;
    for (const BeaconEffect& e : effects) {
        if (!s.empty()) s += "; ";
        s += e.text;
        switch (e.seen) {
            case BeaconEffect::Seen::Seen: s += " (seen)"; break;
            case BeaconEffect::Seen::Expected: s += " (expected)"; break;
            case BeaconEffect::Seen::Disagrees: s += " [the cab disagrees: " + e.shown + "]"; break;
        }
    }
    return s;
}

void BeaconRecorder::Check(int shownMode, const int32_t* panel, float speed, double position) {
    using namespace cabsignal;
    for (; pending_ < out_.size(); ++pending_) {
        BeaconRead& r = out_[pending_];
        r.modeAfter = shownMode;
        const std::vector<route::Claim>& claims = claims_[pending_];
        for (size_t i = 0; i < claims.size(); ++i) {
            const route::Claim& c = claims[i];
            bool shows = false, agrees = false;
            std::string shown;
            switch (c.shows) {
                case route::Shows::Nothing: break;
                case route::Shows::Mode:
                    shows = true;
                    agrees = shownMode == c.value;
                    shown = "mode " + std::to_string(shownMode) + " in the next frame";
                    // Cab signalling and follow mode supervise from the entry on: a train too fast
                    // for what they permit is tripped in that same frame, having entered.
                    if ((c.value == kShownCabSignalling || c.value == kShownFollow) && shownMode == kShownTrip) {
                        agrees = true;
                        r.effects[i].text += ", and trips in the same frame (mode 10)";
                    }
                    break;
                case route::Shows::PanelLit:
                case route::Shows::PanelDark: {
                    // The approach lamp ends below its end speed in the very frame it starts.
                    if (c.value == kPanelApproachLamp && speed < kApproachEndSpeed) break;
                    const int want = c.shows == route::Shows::PanelLit ? 1 : 0;
                    shows = true;
                    agrees = panel[c.value] == want;
                    shown = "panel " + std::to_string(c.value) + " " + (panel[c.value] == 0 ? "dark" : "lit") +
                            " in the next frame";
                    break;
                }
                case route::Shows::Direction:
                    // Panel 22 shows the direction only in cab signalling with the signal ahead above 5.
                    if (shownMode != 6 || panel[kPanelSignal] <= 5) break;
                    shows = true;
                    agrees = panel[kPanelDirection] == c.value;
                    shown = "panel 22 shows " + std::to_string(panel[kPanelDirection]) + " in the next frame";
                    break;
                case route::Shows::DistanceBar: {
                    // Braking to the end of authority (mode 6 with target 000), the bar shows the
                    // distance to where it ends; an authority end replaced before the frame shows
                    // nothing. A line speed of 0 km/h, in force or announced, also shows target 000,
                    // with the bar counting to the line change instead: no telling them apart.
                    if (pending_ != lastAuthority_ || shownMode != 6 || panel[kPanelTargetHundreds] != 0 ||
                        panel[kPanelTargetTens] != 0 || panel[kPanelTargetUnits] != 0 || lineSpeed_ == 0 ||
                        announced_ == 0)
                        break;
                    const int bar = panel[kPanelDistanceBarLow] + panel[kPanelDistanceBarHigh];
                    const int expected = BarSegments(static_cast<double>(static_cast<float>(c.at)) - position);
                    shows = true;
                    agrees = std::abs(bar - expected) <= 1;
                    shown = "the distance bar at " + std::to_string(bar) + " segments, not " + std::to_string(expected);
                    break;
                }
            }
            if (!shows) continue;
            BeaconEffect& e = r.effects[i];
            e.seen = agrees ? BeaconEffect::Seen::Seen : BeaconEffect::Seen::Disagrees;
            if (!agrees) e.shown = shown;
            r.checked = true;
            r.agrees = r.agrees && agrees;
        }
        r.reading = MarkedReading(r.effects);
        claims_[pending_].clear();
    }
    passed_ = false;
    lastAuthority_ = kNone;
    gapMode_ = gapRequest_ = -1;
    gapModeClaim_ = gapRequestClaim_ = kNone;
}

BeaconFeed::BeaconFeed(const Scenario& s, std::vector<BeaconRead>& out) : beacons_(s.beacons), record_(out, &s.stations) {
    while (next_ < beacons_.size() && beacons_[next_].at < s.startPosition) ++next_;
    nextAt_ = NextAt();
}

double BeaconFeed::NextAt() const {
    return next_ < beacons_.size() ? beacons_[next_].at : std::numeric_limits<double>::infinity();
}

void BeaconFeed::Hand(Gap& g) {
    while (next_ < beacons_.size() && beacons_[next_].at <= g.reach) {
        const Beacon& b = beacons_[next_++];
        // A beacon that names where it points is given as the distance from where the library
        // last saw the train.
        const float d = b.absolute ? static_cast<float>(b.to - g.heldPosition) : b.distance;
        g.lib.SetBeaconData(ATS_BEACONDATA{b.type, b.signal, d, b.data});
        record_.Passed(b, d, g.time, g.heldPosition, g.shownMode, g.panel);
    }
    nextAt_ = NextAt();
}

}  // namespace cabsim
