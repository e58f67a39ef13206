// Enforcement of the permitted speed and of standstill: the overspeed warning and trip, the
// braking of every intervention with its lamp, and the supervision of movement during the
// start-up test and of rolling back behind the last standstill point.
#include "protection/steps.h"

namespace cabsignal {

namespace {

constexpr double kWarningMargin = 5.0;
constexpr double kTripMargin = 10.0;
constexpr int32_t kBrakeLampPhase = 500;
// While standing still the train may creep this fast and this far without counting as moving.
constexpr float kCreepSpeed = 1.0f;
constexpr double kCreepDistance = 4.0;
constexpr int32_t kReverserBackwards = -1;

int32_t TripModeFor(int32_t mode) noexcept {
    switch (mode) {
    case kModeRestricted:
    case kModeReadyHold:
    case kModeStandby:
        return kModeTripRestricted;
    case kModeCabLineSpeed:
        return kModeTripLineSpeed;
    case kModeCabLineCurve:
        return kModeTripLineCurve;
    default:
        return kModeTripOverspeed;
    }
}

bool Creeping(float speed) noexcept { return -kCreepSpeed <= speed && speed <= kCreepSpeed; }

void BrakeAndWarn() noexcept {
    SetSound(kSoundOverspeed, kSoundLoop);
    frame.gHandles.brake = kBrakeEmergency;
    BrakeLampFlashing();
}

}  // namespace

// Follow mode 81 is supervised by its own curve alone, and a trip is not re-tripped.
void OverspeedSupervision() noexcept {
    if (prot.trainmode == kModeFollow40 || MajorMode(prot.trainmode) == 10) return;
    const double speed = frame.gState.speed;
    if (speed >= prot.permitspd + kWarningMargin) SetSound(kSoundOverspeed, kSoundLoop);
    if (speed < prot.permitspd + kWarningMargin && Sound(kSoundOverspeed) == kSoundLoop)
        SetSound(kSoundOverspeed, kSoundStop);
    if (speed >= prot.permitspd + kTripMargin) prot.trainmode = TripModeFor(prot.trainmode);
}

// The driver's handles are not passed through in a trip, so the power command keeps its last
// value while the brake is held at 9.
void InterventionBraking() noexcept {
    if (MajorMode(prot.trainmode) != 10) return;
    BrakeAndWarn();
    if (prot.trainmode == kModeTripLineSpeed) prot.targetspd = prot.maxlinespd;
    if (prot.trainmode == kModeTripLineCurve) prot.targetspd = prot.linespd;
}

// Steady while the train moves forward; at standstill or backwards 500 ms on, 500 ms off. The
// lamp's state decides which phase timer may act, so catching-up firings of the other are lost.
void BrakeLampFlashing() noexcept {
    if (frame.gState.speed > 0.0f) {
        prot.brakelight = true;
        return;
    }
    const int32_t now = frame.gState.time;
    const bool darkPhaseOver = tOn(prot.brakelighton, now, kBrakeLampPhase);
    if (darkPhaseOver && !prot.brakelight) {
        prot.brakelightoff = now;
        prot.brakelight = true;
    }
    const bool litPhaseOver = tOn(prot.brakelightoff, now, kBrakeLampPhase);
    if (litPhaseOver && prot.brakelight) {
        prot.brakelighton = now;
        prot.brakelight = false;
    }
}

// The rollback check runs in every mode after the test check, so a train rolling back during
// a test ends in 180 and an intervention can turn into 180.
void StandstillSupervision() noexcept {
    const float speed = frame.gState.speed;
    const double location = frame.gState.location;
    if (speed == 0.0f) prot.stoplocation = location;

    if (prot.trainmode == kModeBrakeTest || prot.trainmode == kModeLampTest) {
        const bool held = Creeping(speed) && prot.stoplocation - kCreepDistance <= location &&
                          location <= prot.stoplocation + kCreepDistance;
        if (!held) prot.trainmode = kModeTripTestMove;
    }
    if (frame.gHandles.reverser != kReverserBackwards && location < prot.stoplocation) {
        const bool held = Creeping(speed) && location >= prot.stoplocation - kCreepDistance;
        if (!held) prot.trainmode = kModeTripRollback;
    }
}

void StandstillTripBraking() noexcept {
    if (prot.trainmode == kModeTripTestMove || prot.trainmode == kModeTripRollback) BrakeAndWarn();
}

}  // namespace cabsignal
