// Start-up self-test (brake test, then indicator test) and the ready sequence. Both run every
// frame from SetTargetSpeed and call their timers on every frame, whether or not the result is
// used: a timer that is polled while idle keeps advancing, and that is part of the behaviour.
#include "plugin/atsplugin.h"
#include "protection/protection.h"
#include "protection/steps.h"

namespace cabsignal {

namespace {
constexpr int32_t kKeysHeldPeriod = 5000;   // both keys held this long select the brake test
constexpr int32_t kBrakePhasePeriod = 5000; // each of the two brake-test phases
constexpr int32_t kLampTestPeriod = 10000;
constexpr int32_t kReadyHoldPeriod = 5000;  // key 6 held alone this long reaches mode 150
constexpr int32_t kStandbyPeriod = 7000;    // after key 6 is released, until standby

constexpr int32_t kBrakeTestSecondPhase = 3;
constexpr double kLampTestTargetSpeed = 888.0;
constexpr double kLampTestTargetDistance = 1237.5;  // fills the whole distance bar

}  // namespace

void SelfTestStep() noexcept {
    const int32_t now = frame.gState.time;

    if (prot.cpskey3 && prot.cpskey4 && prot.testmode == 0) {
        prot.testmodetime = now;
        prot.testmode = 1;
    }
    if (tOn(prot.testmodetime, now, kKeysHeldPeriod) && prot.testmode == 1) prot.testmode = 2;

    // Letting go of either key ends the hold; how long it lasted picks the test. The current
    // mode is deliberately not consulted.
    if (!prot.cpskey3 || !prot.cpskey4) {
        prot.testmodetime = kTimerIdle;
        if (prot.testmode == 1) {
            prot.trainmode = kModeLampTest;
            Chime();
            prot.cpstestmode3 = now;
            prot.testmode = 0;
        } else if (prot.testmode == 2) {
            prot.trainmode = kModeBrakeTest;
            Chime();
            prot.cpstestmode1 = now;
            prot.testmode = 3;
        }
    }

    if (prot.trainmode == kModeBrakeTest) {
        if (prot.testmode == 3) frame.gHandles.brake = kBrakeEmergency;
        if (tOn(prot.cpstestmode1, now, kBrakePhasePeriod) && prot.testmode == 3) {
            frame.gHandles.brake = kBrakeTestSecondPhase;
            prot.cpstestmode1 = kTimerIdle;
            prot.testmode = 4;
            prot.cpstestmode2 = now;
        }
        // In the second phase nothing here rewrites the brake: the 3 written on entry stands
        // for the frames that follow unless a later step of the frame overrides it.
        if (tOn(prot.cpstestmode2, now, kBrakePhasePeriod) && prot.testmode == 4) {
            frame.gHandles.brake = kBrakeEmergency;
            prot.testmode = 0;
            Chime();
            prot.trainmode = kModeLampTest;
            prot.cpstestmode2 = kTimerIdle;
            prot.cpstestmode3 = now;
        }
    }

    if (prot.trainmode == kModeLampTest) {
        prot.targetspd = kLampTestTargetSpeed;
        prot.targetdis = kLampTestTargetDistance;
        frame.gHandles.brake = kBrakeEmergency;
        if (tOn(prot.cpstestmode3, now, kLampTestPeriod)) {
            prot.cpstestmode3 = kTimerIdle;
            Chime();
            prot.trainmode = kModeRestricted;
        }
    }
}

void ReadyStep() noexcept {
    const int32_t now = frame.gState.time;

    if (prot.cpskey4 && prot.readygo == 0) {
        prot.key4 = now;
        prot.readygo = 1;
    }
    if (tOn(prot.key4, now, kReadyHoldPeriod) && prot.readygo == 1) {
        prot.trainmode = kModeReadyHold;
        prot.readygo = 2;
    }
    // Key 5 cancels the sequence at any point, so with both keys held it never starts.
    if (prot.cpskey3 || (!prot.cpskey4 && prot.readygo == 1)) {
        prot.key4 = kTimerIdle;
        prot.readygo = 0;
    }
    if (!prot.cpskey4 && prot.readygo == 2) {
        Chime();
        prot.trainmode = kModeRestricted;
        prot.key4 = kTimerIdle;
        prot.readygotime = now;
        prot.readygo = 3;
    }
    // The timer keeps its period after the first tick, so an aspect of 0 at the tick postpones
    // standby to the next multiple of the period, not to the next frame.
    if (tOn(prot.readygotime, now, kStandbyPeriod) && prot.readygo == 3 && prot.sig > 0) {
        Chime();
        prot.trainmode = kModeStandby;
        prot.readygotime = kTimerIdle;
        prot.readygo = 0;
    }
}

}  // namespace cabsignal
