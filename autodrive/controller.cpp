// The ATO driving law: the control speed and the notch chosen against it.
#include <cmath>

#include "autodrive/internal.h"
#include "plugin/atsplugin.h"
#include "protection/protection.h"

namespace cabsignal {

namespace {

// The limit the controller drives to lies this far above the permitted speed; with coasting
// starting at the limit and brakes only 0.4 km/h above it, the train stays clear of the
// protection's 5 km/h warning margin.
constexpr float kLimitMargin = 2.0f;
// In the authority mode, a stop further away than this leaves the authority end to govern.
constexpr double kDistantStop = 300.0;
// Margin kept before the end of the movement authority (m).
constexpr double kAuthorityMargin = 10.0;
// Twice the stopping deceleration of 0.55 m/s^2: v = 3.6 * sqrt(1.1 * d).
constexpr double kCurveFactor = 1.1;
constexpr double kMsToKmh = 3.6;
// Power is applied only once the brake cylinders have vented below this.
constexpr float kPowerInterlockPressure = 75000.0f;
// Departing ends above this speed.
constexpr double kDepartedSpeed = 1.0;
// A deficit above this gives full power; a deficit of at least this ends coasting.
constexpr double kPowerDeficit = 1.0;
// The hold at the authority end: a train this slow, with the curve speed below kHoldCurveSpeed.
constexpr double kRestSpeed = 0.1;
constexpr double kHoldCurveSpeed = 1.0;
// Brake bands of the excess over the control speed, km/h; each includes its upper bound.
constexpr double kCoastBand = 0.4;
constexpr float kLightBrakeBand = 0.5f;
constexpr double kBrake4Band = 0.7;
constexpr double kBrake5Band = 0.8;
constexpr double kBrake6Band = 0.9;

constexpr int32_t kPowerLow = 2;
constexpr int32_t kPowerHigh = 4;
constexpr int32_t kBrakeHold = 1;
constexpr int32_t kBrakeAuthorityHold = 5;


void WritePower(int32_t notch) noexcept { frame.gHandles.power = notch; }
void WriteBrake(int32_t notch) noexcept { frame.gHandles.brake = notch; }

bool BrakesVented() noexcept { return frame.gState.brakeCylinderPressure < kPowerInterlockPressure; }

float CurveSpeed(double distance) noexcept {
    return NarrowToFloat(kMsToKmh * std::sqrt(kCurveFactor * distance));
}

// Speed below the control speed: depart, power or coast.
void Accelerate(float control, float speed) noexcept {
    const double deficit = static_cast<double>(control) - static_cast<double>(speed);
    // A train held at the authority end departs as from a station once control rises again.
    if (ato.atorun == kRunHeld) ato.atorun = kRunDeparting;
    switch (ato.atorun) {
        case kRunDeparting:
            WriteBrake(0);
            if (BrakesVented()) WritePower(kPowerLow);
            if (speed > kDepartedSpeed) ato.atorun = kRunPowering;
            break;
        case kRunPowering:
            WriteBrake(0);
            if (BrakesVented()) WritePower(deficit > kPowerDeficit ? kPowerHigh : kPowerLow);
            break;
        case kRunCoasting:
            WritePower(0);
            WriteBrake(0);
            if (deficit >= kPowerDeficit) ato.atorun = kRunPowering;
            break;
        default:
            break;
    }
    ato.holdbrake = false;
}

// Speed at or above the control speed: coast, hold lightly, or brake by the size of the excess.
// A NaN excess lies in no band and leaves the protection's notches standing.
void Brake(const ControlSpeeds& c, float speed, int32_t trainmode) noexcept {
    const double excessspd = static_cast<double>(speed) - static_cast<double>(c.atocontrolspd);
    if (excessspd <= kCoastBand) {
        WritePower(0);
        if (ato.holdbrake && excessspd > 0.0) {
            WriteBrake(kBrakeHold);
        } else {
            WriteBrake(0);
            ato.holdbrake = false;
            ato.atorun = kRunCoasting;
        }
        return;
    }
    int32_t notch;
    if (excessspd > kCoastBand && excessspd <= kLightBrakeBand) {
        notch = 4;
        // On line speed the lightest application latches a holding brake, so the train does
        // not saw between coasting and brake 4 just above the limit.
        ato.holdbrake = trainmode == kModeCabLineSpeed && c.stopcurvespd > c.atolimitspd;
    } else if (excessspd > kLightBrakeBand && excessspd <= kBrake4Band) {
        notch = 4;
    } else if (excessspd > kBrake4Band && excessspd <= kBrake5Band) {
        notch = 5;
    } else if (excessspd > kBrake5Band && excessspd <= kBrake6Band) {
        notch = 6;
    } else if (excessspd > kBrake6Band) {
        notch = 7;
    } else {
        return;
    }
    WritePower(0);
    WriteBrake(notch);
}

bool HeldAtAuthorityEnd(const ControlSpeeds& c, float speed, int32_t trainmode) noexcept {
    return trainmode == kModeCabAuthority && c.stopdis > kDistantStop &&
           static_cast<double>(speed) < kRestSpeed && static_cast<double>(c.stopcurvespd) < kHoldCurveSpeed;
}

}  // namespace

ControlSpeeds FormControlSpeeds(float permitspd, double targetdis, int32_t trainmode) noexcept {
    ControlSpeeds c{};
    c.atolimitspd = permitspd + kLimitMargin;
    c.stopdis = static_cast<double>(ato.thisstop) - frame.gState.location - kAtoStopOffset;
    if (c.stopdis < 0.0) {
        c.stopcurvespd = 0.0f;
    } else if (trainmode == kModeCabAuthority && c.stopdis > kDistantStop) {
        // The station is far; the authority end, kept at a margin, is what the train must not pass.
        const double d = targetdis - kAuthorityMargin;
        c.stopcurvespd = d < 0.0 ? 0.0f : CurveSpeed(d);
    } else {
        c.stopcurvespd = CurveSpeed(c.stopdis);
    }
    c.atocontrolspd = c.atolimitspd > c.stopcurvespd ? c.stopcurvespd : c.atolimitspd;
    return c;
}

void DrivingStep(const ControlSpeeds& c, int32_t trainmode) noexcept {
    const float speed = frame.gState.speed;
    if (c.atocontrolspd > speed) {
        Accelerate(c.atocontrolspd, speed);
        return;
    }
    if (HeldAtAuthorityEnd(c, speed, trainmode)) {
        WriteBrake(kBrakeAuthorityHold);
        ato.atorun = kRunHeld;
        return;
    }
    Brake(c, speed, trainmode);
}

void AutomaticTrainOperation(float permitspd, double targetdis, int32_t trainmode, double /*targetspd*/,
                             bool ebpb) noexcept {
    const ControlSpeeds c = FormControlSpeeds(permitspd, targetdis, trainmode);
    // atostate is still the availability the previous frame's status steps found.
    const bool driving = ato.atomode && MajorMode(trainmode) != MajorMode(kModeTripOverspeed) && ato.atostate == kAtoAvailable && ato.atorun != kRunStopped &&
                         ato.atorun != kRunInterrupted;
    if (driving) DrivingStep(c, trainmode);
    StatusSteps(c.stopdis, trainmode, ebpb);
}

}  // namespace cabsignal
