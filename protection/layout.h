// The fixed places and codes of the line this equipment was built for, and how beacon data are
// coded: the beacon reader and the cab displays act on them, and the workbench's route checks
// and docs/channels.md read them from here.
#pragma once

#include <array>
#include <cstdint>

#include "protection/protection.h"

namespace cabsignal {

// Route stretches where an authority beacon stands past the real stop point: inside the open
// interval (above, below) the authority ends at `fixed` instead of at the beacon.
struct CorrectionWindow {
    double above;
    double below;
    double fixed;
};
inline constexpr std::array<CorrectionWindow, 6> kAuthorityCorrections{{
    {102600.0, 102650.0, 102430.0},
    {104275.0, 104525.0, 104205.0},
    {110050.0, 110300.0, 109980.0},
    {114625.0, 114675.0, 114455.0},
    {120925.0, 120975.0, 120755.0},
    {129850.0, 129875.0, 129680.0},
}};

// An authority at most this far beyond the current one is not announced as new.
inline constexpr double kAuthorityMargin = 10.0;
// Type-11 data from this value on announce a change: speed in the millions, position below.
inline constexpr int32_t kLineChangeThreshold = 1000;
inline constexpr int32_t kLineChangeScale = 1000000;
// Type-2 data above this value are station positions, which also end the authority here.
inline constexpr int32_t kExtensionStationFrom = 20;

// After an approach beacon (type 5, data 0) the approach lamp flashes for this long (ms), or
// until the train is slower than the end speed (km/h).
inline constexpr int32_t kApproachDuration = 10250;
inline constexpr float kApproachEndSpeed = 10.0f;

// Platforms where the door indication applies; both bounds are outside.
struct DoorWindow {
    double above;
    double below;
};
inline constexpr std::array<DoorWindow, 2> kDoorWindows{{{99249.0, 99251.0}, {234849.5, 234850.5}}};
// What the door indication shows there.
inline constexpr int32_t kDoorsOpenShown = 8;
inline constexpr int32_t kDoorsClosedShown = 10;

// Follow mode by the aspect that enters it: the mode code, the follow speed (km/h) and the
// distance to brake from it to standstill at 0.45 m/s². The distances are stored constants, not
// recomputed, so that every curve built on them matches to the digit.
struct FollowSetting {
    int32_t aspect;
    int32_t mode;
    int32_t speed;
    double brakingDistance;
};
inline constexpr std::array<FollowSetting, 3> kFollowEntries{{
    {2, kModeFollow40, 40, 137.1742112},
    {3, kModeFollow50, 50, 214.3347051},
    {4, kModeFollow60, 60, 308.6419753},
}};

}  // namespace cabsignal
