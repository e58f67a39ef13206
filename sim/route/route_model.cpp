/*
 * Turns a beacon's raw numbers into a Reading and puts that into words. Interpret looks at the
 * beacon alone; Claims combines its Reading with the CabState the beacon met and gives one text
 * per effect, with the cab indication that would confirm it where there is one. Describe joins
 * those texts into a line, while Label makes a short chart text from the Reading and, if given,
 * the claims. Nothing is kept between calls. Label recognises some claims by their exact wording,
 * so the texts in Claims and Label must change together.
 */
#include "sim/route/route_model.h"

#include <cstdio>

#include "plugin/channels.h"
#include "protection/protection.h"

namespace cabsim::route {

namespace {

std::string Metres(double m) {
    char b[48];
    std::snprintf(b, sizeof b, "%.1f m", m);
    return b;
}

}  // namespace

// The Reading starts out as Ignored, and each path that leaves it so fills in `why`, which Claims
// prints.
Reading Interpret(int type, int signal, double position, int32_t data) {
    Reading r;
    r.position = position;
    // Shared by type 1 and type 2. Window and authority come from the same position, so they
    // agree: outside a window, `window` stays null and `authority` equals `position`.
    auto authorityEnd = [&] {
        r.effect = Effect::AuthorityEnd;
        r.window = WindowAt(position);
        r.authority = AuthorityPosition(position);
    };
    switch (type) {
        case kAuthority:
            authorityEnd();
            r.leavesStation = true;
            // Integer division truncates towards zero, so -7 / 10 is 0 and counts as an entry,
            // while 10 and -10 do not.
            r.cabEntry = data / 10 == 0;
            // The remainder keeps the sign of data: -53 gives -3, stored as 3. Negating the digit
            // instead of data also avoids overflow for the lowest int32_t.
            r.direction = data % 10 < 0 ? -(data % 10) : data % 10;
            break;
        case kSection:
            // Data equal to kStationAbove is not yet a stop and falls through to the last branch,
            // as negative data does. Above it, data is the stop position itself: 125300 sets
            // `stop` to 125300 besides the authority end.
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
                // The limits are spelled out in the text and do not follow kStationAbove if that
                // changes.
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
            // Negative data takes this branch too and is passed on as a negative speed.
            if (data < kLineChangeFrom) {
                r.effect = Effect::LineSpeed;
                r.speed = data;
            } else {
                r.effect = Effect::LineSpeedChange;
                // With a scale of 1000000, 45012500 splits into 45 km/h and position 12500. The
                // remainder stays below 1000000, and float holds whole numbers up to 16777216
                // exactly, so the cast loses nothing.
                r.speed = data / kLineChangeScale;
                r.from = static_cast<double>(static_cast<float>(data % kLineChangeScale));
            }
            break;
        // The braces are required: without them the later case labels would jump past the
        // initialisation of `f`. The stop point is set before the signal is looked at, so all
        // three outcomes carry it.
        case kFollow: {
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
        // The rain intensity travels in `speed`, where Claims and Label pick it up.
        case kRain: r.effect = Effect::Rain; r.speed = data; break;
        default: r.why = "no part of the library reads beacon type " + std::to_string(type); break;
    }
    return r;
}

// An unknown mode (-1) matches none of the mode tests, so an authority end is then reported as
// corrected and no cab-signal entry is claimed. The main effect comes first, the ATO's part last.
std::vector<Claim> Claims(const Reading& r, const CabState& cab) {
    std::vector<Claim> c;
    auto claim = [&](std::string text, Shows shows = Shows::Nothing, int value = 0, double at = 0.0) {
        c.push_back(Claim{std::move(text), shows, value, at});
    };
    const int mode = cab.majorMode;
    switch (r.effect) {
        case Effect::AuthorityEnd: {
            // This case makes no DistanceBar claim, and Label relies on that to tell a moved stop
            // point from an authority end. The next branch reports r.position, not r.authority,
            // since no correction applies there. Mode 8 with aspect 0 or an unknown one goes to
            // the ordinary wording.
            if (mode == 8 && FollowEntryFor(cab.aspect) != nullptr) {
                claim("in follow mode: follow stop point moves to " + Metres(r.position));
            } else if (mode == 8 && cab.aspect > 0) {
                claim("in follow mode: authority ends at " + Metres(r.position) + " (uncorrected)", Shows::DistanceBar, 0,
                      r.position);
                claim("back to cab signalling", Shows::Mode, 6);
            } else {
                std::string s = "authority ends at " + Metres(r.authority);
                if (r.window != nullptr) {
                    char b[128];
                    std::snprintf(b, sizeof b, " (correction window %.0f..%.0f m moved it from %.1f m)", r.window->above,
                                  r.window->below, r.position);
                    s += b;
                }
                claim(s, Shows::DistanceBar, 0, r.authority);
            }
            // A cab-signal entry beacon met in restricted driving or standby: with the driver's
            // restricted request standing it only takes the request back, and one met right at
            // the train (distance 0) in restricted driving trips.
            if (r.cabEntry && (mode == 5 || mode == 16)) {
                if (cab.restrictedRequest) {
                    claim("cancels the restricted request", Shows::PanelDark, cabsignal::kPanelRestrictedRequest);
                    // An exact comparison works because the field is kept as handed over, not
                    // computed; the unknown value -1 never matches. Standby does not trip even at
                    // distance 0.
                    if (mode == 5 && cab.distance == 0.0f)
                        claim("trips: the request is taken back at the train itself", Shows::Mode, 10);
                    else
                        claim(mode == 5 ? "stays in restricted driving" : "stays in standby", Shows::Mode, mode);
                } else {
                    claim("enters cab signalling", Shows::Mode, 6);
                }
            }
            if (r.direction != 0) claim("direction " + std::to_string(r.direction), Shows::Direction, r.direction);
            break;
        }
        case Effect::NextSection: {
            // The protection takes a section only beyond its authority end by more than the margin.
            std::string s = "next section to " + Metres(r.section);
            // An authority of 0 means none is in force, so nothing is compared. A section lying
            // exactly the margin beyond the end still counts as never taken.
            if (cab.authority != 0.0 && !(r.section > cab.authority + cabsignal::kExtensionMargin)) {
                char margin[32];
                std::snprintf(margin, sizeof margin, "%.0f", cabsignal::kExtensionMargin);
                s += std::string(": not more than ") + margin + " m beyond the authority end " + Metres(cab.authority) +
                     ", so never taken";
            } else {
                s += " (taken when the signal ahead clears)";
            }
            claim(s);
            break;
        }
        case Effect::ExtensionArmed: claim("extension armed, section to " + Metres(r.section)); break;
        case Effect::LineSpeed: claim("line speed " + std::to_string(r.speed) + " km/h at once"); break;
        case Effect::LineSpeedChange: {
            std::string s = "line speed " + std::to_string(r.speed) + " km/h from " + Metres(r.from);
            // Equality counts as behind: a change from 12500 read at 12500 or at 12600 gets this
            // addition.
            if (r.from <= r.position) s += " (behind the beacon: at once)";
            claim(s);
            break;
        }
        case Effect::FollowEntry:
            // The driver's restricted request puts every driving mode back to restricted driving
            // in the same frame.
            if (cab.restrictedRequest)
                claim("follow entry at " + std::to_string(r.speed) + " km/h, stop point " + Metres(r.followStop) +
                          ", undone at once by the restricted request: restricted driving",
                      Shows::Mode, 5);
            else
                claim("follow entry at " + std::to_string(r.speed) + " km/h, stop point " + Metres(r.followStop),
                      Shows::Mode, 8);
            break;
        case Effect::Headway: claim("headway: stop point " + Metres(r.followStop) + ", follow mode on the next aspect 2, 3 or 4"); break;
        case Effect::FollowPointOnly: claim("follow stop point " + Metres(r.followStop) + " moved, no follow entry"); break;
        case Effect::Approach: claim("approach indication", Shows::PanelLit, cabsignal::kPanelApproachLamp); break;
        case Effect::Docking: claim("docking lamp (panel " + std::to_string(r.lamp) + ")", Shows::PanelLit, r.lamp); break;
        case Effect::LampSequence: claim("lamp sequence starts"); break;
        case Effect::Rain: claim("rain " + std::to_string(r.speed)); break;
        case Effect::Ignored: claim("ignored: " + r.why); break;
    }
    // These follow from flags, not from the effect, and accompany an authority end. Interpret sets
    // the first only for type 2 and the second only for type 1, so they do not occur together.
    if (r.nextStop) claim("ATO: next stop " + std::to_string(r.stop) + " m");
    if (r.leavesStation) claim("ATO leaves station mode");
    return c;
}

// Each effect yields at least one claim, so the line is not empty even for an ignored beacon.
std::string Describe(const Reading& r, const CabState& cab) {
    std::string s;
    for (const Claim& c : Claims(r, cab)) s += (s.empty() ? "" : "; ") + c.text;
    return s;
}

// The remaining CabState fields keep their defaults, so this form never mentions a restricted
// request, a trip or a section too close to be taken.
std::string Describe(const Reading& r, int majorMode, int aspect) {
    CabState cab;
    cab.majorMode = majorMode;
    cab.aspect = aspect;
    return Describe(r, cab);
}

namespace {
std::string Whole(double m) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", m);
    return b;
}
// Compares whole texts, so a claim with a number in it can be found only with that number. A null
// list gives false; a caller for whom null means something else must test it first.
bool Did(const std::vector<Claim>* did, const char* text) {
    if (did == nullptr) return false;
    for (const Claim& c : *did)
        if (c.text == text) return true;
    return false;
}
}  // namespace

std::string Label(const Reading& r, const std::string& stopName, const std::vector<Claim>* did) {
    switch (r.effect) {
        case Effect::AuthorityEnd: {
            if (r.nextStop) return "next stop " + (stopName.empty() ? "" : stopName + " ") + std::to_string(r.stop);
            // Where the protection put it in the state met: corrected, uncorrected in follow mode,
            // or no authority end at all (the follow stop point moved).
            double end = r.authority;
            bool moved = r.window != nullptr;
            if (did != nullptr) {
                // -1 means that no claim moved the distance bar, so route positions are taken to
                // be 0 or more. Say 1010 is corrected to 1000: the label reads "authority end 1000
                // (moved)", in follow mode with aspect 5 "authority end 1010", and with a follow
                // aspect "follow stop point 1010".
                end = -1.0;
                for (const Claim& c : *did)
                    if (c.shows == Shows::DistanceBar) end = c.at;
                // Exact equality holds because Claims copies r.authority unchanged into `at`.
                moved = moved && end == r.authority;
            }
            std::string s = end < 0.0 ? "follow stop point " + Whole(r.position)
                                      : "authority end " + Whole(end) + (moved ? " (moved)" : "");
            if (Did(did, "cancels the restricted request")) return "request taken back, " + s;
            // Without claims the beacon's ability to enter is enough; with them the entry must
            // have happened, so a type-1 beacon met when already in cab signalling gets no prefix.
            if (r.cabEntry && (did == nullptr || Did(did, "enters cab signalling"))) return "cab signalling, " + s;
            return s;
        }
        case Effect::NextSection: return "next section " + Whole(r.section);
        case Effect::ExtensionArmed: return "extension armed";
        case Effect::LineSpeed: return "line speed " + std::to_string(r.speed);
        case Effect::LineSpeedChange: return "line speed " + std::to_string(r.speed) + " from " + Whole(r.from);
        case Effect::FollowEntry: return "follow " + std::to_string(r.speed) + " km/h";
        case Effect::Headway: return "headway";
        case Effect::FollowPointOnly: return "follow point only";
        case Effect::Approach: return "approach lamp";
        case Effect::Docking: return "docking lamp";
        case Effect::LampSequence: return "lamp sequence";
        case Effect::Rain: return "rain " + std::to_string(r.speed);
        // Leaves the switch for the return below. With no default label, compilers can warn when a
        // new Effect has no case.
        case Effect::Ignored: break;
    }
    return "ignored";
}

}  // namespace cabsim::route
