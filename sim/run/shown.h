// What the cab shows, read off the library's panels the way a driver reads them.
#pragma once

#include <cstdint>

#include "plugin/channels.h"
#include "protection/protection.h"
#include "sim/run/recording.h"

namespace cabsim {

// The windshield's channels under the default options: the wiper position, the rain-drop cells.
struct ShownCells {
    int first, count;
};
#define CABSIM_WINDSHIELD_CELLS(first, count, name, group, meaning, values) ShownCells{first, count},
inline constexpr ShownCells kWindshieldCells[] = {CABSIGNAL_WINDSHIELD_DRAWING(CABSIM_WINDSHIELD_CELLS)};
#undef CABSIM_WINDSHIELD_CELLS
inline constexpr int kShownWiperPanel = kWindshieldCells[0].first;
inline constexpr ShownCells kShownDropCells = kWindshieldCells[1];

// Major modes as the mode-code digits show them.
inline constexpr int kShownRestricted = cabsignal::MajorMode(cabsignal::kModeRestricted);
inline constexpr int kShownCabSignalling = cabsignal::MajorMode(cabsignal::kModeCabEntry);
inline constexpr int kShownFollow = cabsignal::MajorMode(cabsignal::kModeFollow40);
inline constexpr int kShownTrip = cabsignal::MajorMode(cabsignal::kModeTripOverspeed);
inline constexpr int kShownStandby = cabsignal::MajorMode(cabsignal::kModeStandby);
inline constexpr int kShownTestMoveTrip = cabsignal::MajorMode(cabsignal::kModeTripTestMove);
inline constexpr int kShownRollbackTrip = cabsignal::MajorMode(cabsignal::kModeTripRollback);

// The major mode from its two digit panels, whatever the library wrote there.
int ShownMode(const int32_t* panel);
// The permitted speed as the pointer shows it; NaN in the modes that show none.
double ShownPermitted(int mode, const int32_t* panel);
// The target speed from the three digit panels; NaN where blank codes (10 and up) show none.
double ShownTarget(const int32_t* panel);
// Rain drops shown on the windshield's default cells, leaving out the cells that the protection
// and the ATO overwrite every frame (their values are not drops).
int ShownDrops(const int32_t* panel);

// What the cab shows, kept up to date from the panel entries each frame changed: each value is
// read again only when one of its own entries changed, the drops counted by the cells that did.
class ShownPanel {
public:
    // Read off the whole panel.
    explicit ShownPanel(const int32_t* panel);
    // After a frame that left `panel` and changed the entries `changed`. Most frames change no
    // group of the entries read here: one test, inline, passes them by.
    void Follow(const int32_t* panel, const ChangedPanel& changed) {
        if ((changed.groups & kReadGroups) != 0) Read(panel, changed);
    }
    int Mode() const { return mode_; }
    double Permitted() const { return permitted_; }
    double Target() const { return target_; }
    int Drops() const { return drops_; }

private:
    static const uint32_t kReadGroups;  // the groups the values are read from
    void Read(const int32_t* panel, const ChangedPanel& changed);
    int mode_;
    double permitted_, target_;
    int drops_;
    EntrySet drops1_;  // the drop cells that show a drop
};

// A brake intervention holds the train.
inline constexpr bool Intervening(int mode) {
    return mode == kShownTrip || mode == kShownTestMoveTrip || mode == kShownRollbackTrip;
}

}  // namespace cabsim
