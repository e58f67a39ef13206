// ATO keys, doors, beacons, handle recorders and the driving query.
#include "autodrive/internal.h"
#include "plugin/atsplugin.h"
#include "plugin/channels.h"

namespace cabsignal {

bool CheckATO() noexcept { return ato.atorun <= kRunStopped; }

void ATOKeyDown(int32_t key) noexcept {
    if (key == kKeyAtoSelect) {
        // Selecting or deselecting is only allowed at a dead stop: not even creeping counts.
        if (!AtStandstill()) return;
        if (!ato.atomode) {
            ato.atomode = true;
        } else {
            ato.atomode = false;
            ato.atorun = kRunStopped;
            SwitchDvsOff();
        }
    } else if (key == kKeyDvsAck) {
        if (ato.dvsmode <= kDvsOff) return;
        const TimerSlot now = frame.gState.time;
        ato.dvstime45s = now;
        ato.dvstime65s = now;
        ato.dvstime85s = now;
        if (ato.dvsmode == kDvsAlarm) ato.overtime = true;
        SetSound(kSoundDvs, kSoundStop);
        ato.dvsmode = kDvsArmed;
    }
}

// The run starts on the release of the start key, never on its press.
void ATOKeyUp(int32_t key) noexcept {
    if (key != kKeyAtoStart || !StartConditionsHold()) return;
    const TimerSlot now = frame.gState.time;
    ato.dvstime45s = now;
    ato.dvstime65s = now;
    ato.dvstime85s = now;
    ato.dvsmode = kDvsArmed;
    ato.atorun = kRunDeparting;
    ato.atodoor = false;
}

void ATODoor(bool open) noexcept {
    // Doors opening while the train moves under ATO interrupt the run; every other door event
    // ends it.
    const bool driving = ato.atorun != kRunStopped && ato.atorun != kRunInterrupted;
    ato.atorun = (open && driving && frame.gState.speed > 0.0f) ? kRunInterrupted : kRunStopped;
    if (open) {
        ato.doorclose = false;
        SwitchDvsOff();
        ato.atodoor = true;
    } else {
        ato.doorclose = true;
    }
    // The announced stop becomes the target only now, so a run drives to the stop announced
    // before the doors last moved.
    if (ato.nextstop > 0) ato.thisstop = ato.nextstop;
}

void ATOBeacon(const ATS_BEACONDATA& beacon) noexcept {
    if (beacon.type == kBeaconAuthority) {
        ato.stationmode = false;
    } else if (beacon.type == kBeaconSection && beacon.data > kMinStopPosition) {
        ato.stationmode = true;
        ato.nextstop = beacon.data;
    }
}

void PowerHandle(int32_t notch) noexcept { ato.powerhandle = (notch == 0); }
void BrakeHandle(int32_t notch) noexcept { ato.brakehandle = (notch == 0); }
void ReverserHandle(int32_t position) noexcept { ato.reverserhandle = (position == 1); }

}  // namespace cabsignal
