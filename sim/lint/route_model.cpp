/*
 * Turns one beacon into what it does to the protection and the ATO, and that result into a
 * sentence. Interpret picks a single effect from type, signal and data and fills just the Reading
 * fields which that effect uses, so a caller has to test the effect before trusting the rest.
 * Describe switches on the same effect and adds what a beacon alone cannot tell: the major mode
 * and aspect at the moment it is passed. Neither keeps state between calls, so the lint rules can
 * call Interpret on beacons in whatever order they like.
 */
#include "sim/lint/route_model.h"

#include <cstdio>

namespace cabsim::route {

namespace {

std::string Metres(double m) {
    char b[48];
    std::snprintf(b, sizeof b, "%.1f m", m);
    return b;
}

}  // namespace

Reading Interpret(int type, int signal, double position, int32_t data) {
    Reading r;
    r.position = position;
    // Shared by types 1 and 2 so both get the same correction. The raw position stays in
    // r.position and the corrected end goes to r.authority; r.window is null outside the windows.
    // With a beacon to 104400 in the window 104275..104525, position is 104400 and authority
    // 104205.
    auto authorityEnd = [&] {
        r.effect = Effect::AuthorityEnd;
        r.window = WindowAt(position);
        r.authority = AuthorityPosition(position);
    };
    switch (type) {
        case kAuthority:
            authorityEnd();
            r.leavesStation = true;
            // Integer division truncates towards zero, so data from -9 to 9 enters cab signalling.
            // The last digit is the direction, whatever the tens: 3 gives entry and direction 3,
            // 12 gives no entry and direction 2.
            r.cabEntry = data / 10 == 0;
            // A remainder takes the sign of the dividend, so it is negated for negative data: -13
            // % 10 is -3, giving direction 3.
            r.direction = data % 10 < 0 ? -(data % 10) : data % 10;
            break;
        case kSection:
            // Data above the threshold does double duty: it ends an authority at the beacon's
            // position and also names the ATO's next stop, in metres. Zero only ends the
            // authority.
            if (data == 0 || data > kStationAbove) {
                authorityEnd();
                if (data > kStationAbove) {
                    r.nextStop = true;
                    r.stop = data;
                }
            } else if (data == 1) {
                r.effect = Effect::NextSection;
                r.section = position;
            } else if (data == 2) {
                r.effect = Effect::ExtensionArmed;
                r.section = position;
            } else {
                r.why = "type-2 data 3 to 20 and below 0 are read by neither the protection nor the ATO";
            }
            break;
        case kApproach:
            if (data == 0) {
                r.effect = Effect::Approach;
            } else if (data == 1 || data == 2) {
                r.effect = Effect::Docking;
                r.lamp = data == 1 ? 41 : 42;
            } else {
                r.why = "type-5 data other than 0, 1 and 2 do nothing";
            }
            break;
        case kLampSequence: r.effect = Effect::LampSequence; break;
        case kLineSpeed:
            // Small values, negatives included, are a speed that applies at once. From the
            // threshold up, the quotient by the scale is the speed and the remainder the position
            // where it starts.
            if (data < kLineChangeFrom) {
                r.effect = Effect::LineSpeed;
                r.speed = data;
            } else {
                r.effect = Effect::LineSpeedChange;
                r.speed = data / kLineChangeScale;
                r.from = static_cast<double>(static_cast<float>(data % kLineChangeScale));
            }
            break;
        case kFollow: {
            // Set before the cases split, because follow entry, headway and a bare point move all
            // carry a stop point.
            r.followStop = static_cast<double>(data);
            const FollowSetting* f = FollowEntryFor(signal);
            if (f != nullptr) {
                r.effect = Effect::FollowEntry;
                r.speed = f->speed;
            } else if (signal == 0) {
                r.effect = Effect::Headway;
            } else {
                r.effect = Effect::FollowPointOnly;
            }
            break;
        }
        // The rain value travels in the speed field, and Describe reads it back from there; it is
        // no speed.
        case kRain: r.effect = Effect::Rain; r.speed = data; break;
        default: r.why = "no part of the library reads beacon type " + std::to_string(type); break;
    }
    return r;
}

std::string Describe(const Reading& r, int majorMode, int aspect) {
    std::string s;
    switch (r.effect) {
        case Effect::AuthorityEnd:
            // Major mode 8 uses the raw position, so a correction window has no say in either of
            // the first two cases. With aspect 0 or below and no follow entry the corrected
            // authority is described, even in mode 8.
            if (majorMode == 8 && FollowEntryFor(aspect) != nullptr) {
                s = "in follow mode: follow stop point moves to " + Metres(r.position);
            } else if (majorMode == 8 && aspect > 0) {
                s = "in follow mode: authority ends at " + Metres(r.position) + " (uncorrected), back to cab signalling";
            } else {
                s = "authority ends at " + Metres(r.authority);
                if (r.window != nullptr) {
                    char b[128];
                    std::snprintf(b, sizeof b, " (correction window %.0f..%.0f m moved it from %.1f m)", r.window->above,
                                  r.window->below, r.position);
                    s += b;
                }
            }
            if (r.cabEntry && (majorMode == 5 || majorMode == 16)) s += "; enters cab signalling";
            if (r.direction != 0) s += "; direction " + std::to_string(r.direction);
            break;
        case Effect::NextSection: s = "next section to " + Metres(r.section) + " (taken when the signal ahead clears)"; break;
        case Effect::ExtensionArmed: s = "extension armed, section to " + Metres(r.section); break;
        case Effect::LineSpeed: s = "line speed " + std::to_string(r.speed) + " km/h at once"; break;
        case Effect::LineSpeedChange:
            s = "line speed " + std::to_string(r.speed) + " km/h from " + Metres(r.from);
            // A start at or behind the beacon has already been reached when the beacon is read.
            if (r.from <= r.position) s += " (behind the beacon: at once)";
            break;
        case Effect::FollowEntry:
            s = "follow entry at " + std::to_string(r.speed) + " km/h, stop point " + Metres(r.followStop);
            break;
        case Effect::Headway: s = "headway: stop point " + Metres(r.followStop) + ", follow mode on the next aspect 2, 3 or 4"; break;
        case Effect::FollowPointOnly: s = "follow stop point " + Metres(r.followStop) + " moved, no follow entry"; break;
        case Effect::Approach: s = "approach indication"; break;
        case Effect::Docking: s = "docking lamp (panel " + std::to_string(r.lamp) + ")"; break;
        case Effect::LampSequence: s = "lamp sequence starts"; break;
        case Effect::Rain: s = "rain " + std::to_string(r.speed); break;
        case Effect::Ignored: s = "ignored: " + r.why; break;
    }
    // The ATO's share is appended after the switch because it comes on top of the protection's
    // effect.
    if (r.nextStop) s += "; ATO: next stop " + std::to_string(r.stop) + " m";
    if (r.leavesStation) s += "; ATO leaves station mode";
    return s;
}

}  // namespace cabsim::route
