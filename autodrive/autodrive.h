// Automatic train operation: selection, start, driving law, station stops, interruption and
// the vigilance (DVS) cycle. All of its state lives in `ato`, from load to unload.
#pragma once

#include <cstdint>

#include "plugin/records.h"
#include "plugin/tools.h"

namespace cabsignal {

// Run phases (`atorun`).
inline constexpr int32_t kRunStopped = 0;
inline constexpr int32_t kRunDeparting = 1;
inline constexpr int32_t kRunPowering = 2;
inline constexpr int32_t kRunCoasting = 3;
inline constexpr int32_t kRunHeld = 4;  // at the end of the movement authority
inline constexpr int32_t kRunInterrupted = 9;

// Availability (`atostate`), recomputed every frame.
inline constexpr int32_t kAtoUnavailable = 0;
inline constexpr int32_t kAtoInterrupted = 1;
inline constexpr int32_t kAtoAvailable = 2;

// The station stop: the curve ends this far (m) short of the stop position, and a train at
// rest within the window (m) of that end has made its stop. The route checks read them too.
inline constexpr double kAtoStopOffset = 0.2;
inline constexpr double kAtoStopWindow = 5.0;

// Vigilance stages (`dvsmode`).
inline constexpr int32_t kDvsOff = 0;
inline constexpr int32_t kDvsArmed = 1;
inline constexpr int32_t kDvsWarning = 2;
inline constexpr int32_t kDvsChime = 3;
inline constexpr int32_t kDvsAlarm = 4;

struct Autodrive {
    bool atomode = false;  // selected by the driver
    int32_t atostate = 0;  // 0 unavailable, 1 interrupted, 2 available
    int32_t atorun = 0;    // 0 stopped, 1 departing, 2 powering, 3 coasting, 4 held, 9 interrupted
    int32_t dvsmode = 0;   // 0 off, 1 armed, 2 warning, 3 chime, 4 alarm
    int32_t nextstop = 0;  // m, announced by the last station beacon
    int32_t thisstop = 0;  // m, the stop the ATO drives to
    bool stationmode = false;
    bool doorclose = false;
    bool atodoor = false;
    bool powerhandle = false;
    bool brakehandle = false;
    bool reverserhandle = false;
    bool overtime = false;
    bool holdbrake = false;
    TimerSlot atolighton = kTimerIdle;
    TimerSlot atolightoff = kTimerIdle;
    TimerSlot dvstime45s = kTimerStopped;
    TimerSlot dvstime65s = kTimerStopped;
    TimerSlot dvstime85s = kTimerStopped;
    TimerSlot dvslighton = kTimerIdle;
    TimerSlot dvslightoff = kTimerIdle;
};

extern Autodrive ato;

// Once per frame, from the protection's display stage.
void AutomaticTrainOperation(float permitspd, double targetdis, int32_t trainmode, double targetspd,
                             bool ebpb) noexcept;

// True while the ATO is not driving.
bool CheckATO() noexcept;

void ATOKeyDown(int32_t key) noexcept;
void ATOKeyUp(int32_t key) noexcept;
void ATODoor(bool open) noexcept;
void ATOBeacon(const ATS_BEACONDATA& beacon) noexcept;
void PowerHandle(int32_t notch) noexcept;
void BrakeHandle(int32_t notch) noexcept;
void ReverserHandle(int32_t position) noexcept;

}  // namespace cabsignal
