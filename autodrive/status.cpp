// The ATO's status steps after the driving law: standby hold, stop detection, availability,
// holding brakes and lamps, the vigilance cycle, indicators.
#include "autodrive/internal.h"
#include "plugin/atsplugin.h"
#include "plugin/channels.h"
#include "protection/protection.h"

namespace cabsignal {

namespace {

constexpr int32_t kBrakeStandby = 5;
constexpr int32_t kBrakeAtoHold = 8;

// In milliseconds, each the length of one half of a blink: the ATO lamp repeats about every 400
// ms, the DVS lamp about every 1000 ms.
constexpr int32_t kAtoLampPeriod = 200;
constexpr int32_t kDvsLampPeriod = 500;
constexpr int32_t kDvsWarningAfter = 45000;
constexpr int32_t kDvsChimeAfter = 65000;
constexpr int32_t kDvsAlarmAfter = 85000;


// Selected, available and not running: stand on the brake and keep the vigilance cycle off.
void StandbyHold() noexcept {
    // Availability runs later in the pass, so atostate is still last frame's result here.
    if (ato.atorun == kRunStopped && ato.atomode && ato.atostate == kAtoAvailable) {
        frame.gHandles.brake = kBrakeStandby;
        frame.gHandles.power = 0;
        SwitchDvsOff();
    }
}

void StopDetection(double stopdis) noexcept {
    // The distance is signed, so an overrun counts too. With the stop at 1500 m and the train at
    // rest at 1496 m, stopdis is 3.8 and the run ends, even an interrupted one.
    if (stopdis < kAtoStopWindow && AtStandstill()) ato.atorun = kRunStopped;
}

// Availability is recomputed every frame; only an interrupted run carries over to the next.
void Availability(int32_t trainmode, bool ebpb) noexcept {
    // This leaves atorun alone, so an interrupted run shows as interrupted again once the mode and
    // the reverser allow it.
    if (!IsAtoMode(trainmode) || !ato.reverserhandle) {
        ato.atostate = kAtoUnavailable;
        return;
    }
    const bool driverIntervened = !ato.powerhandle || !ato.brakehandle || ebpb;
    // Handle movements count only during a run. The second test latches the interruption:
    // returning the handles to zero does not clear it, only setting atorun back to stopped does,
    // as deselecting the ATO does.
    if ((ato.atomode && driverIntervened && ato.atorun != kRunStopped) || ato.atorun == kRunInterrupted) {
        ato.atostate = kAtoInterrupted;
        ato.atorun = kRunInterrupted;
    } else {
        ato.atostate = kAtoAvailable;
    }
}

void FlashAtoLamp(int32_t now) noexcept {
    if (tOn(ato.atolighton, now, kAtoLampPeriod) && Panel(kPanelAtoLamp) == 0) {
        ato.atolightoff = now;
        SetPanel(kPanelAtoLamp, 1);
    }
    if (tOn(ato.atolightoff, now, kAtoLampPeriod) && Panel(kPanelAtoLamp) == 1) {
        ato.atolighton = now;
        SetPanel(kPanelAtoLamp, 0);
    }
}

void HoldingBrakesAndAtoLamp(bool ebpb, int32_t now) noexcept {
    if (ato.atostate == kAtoInterrupted) {
        // Written after the driving law, this replaces any brake notch chosen earlier in the
        // frame.
        frame.gHandles.brake = (ato.atomode && !ebpb) ? kBrakeAtoHold : kBrakeEmergency;
        FlashAtoLamp(now);
        return;
    }
    ato.atolighton = kTimerIdle;
    ato.atolightoff = kTimerIdle;
    if (ato.atostate == kAtoUnavailable) {
        SetPanel(kPanelAtoLamp, 0);
        // With the ATO not selected, the brake notch stays as it was, so the driver's or the
        // protection's value stands.
        if (ato.atomode) frame.gHandles.brake = kBrakeAtoHold;
    } else {
        SetPanel(kPanelAtoLamp, 1);
    }
}

void FlashDvsLamp(int32_t now) noexcept {
    if (tOn(ato.dvslighton, now, kDvsLampPeriod) && Panel(kPanelDvsLamp) == 0) {
        ato.dvslightoff = now;
        SetPanel(kPanelDvsLamp, 1);
        // Tied to the lamp coming on, the chime sounds about once a second; in the warning stage
        // the lamp flashes silently.
        if (ato.dvsmode == kDvsChime) SetSound(kSoundDvs, kSoundPlayOnce);
    }
    if (tOn(ato.dvslightoff, now, kDvsLampPeriod) && Panel(kPanelDvsLamp) == 1) {
        ato.dvslighton = now;
        SetPanel(kPanelDvsLamp, 0);
    }
}

// Escalation counts from the last start or acknowledgement; each timer fires once per arming.
void VigilanceCycle(int32_t now) noexcept {
    switch (ato.dvsmode) {
        case kDvsOff:
        case kDvsArmed:
            ato.dvslighton = kTimerIdle;
            ato.dvslightoff = kTimerIdle;
            // Acknowledging a full alarm sets overtime, which keeps the lamp steadily lit here.
            SetPanel(kPanelDvsLamp, Lit(ato.overtime));
            if (ato.dvsmode == kDvsOff) {
                ato.dvstime45s = kTimerStopped;
                ato.dvstime65s = kTimerStopped;
                ato.dvstime85s = kTimerStopped;
            }
            if (tOn(ato.dvstime45s, now, kDvsWarningAfter) && ato.dvsmode == kDvsArmed) {
                ato.dvsmode = kDvsWarning;
                ato.dvstime45s = kTimerStopped;
            }
            break;
        case kDvsWarning:
        case kDvsChime:
            // All three timers start together, so the chime follows the warning by 20 s (65 - 45),
            // and the alarm follows the chime by another 20 s.
            if (tOn(ato.dvstime65s, now, kDvsChimeAfter) && ato.dvsmode == kDvsWarning) {
                ato.dvsmode = kDvsChime;
                ato.dvstime65s = kTimerStopped;
            }
            if (tOn(ato.dvstime85s, now, kDvsAlarmAfter) && ato.dvsmode == kDvsChime) {
                ato.dvsmode = kDvsAlarm;
                ato.dvstime85s = kTimerStopped;
            }
            FlashDvsLamp(now);
            break;
        case kDvsAlarm:
            ato.dvslighton = kTimerIdle;
            ato.dvslightoff = kTimerIdle;
            SetPanel(kPanelDvsLamp, 1);
            SetSound(kSoundDvs, kSoundLoop);
            break;
        default:
            break;
    }
}

void Indicators() noexcept {
    SetPanel(kPanelDvsStage, ato.dvsmode);
    SetPanel(kPanelAtoRun, ato.atorun);
    SetPanel(kPanelDoorsClosed, Lit(ato.doorclose));
    // Starting a run breaks the start conditions at once, so the second test keeps the lamp lit
    // until departing ends.
    SetPanel(kPanelAtoReady,
             Lit(StartConditionsHold() || (ato.atorun == kRunDeparting && ato.stationmode)));
    SetPanel(kPanelAtoSelected, Lit(ato.atomode));
}

}  // namespace

// Stop detection must precede availability, or a run ending in this frame would still be judged as
// running. The indicators come last to show the frame's final values.
void StatusSteps(double stopdis, int32_t trainmode, bool ebpb) noexcept {
    const int32_t now = frame.gState.time;
    StandbyHold();
    StopDetection(stopdis);
    Availability(trainmode, ebpb);
    HoldingBrakesAndAtoLamp(ebpb, now);
    VigilanceCycle(now);
    Indicators();
}

}  // namespace cabsignal
