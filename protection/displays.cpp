// The closing stage of the protection's frame: protection state becomes lamps, digits, pointers
// and sounds; the ATO runs once; the emergency push-button and the lamp sequence's power limit
// have the last word on the handles. The mode is not changed here.
#include <array>
#include <cmath>

#include "protection/layout.h"
#include "protection/steps.h"

namespace cabsignal {

namespace {

// Blank codes of the target-speed digits.
constexpr int32_t kDigitsBlankRestricted = 10;
constexpr int32_t kDigitsBlank = 11;
constexpr int32_t kDigitsBlankTrip = 12;

constexpr double kPointerFullScale = 140.0;
constexpr int32_t kPointerOffset = 5;
constexpr double kDigitsShownMargin = 5.0;  // at permitted speed + 5 the target is shown

constexpr double kBarRange = 1200.0;  // m over the 32 segments of the bar
constexpr double kBarSegments = 32.0;
constexpr int32_t kBarHalf = 16;
constexpr int32_t kBarHighOffset = 15;

constexpr int32_t kModeShownHeadway = 12;
constexpr int32_t kModeShownLineTrip = 6;

constexpr int32_t kPushButtonLitPeriod = 400;
constexpr int32_t kPushButtonDarkPeriod = 133;
constexpr int32_t kApproachPhase = 500;
constexpr int32_t kPressureConstant = 10;
constexpr int32_t kSequencePowerCap = 3;
constexpr double kDockingReach = 2.0;

double Location() noexcept { return frame.gState.location; }
double Speed() noexcept { return frame.gState.speed; }


void ModeIndication() noexcept {
    const int32_t mode = prot.trainmode;
    int32_t shown = MajorMode(mode);
    if ((prot.sig == 1 || prot.headway) && MajorMode(mode) == 6)
        shown = kModeShownHeadway;
    else if (mode == kModeTripLineSpeed || mode == kModeTripLineCurve)
        shown = kModeShownLineTrip;
    SetPanel(kPanelMode, shown);
}

void DirectionAndDoorIndication() noexcept {
    int32_t shown = 0;
    for (const DoorWindow& w : kDoorWindows)
        if (Location() > w.above && Location() < w.below)
            shown = prot.doorstate ? kDoorsClosedShown : kDoorsOpenShown;
    if (MajorMode(prot.trainmode) == 6 && prot.sig > 5 && prot.direction != 0) shown = prot.direction;
    SetPanel(kPanelDirection, shown);
}

void PermittedSpeedPointer() noexcept {
    int32_t shown = 0;
    switch (prot.trainmode) {
    case kModeBrakeTest:
    case kModeRestricted:
    case kModeTripOverspeed:
    case kModeTripRestricted:
    case kModeTripLineSpeed:
    case kModeTripLineCurve:
    case kModeReadyHold:
    case kModeStandby:
    case kModeTripTestMove:
    case kModeTripRollback:
        break;
    case kModeLampTest:
        shown = static_cast<int32_t>(kPointerFullScale);
        break;
    default:
        shown = TruncToInt(std::fabs(kPointerFullScale - prot.permitspd)) - kPointerOffset;
        break;
    }
    SetPanel(kPanelPermitPointer, shown);
}

void SetTargetDigits(int32_t hundreds, int32_t tens, int32_t units) noexcept {
    SetPanel(kPanelTargetHundreds, hundreds);
    SetPanel(kPanelTargetTens, tens);
    SetPanel(kPanelTargetUnits, units);
}

// The target is shown where it tells the driver something: in the tests and trips that have
// one, on a braking curve, when close to the limit, and in follow mode until the curve caps.
bool TargetShown() noexcept {
    switch (prot.trainmode) {
    case kModeLampTest:
    case kModeCabLineCurve:
    case kModeCabAuthority:
    case kModeTripOverspeed:
    case kModeTripLineSpeed:
    case kModeTripLineCurve:
        return true;
    default:
        break;
    }
    if (Speed() >= prot.permitspd + kDigitsShownMargin) return true;
    return MajorMode(prot.trainmode) == 8 &&
           (Location() < prot.followlocation - prot.followdiscal ||
            static_cast<double>(prot.followcurvespd) < prot.followspd);
}

// Unlike the other digit displays these keep the sign of a negative target.
void TargetSpeedDigits() noexcept {
    const int32_t mode = prot.trainmode;
    if (mode == kModeRestricted || mode == kModeTripRestricted || mode == kModeReadyHold ||
        mode == kModeStandby) {
        SetTargetDigits(kDigitsBlankRestricted, kDigitsBlankRestricted, kDigitsBlankRestricted);
    } else if (TargetShown()) {
        const double v = prot.targetspd;
        SetTargetDigits(TruncToInt(v / 100.0), TruncToInt(v / 10.0 - 10.0 * TruncDouble(v / 100.0)),
                        TruncToInt(v - 10.0 * TruncDouble(v / 10.0)));
    } else if (mode == kModeTripTestMove || mode == kModeTripRollback) {
        SetTargetDigits(kDigitsBlankTrip, kDigitsBlankTrip, kDigitsBlankTrip);
    } else {
        SetTargetDigits(kDigitsBlank, kDigitsBlank, kDigitsBlank);
    }
}

// Panel 16 carries segments 1 to 16, panel 15 the segments beyond.
void TargetDistanceBar() noexcept {
    int32_t high = 0;
    int32_t low = 0;
    if (prot.targetdis > 0.0) {
        const double x = prot.targetdis / kBarRange * kBarSegments;
        const int32_t n = TruncToInt(x);
        const int32_t beyond = n - kBarHighOffset;
        high = beyond <= 0 ? 0 : (beyond > kBarHalf ? kBarHalf : beyond);
        low = x + 1.0 > static_cast<double>(kBarHalf) ? kBarHalf : n + 1;
    }
    SetPanel(kPanelDistanceBarHigh, high);
    SetPanel(kPanelDistanceBarLow, low);
}

void StatusLamps() noexcept {
    const bool test = prot.trainmode == kModeLampTest;
    SetPanel(kPanelTestLamp1, Lit(test));
    SetPanel(kPanelTestLamp2, Lit(test));
    SetPanel(kPanelBrakeLamp, Lit(test || prot.brakelight));
    SetPanel(kPanelRestrictedRequest, Lit(test || prot.oversignal));
    SetPanel(kPanelTestLamp3, Lit(test));
    SetPanel(kPanelExtensionArmed, Lit(test || prot.irmode));
}

void FollowDistanceDigits() noexcept {
    SetPanel(kPanelFollowHundreds, DecimalDigit(prot.followdis, 100.0, 1000.0));
    SetPanel(kPanelFollowTens, DecimalDigit(prot.followdis, 10.0, 100.0));
    SetPanel(kPanelFollowUnits, DecimalDigit(prot.followdis, 1.0, 10.0));
}

// Digits 5, 4 and 3 of the brake-cylinder pressure. For a float below 2^31 in magnitude the
// integer digits of trunc(|p|) are exactly what the floating-point digit rule gives: a float is
// either a multiple of the power of ten or further from one than any rounding of the quotient.
struct PressureDigits {
    int32_t d5, d4, d3;
};
PressureDigits PressureDigitsOf(float pressure) noexcept {
    const double x = pressure;
    if (x > -2147483648.0 && x < 2147483648.0) {
        const int64_t t = static_cast<int64_t>(x);
        const auto thousands = static_cast<uint32_t>(t < 0 ? -t : t) / 1000;
        const uint32_t tenThousands = thousands / 10;
        const uint32_t hundredThousands = tenThousands / 10;
        return {static_cast<int32_t>(hundredThousands % 10), static_cast<int32_t>(tenThousands % 10),
                static_cast<int32_t>(thousands % 10)};
    }
    return {DecimalDigit(x, 100000.0, 1000000.0), DecimalDigit(x, 10000.0, 100000.0),
            DecimalDigit(x, 1000.0, 10000.0)};
}

int32_t Abs(int32_t v) noexcept { return v < 0 ? -v : v; }

void DigitAndStateEchoes(const PressureDigits& pressure) noexcept {
    const int32_t mode = prot.trainmode;
    SetPanel(kPanelPressureEcho, pressure.d3);
    SetPanel(kPanelModeHundreds, Abs(mode / 100 - 10 * (mode / 1000)));
    SetPanel(kPanelModeTens, Abs(mode / 10 - 10 * (mode / 100)));
    SetPanel(kPanelBrakeApplyEcho, Lit(prot.brakeapply));
}

// The handle echoes show the protection's commands, before the ATO has had its say.
void AspectAndHandleEchoes() noexcept {
    SetPanel(kPanelSignal, prot.sig);
    SetPanel(kPanelSignalCopy1, prot.sig);
    SetPanel(kPanelSignalCopy2, prot.sig);
    SetPanel(kPanelSignalCopy3, prot.sig);
    SetPanel(kPanelSignalCopy4, prot.sig);
    SetPanel(kPanelPowerEcho, frame.gHandles.power);
    SetPanel(kPanelBrakeEcho, frame.gHandles.brake);
}

void RunAutomaticTrainOperation() noexcept {
    AutomaticTrainOperation(NarrowToFloat(prot.permitspd), prot.targetdis, prot.trainmode,
                            prot.targetspd, prot.ebpb);
}

// Latched, the push-button holds brake 9 over everything, the ATO included. Its lamp lights in
// the first latched frame, then stays lit 400 ms and dark 133 ms in turn.
void EmergencyPushButton() noexcept {
    if (!prot.ebpb) {
        prot.ebpbion = kTimerIdle;
        prot.ebpbioff = kTimerIdle;
        SetPanel(kPanelPushButtonLatched, 0);
        SetPanel(kPanelPushButtonLamp, 0);
        return;
    }
    const int32_t now = frame.gState.time;
    frame.gHandles.brake = kBrakeEmergency;
    SetPanel(kPanelPushButtonLatched, 1);
    const bool darkOver = tOn(prot.ebpbion, now, kPushButtonDarkPeriod);
    if (darkOver && Panel(kPanelPushButtonLamp) == 0) {
        prot.ebpbioff = now;
        SetPanel(kPanelPushButtonLamp, 1);
    }
    const bool litOver = tOn(prot.ebpbioff, now, kPushButtonLitPeriod);
    if (litOver && Panel(kPanelPushButtonLamp) == 1) {
        prot.ebpbion = now;
        SetPanel(kPanelPushButtonLamp, 0);
    }
}

void BrakeCylinderPressure(const PressureDigits& pressure) noexcept {
    SetPanel(kPanelPressureConstant, kPressureConstant);
    SetPanel(kPanelPressureDigit5, pressure.d5);
    SetPanel(kPanelPressureDigit4, pressure.d4);
    SetPanel(kPanelPressureDigit3, pressure.d3);
}

// The lamp sequence after a type-6 beacon, by distance travelled since it. A row holds up to
// and including its upper bound; the first two rows also limit traction to notch 3.
struct SequenceRow {
    double upTo;
    int32_t lamp1;
    int32_t lamp2;
    int32_t lamp3;  // kUnchanged leaves panel 64 as it is
    bool powerCap;
};
constexpr int32_t kUnchanged = -1;
constexpr double kSequenceStart = 27.0;
constexpr std::array<SequenceRow, 11> kSequence{{
    {77.0, 0, 1, 0, true},
    {102.0, 1, 0, 1, true},
    {127.0, 1, 1, kUnchanged, false},
    {152.0, 0, 1, kUnchanged, false},
    {177.0, 1, 0, kUnchanged, false},
    {202.0, 1, 1, kUnchanged, false},
    {227.0, 0, 1, kUnchanged, false},
    {252.0, 1, 0, kUnchanged, false},
    {277.0, 1, 1, kUnchanged, false},
    {302.0, 0, 1, kUnchanged, false},
    {352.0, 1, 0, kUnchanged, false},
}};

// While the ATO drives its traction is capped; the driver's only when more than the cap is
// asked for. A train standing or rolling back keeps its command.
void CapSequencePower() noexcept {
    if ((!CheckATO() || frame.power > kSequencePowerCap) && frame.gHandles.power > kSequencePowerCap &&
        frame.gState.speed > 0.0f)
        frame.gHandles.power = kSequencePowerCap;
}

void LampSequence() noexcept {
    if (!prot.nzmode) {
        SetPanel(kPanelSequenceLamp1, 0);
        SetPanel(kPanelSequenceLamp2, 0);
        SetPanel(kPanelSequenceLamp3, 1);
        return;
    }
    const double d = Location() - static_cast<double>(prot.nzlocation);
    if (d > kSequence.back().upTo) {
        prot.nzmode = false;
        return;
    }
    if (d < kSequenceStart) return;
    for (const SequenceRow& row : kSequence) {
        if (d <= row.upTo) {
            SetPanel(kPanelSequenceLamp1, row.lamp1);
            SetPanel(kPanelSequenceLamp2, row.lamp2);
            if (row.lamp3 != kUnchanged) SetPanel(kPanelSequenceLamp3, row.lamp3);
            if (row.powerCap) CapSequencePower();
            return;
        }
    }
}

void ConstantOne() noexcept { SetPanel(kPanelConstantOne, 1); }

// Lit at once, then 500 ms lit and 500 ms dark with a beep at each lit phase, until 10250 ms
// after the beacon or until the train is slower than 10 km/h.
void ApproachIndication() noexcept {
    const int32_t now = frame.gState.time;
    if (prot.approaching) {
        const bool darkOver = tOn(prot.approachingon, now, kApproachPhase);
        if (darkOver && Panel(kPanelApproachLamp) == 0) {
            prot.approachingoff = now;
            SetPanel(kPanelApproachLamp, 1);
            SetSound(kSoundApproach, kSoundPlayOnce);
        }
        const bool litOver = tOn(prot.approachingoff, now, kApproachPhase);
        if (litOver && Panel(kPanelApproachLamp) == 1) {
            prot.approachingon = now;
            SetPanel(kPanelApproachLamp, 0);
        }
    } else {
        prot.approachingoff = kTimerIdle;
        prot.approachingon = kTimerIdle;
        SetPanel(kPanelApproachLamp, 0);
        SetSound(kSoundApproach, kSoundStop);
    }
    if ((prot.approaching && tOn(prot.approachingtime, now, kApproachDuration)) ||
        frame.gState.speed < kApproachEndSpeed) {
        prot.approaching = false;
        prot.approachingtime = kTimerIdle;
    }
}

// On the handles as they finally leave the frame. The brake clicks only while the cylinder is
// empty, that is on the first application from release.
void BrakeAndRelayClicks() noexcept {
    if (frame.gState.brakeCylinderPressure == 0.0f) {
        if (frame.gHandles.brake > 0 && prot.brakeapply) {
            prot.brakeapply = false;
            SetSound(kSoundBrakeClick, kSoundPlayOnce);
        } else if (frame.gHandles.brake == 0 && !prot.brakeapply) {
            prot.brakeapply = true;
        }
    }
    if (frame.gHandles.power > 0 && prot.powerrelay) {
        prot.powerrelay = false;
        SetSound(kSoundRelayPickUp, kSoundPlayOnce);
    } else if (frame.gHandles.power == 0 && !prot.powerrelay) {
        prot.powerrelay = true;
        SetSound(kSoundRelayDrop, kSoundPlayOnce);
    }
}

void DockingLamps() noexcept {
    const bool docked = Location() - prot.dockedlocation < kDockingReach;
    SetPanel(kPanelDockingLeft, Lit(docked && !prot.dockeddirection));
    SetPanel(kPanelDockingRight, Lit(docked && prot.dockeddirection));
}

}  // namespace

void CabDisplays() noexcept {
    const PressureDigits pressure = PressureDigitsOf(frame.gState.brakeCylinderPressure);
    ModeIndication();
    DirectionAndDoorIndication();
    PermittedSpeedPointer();
    TargetSpeedDigits();
    TargetDistanceBar();
    StatusLamps();
    FollowDistanceDigits();
    DigitAndStateEchoes(pressure);
    AspectAndHandleEchoes();
    RunAutomaticTrainOperation();
    EmergencyPushButton();
    BrakeCylinderPressure(pressure);
    LampSequence();
    ConstantOne();
    ApproachIndication();
    BrakeAndRelayClicks();
    DockingLamps();
}

}  // namespace cabsignal
