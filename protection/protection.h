// The train protection: mode machine, self-test, beacons, keys, supervision curves,
// interventions and cab displays. All of its state lives in `prot`, from load to unload;
// Initialize does not touch it.
#pragma once

#include <cstdint>

#include "plugin/records.h"
#include "plugin/tools.h"

namespace cabsignal {

// Mode codes; the major mode is the code / 10.
enum Mode : int32_t {
    kModeBrakeTest = 30,
    kModeLampTest = 40,
    kModeRestricted = 51,
    kModeCabEntry = 60,
    kModeCabLineSpeed = 61,
    kModeCabLineCurve = 62,
    kModeCabAuthority = 63,
    kModeFollow40 = 81,
    kModeFollow50 = 82,
    kModeFollow60 = 83,
    kModeTripOverspeed = 101,
    kModeTripRestricted = 102,
    kModeTripLineSpeed = 103,
    kModeTripLineCurve = 104,
    kModeReadyHold = 150,
    kModeStandby = 160,
    kModeTripTestMove = 170,
    kModeTripRollback = 180,
};

// The speed supervised in restricted driving and standby, where the pointer rests: the cab shows
// this limit only through the warning and the trip above it.
inline constexpr double kRestrictedSpeed = 25.0;

// A next section or station signal is taken as the new authority end only when it lies more than
// this far beyond the authority end in force.
inline constexpr double kExtensionMargin = 10.0;

inline constexpr int32_t MajorMode(int32_t mode) noexcept { return mode / 10; }
// Major modes 5, 6, 8, 15, 16: the driver's handles are passed through.
inline constexpr bool IsDrivingMode(int32_t mode) noexcept {
    const int32_t m = MajorMode(mode);
    return m == 5 || m == 6 || m == 8 || m == 15 || m == 16;
}
// Major mode 10, 170 and 180: brake 9, warning looping, released by key 3 at standstill.
inline constexpr bool IsInterventionMode(int32_t mode) noexcept {
    return MajorMode(mode) == 10 || mode == kModeTripTestMove || mode == kModeTripRollback;
}
// Major modes 6, 8, 16: the only modes in which the ATO can be available.
inline constexpr bool IsAtoMode(int32_t mode) noexcept {
    const int32_t m = MajorMode(mode);
    return m == 6 || m == 8 || m == 16;
}

struct Protection {
    int32_t trainmode = kModeStandby;

    // Self-test and ready sequence.
    int32_t testmode = 0;
    TimerSlot testmodetime = kTimerIdle;
    TimerSlot cpstestmode1 = kTimerIdle;
    TimerSlot cpstestmode2 = kTimerIdle;
    TimerSlot cpstestmode3 = kTimerIdle;
    int32_t readygo = 0;
    TimerSlot key4 = kTimerIdle;
    TimerSlot readygotime = kTimerIdle;

    // Keys, aspect and doors.
    int32_t sig = 0;
    bool doorstate = false;  // true while the doors are closed
    bool ebpb = false;       // emergency-brake push-button latched
    bool oversignal = false; // driver's restricted request
    bool cpskey3 = false;    // key 5 held at standstill
    bool cpskey4 = false;    // key 6 held at standstill

    // Route data from beacons.
    float lomalocation = 0.0f;  // end of movement authority
    int32_t cpssound = 0;       // pending limit-change chime: 1, 2, 3; 4 consumed
    bool irmode = false;        // authority extension armed
    bool stoploop = false;      // extension to nextsection pending
    double nextsection = 0.0;
    bool headway = false;
    double stasiglocation = 0.0;
    double followlocation = 0.0;
    int32_t followspd = 0;
    double followdiscal = 0.0;
    int32_t direction = 0;
    int32_t maxlinespd = 0;
    int32_t linespd = 0;
    float linelocation = 0.0f;
    bool approaching = false;
    TimerSlot approachingtime = 0;
    double dockedlocation = 0.0;
    bool dockeddirection = false;
    bool nzmode = false;
    int32_t nzlocation = 0;

    // Supervision values. Those a frame does not assign keep their value from the frame before.
    float lomadis = 0.0f;
    float linedis = 0.0f;
    float lomaspd = 0.0f;
    float linecurvespd = 0.0f;
    double permitspd = 0.0;
    double targetspd = 0.0;
    double targetdis = 0.0;
    double followdis = 0.0;
    float followcurvespd = 0.0f;
    float followlimitspd = 0.0f;

    // Interventions.
    double stoplocation = 0.0;
    bool brakelight = false;
    TimerSlot brakelighton = kTimerIdle;
    TimerSlot brakelightoff = kTimerIdle;

    // Display stage.
    TimerSlot ebpbion = kTimerIdle;
    TimerSlot ebpbioff = kTimerIdle;
    TimerSlot approachingon = kTimerIdle;
    TimerSlot approachingoff = kTimerIdle;
    bool brakeapply = false;
    bool powerrelay = false;
};

extern Protection prot;

// Per frame, from Elapse.
void SetTargetSpeed(float speed) noexcept;

// Steps of SetTargetSpeed that belong to the start-of-run sequences.
void SelfTestStep() noexcept;
void ReadyStep() noexcept;

// Events between frames.
void SetMaxSpeed(const ATS_BEACONDATA& beacon) noexcept;
void StartKeyPressed(int32_t key) noexcept;
void StartKeyReleased(int32_t key) noexcept;
void SignalChange(int32_t aspect) noexcept;
void CheckDoor(bool open) noexcept;

// Follow entry for aspect 2, 3 or 4: mode 81, 82 or 83 with its speed and braking distance,
// and the chime. Other aspects do nothing.
void FollowEntry(int32_t aspect) noexcept;

}  // namespace cabsignal
