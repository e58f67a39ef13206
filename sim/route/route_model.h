// How the protection and the ATO read a route: the fixed locations and thresholds the library
// is built with, and what one beacon means to each of them. Shared by the route checks
// (`cabsim lint`), the run's record of the beacons the train passed and the channel page, so all
// say the same thing. tests/unit/route_model_test.cpp holds this model against the library itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "autodrive/autodrive.h"
#include "protection/layout.h"

namespace cabsim::route {

// Beacon types the library acts on.
inline constexpr int kAuthority = 1, kSection = 2, kApproach = 5, kLampSequence = 6, kLineSpeed = 11, kFollow = 12,
                     kRain = 21;

// Stretches of the line where an authority end is not taken where the beacon puts it: a
// position strictly inside (above, below) ends the authority at `fixed` instead. The protection's
// own table, so that the checks and the equipment cannot disagree.
using FixedWindow = cabsignal::CorrectionWindow;
inline constexpr const auto& kCorrectionWindows = cabsignal::kAuthorityCorrections;

// The two platforms where panel 22 shows the doors: strictly between the bounds, 8 while the
// doors are open and 10 while they are closed; 0 everywhere else.
using DoorWindow = cabsignal::DoorWindow;
inline constexpr const auto& kDoorIndication = cabsignal::kDoorWindows;
inline constexpr int kDoorsOpenShown = cabsignal::kDoorsOpenShown, kDoorsClosedShown = cabsignal::kDoorsClosedShown;

inline constexpr double kAuthorityMargin = cabsignal::kAuthorityMargin;  // m: a new authority end must lie this far beyond the old
inline constexpr int kLineChangeFrom = cabsignal::kLineChangeThreshold;  // type-11 data from here on announce a change
inline constexpr int kLineChangeScale = cabsignal::kLineChangeScale;    // speed * scale + position
inline constexpr int kStationAbove = cabsignal::kExtensionStationFrom;  // type-2 data above this name a stop position
inline constexpr double kStopShort = cabsignal::kAtoStopOffset;      // m: the ATO aims this far short of the stop position
inline constexpr double kStopTolerance = cabsignal::kAtoStopWindow;  // m: a standstill this close to its aim ends the run
inline constexpr int kRainMax = 100;
// m: an authority end closer than this to a stop, on either side, is one the train meets at
// walking pace: the protection's stop curve permits almost nothing there, but trips only 10 km/h
// above what it permits, so the ATO, aiming at the stop, creeps on past it.
inline constexpr double kAuthorityNearStop = 10.0;

// Follow entry by aspect (signal of a type-12 beacon, or the signal ahead while headway is set).
// The protection's own table.
using FollowSetting = cabsignal::FollowSetting;
inline constexpr const auto& kFollowEntries = cabsignal::kFollowEntries;

// What each field of a beacon means, per type: the reference docs/channels.md prints.
struct BeaconFields {
    int type;
    const char* data;
    const char* distance;
    const char* signal;
    const char* nothing;  // values that do nothing
};
inline constexpr std::array<BeaconFields, 7> kBeaconFields{{
    {kAuthority,
     "last decimal digit (sign dropped): the route direction, shown on panel 22 under cab signalling while the "
     "signal ahead shows above 5; -9 to 9 also enter cab signalling from restricted driving (51) or standby (160)",
     "m ahead of the train: the authority end (corrected inside a correction window)", "not read",
     "data of 10 or more (or -10 or less) give no cab-signal entry"},
    {kSection,
     "0: authority end; 1: next section announced (taken when the signal ahead shows above 5); 2: extension armed; "
     "above 20: both an authority end and the ATO's next stop at route position data (whole metres)",
     "m ahead: the authority end, next section or extension point", "not read", "data 3 to 20 and below 0"},
    {kApproach, "0: approach lamp (panel 45) for 10.25 s or until below 10 km/h; 1: docking lamp panel 41; 2: docking lamp panel 42",
     "not read: the lamps use the train's own position", "not read", "data other than 0, 1 and 2"},
    {kLampSequence, "not read", "not read", "not read", "-"},
    {kLineSpeed,
     "up to 999: line speed in km/h at once; from 1000: speed * 1000000 + position, the announced speed applying "
     "from that route position (m)",
     "not read", "not read",
     "1000 to 999999 announce 0 km/h; a position behind the beacon applies at once; below 0 is a negative line speed"},
    {kFollow, "route position (whole metres) of the follow stop point, the station signal",
     "m ahead: the follow reference point; the follow curve starts the braking distance before it",
     "2, 3, 4: follow mode at 40, 50, 60 km/h at once; 0: follow mode on the next aspect 2, 3 or 4",
     "signal 1 and above 4 (the stop point still moves)"},
    {kRain, "rain intensity 0 to 100", "not read", "not read", "below 0 and above 100"},
}};

inline const FixedWindow* WindowAt(double position) {
    for (const FixedWindow& w : kCorrectionWindows)
        if (position > w.above && position < w.below) return &w;
    return nullptr;
}
inline double AuthorityPosition(double position) {
    const FixedWindow* w = WindowAt(position);
    return w != nullptr ? w->fixed : position;
}
inline const DoorWindow* DoorIndicationAt(double position) {
    for (const DoorWindow& w : kDoorIndication)
        if (position > w.above && position < w.below) return &w;
    return nullptr;
}
inline const FollowSetting* FollowEntryFor(int aspect) {
    for (const FollowSetting& f : kFollowEntries)
        if (f.aspect == aspect) return &f;
    return nullptr;
}

// What the protection makes of a beacon.
enum class Effect : uint8_t {
    AuthorityEnd,     // type 1, type 2 data 0 or above 20: `authority` (corrected)
    NextSection,      // type 2 data 1: `section` announced, taken when the signal ahead clears
    ExtensionArmed,   // type 2 data 2: extension armed, `section` if beyond the authority
    LineSpeed,        // type 11 up to 999: `speed` at once
    LineSpeedChange,  // type 11 from 1000: `speed` from `from`
    FollowEntry,      // type 12 signal 2, 3, 4: follow mode, stop point `followStop`
    Headway,          // type 12 signal 0: stop point, follow mode on the next aspect 2, 3, 4
    FollowPointOnly,  // type 12 other signals: stop point and reference moved, no follow mode
    Approach,         // type 5 data 0
    Docking,          // type 5 data 1 or 2: lamp `lamp` (panel 41 or 42)
    LampSequence,     // type 6
    Rain,             // type 21 (the windshield)
    Ignored,          // nothing reads it
};

struct Reading {
    Effect effect = Effect::Ignored;
    double position = 0.0;                  // m, where the beacon says (train position + distance)
    double authority = 0.0;                 // AuthorityEnd
    const FixedWindow* window = nullptr;    // the correction that moved `authority`
    double section = 0.0;                   // NextSection, ExtensionArmed
    int speed = 0;                          // LineSpeed, LineSpeedChange (km/h), FollowEntry
    double from = 0.0;                      // LineSpeedChange
    double followStop = 0.0;                // type 12: data as a route position
    int lamp = 0;                           // Docking: 41 or 42
    bool nextStop = false;                  // the ATO takes `stop` as its next stop
    int stop = 0;
    bool leavesStation = false;             // type 1: the ATO leaves station mode
    bool cabEntry = false;                  // type 1 with data -9..9: enters cab signalling from 51 or 160
    int direction = 0;                      // type 1: last digit of data, shown on panel 22
    std::string why;                        // for Ignored: why nothing happens
};

// The beacon's meaning, from its type, signal, position and data alone. Some effects also
// depend on the state it meets (a type-1 beacon in follow mode ends the authority at the beacon
// without correction; a next section is taken only while no extension is armed); `Describe`
// says so where it matters.
Reading Interpret(int type, int signal, double position, int32_t data);

// What the cab shows as a beacon is handed over (after the last frame); -1 where not known.
struct CabState {
    int majorMode = -1;
    int aspect = -1;                 // the signal ahead, panel 61
    bool restrictedRequest = false;  // panel 26 lit: the driver asked for restricted driving
    float distance = -1.0f;          // m, the beacon's distance field as handed over
    double authority = 0.0;          // m, the authority end the beacons read so far left in force; 0: none
};

// Where the cab shows one effect of a beacon in the frame after it.
enum class Shows : uint8_t {
    Nothing,      // no channel tells: the route model's expectation only
    Mode,         // the major mode is `value`
    PanelLit,     // panel `value` is 1
    PanelDark,    // panel `value` is 0
    Direction,    // panel 22 shows `value` (only in cab signalling with the signal ahead above 5)
    DistanceBar,  // the distance bar counts to `at` (only while braking to target 000)
};

struct Claim {
    std::string text;  // "enters cab signalling"
    Shows shows = Shows::Nothing;
    int value = 0;
    double at = 0.0;   // DistanceBar: m, the authority end
};

// Every effect the protection and the ATO give the beacon in the state it meets, in order.
std::vector<Claim> Claims(const Reading& r, const CabState& cab);

// One line: the claims joined. `majorMode` is the mode shown on the panel and `aspect` the
// signal ahead when the train passed it (-1: not known).
std::string Describe(const Reading& r, int majorMode = -1, int aspect = -1);

// A few words for a chart: what the beacon does, "next stop Market 125300", "authority end
// 122430", "docking lamp". `stopName` names the station of a next stop (empty: none matches);
// `did`, the claims for the state the beacon met, tells what it did there (a cab-signal entry
// that only took the restricted request back, an authority end in follow mode).
std::string Label(const Reading& r, const std::string& stopName = {}, const std::vector<Claim>* did = nullptr);
std::string Describe(const Reading& r, const CabState& cab);

}  // namespace cabsim::route
