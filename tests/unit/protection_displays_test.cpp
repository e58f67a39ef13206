// What the cab shows at the end of each frame: mode, pointer, target digits and distance bar,
// lamps, echoes, the push-button, pressure digits, lamp sequence, approach blinker, relay and
// brake clicks and the docking lamps; and which handle command wins the frame.
#include <cfloat>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "protection/steps.h"
#include "tests/unit/protection_frame_fixture.h"

namespace cabsignal::test {
namespace {

// --- Target-distance bar -----------------------------------------------------------------------

struct BarCase {
    // Positive distances give floor(targetdis / 37.5) + 1 segments, capped at 32. The low half
    // fills to 16 before the high half starts.
    double targetdis;
    int32_t high, low;
};
// GoogleTest prints a parameter through this operator when a case fails; without it the report
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const BarCase& c) { return os << c.targetdis << " m"; }

// ProtectionCab brings the simulated cab and WithParamInterface only adds GetParam(), so the same
// fixture serves both the TEST_F and the TEST_P cases.
class DistanceBar : public ProtectionCab, public ::testing::WithParamInterface<BarCase> {};

// Restricted driving assigns no target distance, so the bar shows the one it holds.
TEST_P(DistanceBar, ThirtyTwoSegmentsOverTwelveHundredMetres) {
    const BarCase& c = GetParam();
    prot.trainmode = kModeRestricted;
    prot.targetdis = c.targetdis;
    Step();
    EXPECT_EQ(P(kPanelDistanceBarHigh), c.high);
    EXPECT_EQ(P(kPanelDistanceBarLow), c.low);
}

// 10 m is 0.27 of a segment and already lights one. 562.5 m is 15 whole segments, so 16 are lit
// and the low half is full. 600 m makes 17, which is 1 high and 16 low. 1200 m would make 33 and
// is held at 32, as is 1e12. Zero, negative and NaN distances leave the bar dark.
INSTANTIATE_TEST_SUITE_P(
    Distances, DistanceBar,
    ::testing::Values(BarCase{0.0, 0, 0}, BarCase{-5.0, 0, 0}, BarCase{10.0, 0, 1}, BarCase{37.5, 0, 2},
                      BarCase{562.5, 0, 16}, BarCase{600.0, 1, 16}, BarCase{1200.0, 16, 16},
                      BarCase{1237.5, 16, 16}, BarCase{1e12, 16, 16},
                      BarCase{std::numeric_limits<double>::quiet_NaN(), 0, 0}));

// --- The indicator test, started by the driver -------------------------------------------------

TEST_F(ProtectionCab, IndicatorTestLightsEverything) {
    // Both keys are down together for one frame of 100 before they are released; the mode is
    // checked one frame after the release.
    Press(kKeyTestA);
    Press(kKeyTestB);
    Step(100);
    Release(kKeyTestA);
    Release(kKeyTestB);
    Step(100);
    ASSERT_EQ(prot.trainmode, kModeLampTest);
    EXPECT_EQ(P(kPanelTargetHundreds), 8);
    EXPECT_EQ(P(kPanelTargetTens), 8);
    EXPECT_EQ(P(kPanelTargetUnits), 8);
    // 140 lies above the 135 that a permitted speed of 0 gives in PermittedPointer, so the value
    // here comes from the lamp test and not from the permitted speed.
    EXPECT_EQ(P(kPanelPermitPointer), 140);
    EXPECT_EQ(P(kPanelDistanceBarHigh), 16);
    EXPECT_EQ(P(kPanelDistanceBarLow), 16);
    for (int ch : {kPanelTestLamp1, kPanelTestLamp2, kPanelBrakeLamp, kPanelRestrictedRequest, kPanelTestLamp3,
                   kPanelExtensionArmed})
        EXPECT_EQ(P(ch), 1) << "panel " << ch;
    EXPECT_EQ(P(kPanelMode), 4);
    EXPECT_EQ(out.brake, 9);

    // The test has to end by itself: no key is touched, and after 10000 more the mode is
    // restricted driving and the same six lamps are dark again.
    Step(10000);
    ASSERT_EQ(prot.trainmode, kModeRestricted);
    for (int ch : {kPanelTestLamp1, kPanelTestLamp2, kPanelBrakeLamp, kPanelRestrictedRequest, kPanelTestLamp3,
                   kPanelExtensionArmed})
        EXPECT_EQ(P(ch), 0) << "panel " << ch;
}

TEST_F(ProtectionCab, StatusLampsFollowTheirFlags) {
    prot.brakelight = true;
    Step();
    EXPECT_EQ(P(kPanelBrakeLamp), 1);
    Tap(kKeyRestricted);
    Step();
    EXPECT_EQ(P(kPanelRestrictedRequest), 1);
    prot.followlocation = 1100.0;  // arms the extension
    Step();
    EXPECT_EQ(P(kPanelExtensionArmed), 1);
    // These three lamps lit in the indicator test above; here they must stay dark although the
    // other lamps beside them are on.
    EXPECT_EQ(P(kPanelTestLamp1) + P(kPanelTestLamp2) + P(kPanelTestLamp3), 0);
}

// --- Target-speed digits -----------------------------------------------------------------------

struct DigitsCase {
    const char* name;
    int32_t mode;
    double targetspd;
    double permitspd;
    float speed;
    // Values 0 to 9 are digits. 10, 11 and 12 are codes that fill all three places when no target
    // is shown, and which one appears depends on the mode.
    int32_t hundreds, tens, units;
};
std::ostream& operator<<(std::ostream& os, const DigitsCase& c) { return os << c.name; }

class TargetDigits : public ProtectionCab, public ::testing::WithParamInterface<DigitsCase> {};

TEST_P(TargetDigits, ShownOrBlanked) {
    const DigitsCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.targetspd = c.targetspd;
    prot.permitspd = c.permitspd;
    // Location and speed are given to the frame that evaluates the values set above, so mode,
    // target and permitted speed have to be in place first.
    PassAt(1001.0, c.speed);
    // Guards the expectations below: if the frame had moved to another mode, the digits would be
    // those of that mode.
    ASSERT_EQ(prot.trainmode, c.mode);
    EXPECT_EQ(P(kPanelTargetHundreds), c.hundreds);
    EXPECT_EQ(P(kPanelTargetTens), c.tens);
    EXPECT_EQ(P(kPanelTargetUnits), c.units);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetDigits,
    ::testing::Values(
        DigitsCase{"trip shows its target", kModeTripOverspeed, 45.7, 0.0, 0.0f, 0, 4, 5},
        DigitsCase{"three digits", kModeTripOverspeed, 888.0, 0.0, 0.0f, 8, 8, 8},
        DigitsCase{"a negative target keeps its sign", kModeTripOverspeed, -45.7, 0.0, 0.0f, 0, -4, -5},
        DigitsCase{"below permitted + 5: blank", kModeCabEntry, 45.7, 40.0, 44.9f, 11, 11, 11},
        DigitsCase{"at permitted + 5: shown", kModeCabEntry, 45.7, 40.0, 45.0f, 0, 4, 5},
        DigitsCase{"restricted trip", kModeTripRestricted, 45.7, 0.0, 0.0f, 10, 10, 10},
        DigitsCase{"ready hold, even when fast", kModeReadyHold, 45.7, 25.0, 32.0f, 10, 10, 10},
        DigitsCase{"standstill trip", kModeTripRollback, 45.7, 25.0, 0.0f, 12, 12, 12},
        DigitsCase{"standstill trip, fast", kModeTripTestMove, 45.7, 20.0, 25.0f, 0, 4, 5},
        DigitsCase{"brake test", kModeBrakeTest, 45.7, 20.0, 0.0f, 11, 11, 11}));

TEST_F(ProtectionCab, LineSpeedTargetShownOnlyNearThePermittedSpeed) {
    EnterCabSignalling(80, 5000.0f);
    ASSERT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(P(kPanelTargetHundreds), 11);
    // 85 is the line speed of 80 plus 5, the first speed at which the target appears; it then
    // reads 0, 8, 0.
    PassAt(1001.0, 85.0f);
    EXPECT_EQ(P(kPanelTargetHundreds), 0);
    EXPECT_EQ(P(kPanelTargetTens), 8);
    EXPECT_EQ(P(kPanelTargetUnits), 0);
}

// --- Mode, pointer, direction ------------------------------------------------------------------

struct ModeCase {
    int32_t mode;
    int32_t aspect;
    bool headway;
    // shown is the value of the mode panel; the other two are the separate digit panels, where 16
    // is expected as 1 and 6.
    int32_t shown, hundreds, tens;
};
std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << "mode " << c.mode; }

class ModeIndication : public ProtectionCab, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeIndication, ShownModeAndModeDigits) {
    const ModeCase& c = GetParam();
    prot.trainmode = c.mode;
    // The aspect is set after the mode and before the frame; the assertion after the step confirms
    // that this pairing did not switch the mode.
    SetSignal(c.aspect);
    prot.headway = c.headway;
    Step();
    ASSERT_EQ(prot.trainmode, c.mode);
    EXPECT_EQ(P(kPanelMode), c.shown);
    EXPECT_EQ(P(kPanelModeHundreds), c.hundreds);
    EXPECT_EQ(P(kPanelModeTens), c.tens);
}

// The mode panel and the digits can differ. Line-speed signalling shows 6 with aspect 3 but 12
// with aspect 1, and its digits stay 0 and 6. The authority mode shows 12 with the headway flag
// set, even at aspect 6. The two line-speed trips show 6 on the mode panel but carry the digits 1
// and 0, the same as the overspeed trip.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeIndication,
    ::testing::Values(ModeCase{kModeStandby, 0, false, 16, 1, 6}, ModeCase{kModeBrakeTest, 0, false, 3, 0, 3},
                      ModeCase{kModeCabLineSpeed, 3, false, 6, 0, 6},
                      ModeCase{kModeCabLineSpeed, 1, false, 12, 0, 6},
                      ModeCase{kModeCabAuthority, 6, true, 12, 0, 6},
                      ModeCase{kModeRestricted, 1, true, 5, 0, 5},  // headway is shown in cab signalling only
                      ModeCase{kModeFollow50, 0, false, 8, 0, 8}, ModeCase{kModeTripOverspeed, 0, false, 10, 1, 0},
                      ModeCase{kModeTripLineSpeed, 0, false, 6, 1, 0}, ModeCase{kModeTripLineCurve, 0, false, 6, 1, 0},
                      ModeCase{kModeReadyHold, 0, false, 15, 1, 5}, ModeCase{kModeTripRollback, 0, false, 18, 1, 8}));

struct PointerCase {
    int32_t mode;
    double permitspd;
    int32_t shown;
};
std::ostream& operator<<(std::ostream& os, const PointerCase& c) {
    return os << "mode " << c.mode << " permitted " << c.permitspd;
}

class PermittedPointer : public ProtectionCab, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PermittedPointer, PointsFromTheFullScaleDown) {
    const PointerCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.permitspd = c.permitspd;
    Step();
    EXPECT_EQ(P(kPanelPermitPointer), c.shown);
}

// Up to 140 the shown value is 135 minus the permitted speed, rounded down: 76.4 gives 58.6 and so
// 58, and 139.9 gives -4.9 and so -5, the same as 140. The 150 row leaves that line and expects
// +5. In the trip, brake-test and ready-hold modes the pointer is 0 whatever speed is permitted.
INSTANTIATE_TEST_SUITE_P(
    Speeds, PermittedPointer,
    ::testing::Values(PointerCase{kModeCabEntry, 80.0, 55}, PointerCase{kModeCabEntry, 140.0, -5},
                      PointerCase{kModeCabEntry, 139.9, -5}, PointerCase{kModeCabEntry, 150.0, 5},
                      PointerCase{kModeCabEntry, 0.0, 135}, PointerCase{kModeFollow60, 76.4, 58},
                      PointerCase{kModeTripLineSpeed, 80.0, 0}, PointerCase{kModeTripTestMove, 80.0, 0},
                      PointerCase{kModeBrakeTest, 80.0, 0}, PointerCase{kModeReadyHold, 80.0, 0}));

struct DirectionCase {
    double location;
    bool doorsClosed;
    int32_t mode;
    int32_t aspect;
    int32_t direction;
    int32_t shown;
};
std::ostream& operator<<(std::ostream& os, const DirectionCase& c) {
    return os << c.location << " mode " << c.mode << " aspect " << c.aspect;
}

class DirectionPanel : public ProtectionCab, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DirectionPanel, DoorsOnThePlatformsDirectionOnAClearSignal) {
    const DirectionCase& c = GetParam();
    // The doors are opened before the frame run at the location, so that frame already sees them
    // open.
    if (!c.doorsClosed) DoorOpen();
    prot.trainmode = c.mode;
    prot.direction = c.direction;
    SetSignal(c.aspect);
    StandAt(c.location);
    EXPECT_EQ(P(kPanelDirection), c.shown);
}

// At 99250 the rows show an order of precedence: open doors give 8 even at aspect 6, closed doors
// at aspect 6 give the direction, and closed doors at aspect 3 give 10. At 99251 open doors give
// 0, so one metre is already outside the platform position. Away from it, the authority mode shows
// direction 3 at aspect 6 but 0 at aspect 5, and restricted driving shows 0 even at aspect 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectionPanel,
    ::testing::Values(DirectionCase{99250.0, true, kModeCabLineSpeed, 3, 2, 10},
                      DirectionCase{99250.0, false, kModeCabLineSpeed, 3, 2, 8},
                      DirectionCase{99250.0, true, kModeCabLineSpeed, 6, 2, 2},
                      DirectionCase{99249.0, true, kModeStandby, 0, 0, 0},
                      DirectionCase{99251.0, false, kModeStandby, 0, 0, 0},
                      DirectionCase{234850.0, false, kModeStandby, 0, 0, 8},
                      DirectionCase{234849.5, true, kModeStandby, 0, 0, 0},
                      DirectionCase{50000.0, true, kModeCabAuthority, 6, 3, 3},
                      DirectionCase{50000.0, true, kModeCabAuthority, 5, 3, 0},
                      DirectionCase{50000.0, true, kModeRestricted, 6, 3, 0},
                      DirectionCase{99250.0, false, kModeFollow40, 6, 3, 8}));

// --- Digits and echoes -------------------------------------------------------------------------

struct PressureCase {
    float pressure;
    int32_t d5, d4, d3;
};
std::ostream& operator<<(std::ostream& os, const PressureCase& c) { return os << c.pressure; }

class PressureDigits : public ProtectionCab, public ::testing::WithParamInterface<PressureCase> {};

TEST_P(PressureDigits, HundredThousandsTenThousandsAndThousands) {
    const PressureCase& c = GetParam();
    state.brakeCylinderPressure = c.pressure;
    Step();
    EXPECT_EQ(P(kPanelPressureConstant), 10);
    EXPECT_EQ(P(kPanelPressureDigit5), c.d5);
    EXPECT_EQ(P(kPanelPressureDigit4), c.d4);
    EXPECT_EQ(P(kPanelPressureDigit3), c.d3);
    // The echo panel repeats the thousands digit, not the whole pressure.
    EXPECT_EQ(P(kPanelPressureEcho), c.d3);
}

// The sign is dropped and higher digits are ignored: 9999999 shows 9, 9, 9 without its millions.
// 1999.5 is cut to 1 thousand. 3221225472 is exact as a float but too large for a signed 32-bit
// integer; its last six digits are 225472, which gives 2, 2, 5. NaN shows zeros.
INSTANTIATE_TEST_SUITE_P(
    Pressures, PressureDigits,
    ::testing::Values(PressureCase{345678.0f, 3, 4, 5}, PressureCase{-345678.0f, 3, 4, 5},
                      PressureCase{1999.5f, 0, 0, 1}, PressureCase{0.0f, 0, 0, 0},
                      PressureCase{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
                      PressureCase{9999999.0f, 9, 9, 9}, PressureCase{3221225472.0f, 2, 2, 5}));

// The digits come from integer arithmetic where that is exact; across the float range they must
// match the decimal-digit rule on the value itself.
TEST_F(ProtectionCab, PressureDigitsMatchTheDigitRuleAcrossTheFloatRange) {
    int mismatches = 0;
    // Walks through float bit patterns instead of values, so tiny, huge, negative and NaN inputs
    // all occur. The odd stride also varies the lowest mantissa bits. The bound is the pattern of
    // negative infinity, and one more stride beyond it still fits in 32 bits, so the counter
    // cannot wrap and loop forever.
    for (uint32_t bits = 0; bits < 0xFF800000u; bits += 0x00012345u) {
        float p;
        // Copying the bytes is the defined way to read an integer's bits as a float; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&p, &bits, sizeof p);
        for (const float v : {p, -p}) {
            state.brakeCylinderPressure = v;
            Step();
            // Widening a float to double is exact, so the reference rule works on the very value
            // the frame received.
            const double x = v;
            if (P(kPanelPressureDigit5) != DecimalDigit(x, 100000.0, 1000000.0) ||
                P(kPanelPressureDigit4) != DecimalDigit(x, 10000.0, 100000.0) ||
                P(kPanelPressureDigit3) != DecimalDigit(x, 1000.0, 10000.0) ||
                P(kPanelPressureEcho) != P(kPanelPressureDigit3))
                ADD_FAILURE() << "pressure " << v << " (mismatch " << ++mismatches << ")";
            // Stops after the sixth mismatch, since a broken rule could otherwise flood the report
            // with tens of thousands of failures.
            if (mismatches > 5) return;
        }
    }
}

TEST_F(ProtectionCab, FollowDistanceDigitsShowTheMagnitude) {
    struct Case {
        double followlocation;
        double followdiscal;
        int32_t h, t, u;
    };
    // The train stands at 1000, and the digits are those of |followlocation - followdiscal -
    // 1000|. 1500 less 137.17 leaves 362.83, shown as 3, 6, 2. 900 lies behind the train and shows
    // 1, 0, 0. 5987 is 4987 away and loses its thousands, leaving 9, 8, 7.
    for (const Case& c : {Case{1500.0, 137.1742112, 3, 6, 2}, Case{1045.3, 0.0, 0, 4, 5},
                          Case{900.0, 0.0, 1, 0, 0}, Case{1000.0, 0.0, 0, 0, 0}, Case{5987.0, 0.0, 9, 8, 7}}) {
        prot.followlocation = c.followlocation;
        prot.followdiscal = c.followdiscal;
        Step();
        EXPECT_EQ(P(kPanelFollowHundreds), c.h) << c.followlocation;
        EXPECT_EQ(P(kPanelFollowTens), c.t) << c.followlocation;
        EXPECT_EQ(P(kPanelFollowUnits), c.u) << c.followlocation;
    }
}

TEST_F(ProtectionCab, SignalEchoesAndHandleEchoesFromBeforeTheAto) {
    prot.trainmode = kModeRestricted;
    SetSignal(4);
    // Brake 2 differs from the 8 that the ATO will command, so the echo and the output can be told
    // apart below.
    Handles(0, 2, 1);
    Tap(kKeyAtoSelect);  // selected outside an ATO mode, the ATO holds brake 8
    Step();
    for (int ch : {kPanelSignal, kPanelSignalCopy1, kPanelSignalCopy2, kPanelSignalCopy3, kPanelSignalCopy4})
        EXPECT_EQ(P(ch), 4) << "panel " << ch;
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(P(kPanelBrakeEcho), 2);
    EXPECT_EQ(P(kPanelPowerEcho), 0);
}

// --- Emergency push-button ---------------------------------------------------------------------

TEST_F(ProtectionCab, PushButtonBrakesOverTheAtoAndBlinksItsLamp) {
    prot.trainmode = kModeRestricted;
    Handles(0, 0, 1);
    Tap(kKeyAtoSelect);
    Step();
    // Precondition for the rest: the ATO is already commanding 8, so the 9 expected below shows
    // that the push-button outranks it.
    ASSERT_EQ(out.brake, 8);

    Tap(kKeyPushButton);
    const int32_t latched = state.time + 20;
    struct Sample {
        int32_t after;
        int32_t lamp;
    };
    // The lamp is lit for 400 ms and dark for 133 ms, a period of 533 ms. The samples sit on both
    // sides of the edges: 399 and 400, 532 and 533, 932 and 933, and 1066 begins the third lit
    // phase.
    for (const Sample& s : std::vector<Sample>{
             {0, 1}, {100, 1}, {399, 1}, {400, 0}, {532, 0}, {533, 1}, {932, 1}, {933, 0}, {1066, 1}}) {
        // Time is set from the latch and not added up from frame to frame, so the unequal gaps
        // between samples do not shift the edges.
        state.time = latched + s.after;
        Step();
        EXPECT_EQ(out.brake, 9) << s.after;
        EXPECT_EQ(P(kPanelPushButtonLatched), 1);
        EXPECT_EQ(P(kPanelPushButtonLamp), s.lamp) << s.after << " ms after latching";
        EXPECT_EQ(P(kPanelBrakeEcho), 0) << "the echo shows the protection's own command";
    }

    // The second press releases the latch. The ATO is still selected, so the brake falls back to 8
    // and not to 0.
    Tap(kKeyPushButton);
    Step(20);
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(P(kPanelPushButtonLatched), 0);
    EXPECT_EQ(P(kPanelPushButtonLamp), 0);
    // Both blink timers must be idle after the release; a start time left over from this latch
    // would carry the old phase into the next one.
    EXPECT_EQ(prot.ebpbion, kTimerIdle);
    EXPECT_EQ(prot.ebpbioff, kTimerIdle);

    Tap(kKeyPushButton);  // a new latch lights at once again
    Step(1);
    EXPECT_EQ(P(kPanelPushButtonLamp), 1);
}

TEST_F(ProtectionCab, PushButtonOverridesTheBrakeTestsSecondPhase) {
    prot.trainmode = kModeBrakeTest;
    prot.testmode = 4;
    prot.cpstestmode2 = state.time;
    // In this phase of the brake test the handle's 3 reaches the output, and the assertion below
    // establishes that before the button is pressed.
    frame.gHandles.brake = 3;
    Step(20);
    ASSERT_EQ(out.brake, 3);
    Tap(kKeyPushButton);
    Step(20);
    EXPECT_EQ(out.brake, 9);
}

// --- Lamp sequence after a type-6 beacon -------------------------------------------------------

TEST_F(ProtectionCab, LampSequenceByDistanceWithPowerCapInItsFirstRows) {
    Beacon(kBeaconLampSequence, 0, 0.0f, 0);  // at 1000 m
    Handles(5, 0, 1);
    struct Sample {
        // Distance past the beacon; the loop adds it to the 1000 m at which the beacon was
        // received.
        double d;
        float speed;
        int32_t l1, l2, l3;
        int32_t power;
    };
    // The order of the rows matters, because a lamp that a row does not write keeps its earlier
    // state. The power cap of 3 holds from 27 to 77 and from 77.5 to 102 while the train moves. At
    // speed 0 the handle's 5 passes through, as it does from 110 on. The position 352.5 appears
    // twice because the first frame only ends the sequence and the next one shows the resting
    // lamps.
    const std::vector<Sample> samples{
        {26.9, 30.0f, 0, 0, 1, 5},  // not yet begun: nothing written
        {27.0, 30.0f, 0, 1, 0, 3},  {77.0, 30.0f, 0, 1, 0, 3}, {77.0, 0.0f, 0, 1, 0, 5},
        {110.0, 30.0f, 1, 1, 0, 5},  // panel 64 keeps what the earlier row left
        {77.5, 30.0f, 1, 0, 1, 3},  {102.0, 30.0f, 1, 0, 1, 3}, {140.0, 30.0f, 0, 1, 1, 5},
        {300.0, 30.0f, 0, 1, 1, 5}, {352.0, 30.0f, 1, 0, 1, 5},
        {352.5, 30.0f, 1, 0, 1, 5},  // ends: nothing written in this frame
        {352.5, 30.0f, 0, 0, 1, 5},
    };
    for (const Sample& s : samples) {
        PassAt(1000.0 + s.d, s.speed);
        EXPECT_EQ(P(kPanelSequenceLamp1), s.l1) << s.d;
        EXPECT_EQ(P(kPanelSequenceLamp2), s.l2) << s.d;
        EXPECT_EQ(P(kPanelSequenceLamp3), s.l3) << s.d;
        EXPECT_EQ(out.power, s.power) << s.d;
        // The echo stays at the handle's 5 even in rows where the output is capped at 3, so it
        // must be taken before the cap is applied.
        EXPECT_EQ(P(kPanelPowerEcho), 5) << s.d;
    }
    EXPECT_FALSE(prot.nzmode);
    EXPECT_EQ(P(kPanelConstantOne), 1);
}

// --- Approach indication -----------------------------------------------------------------------

TEST_F(ProtectionCab, ApproachPassedSlowlyShowsOneFrame) {
    PassAt(1000.0, 8.0f);
    Beacon(kBeaconApproach, 0, 0.0f, 0);
    // Clears the sounds so that the play command checked next can only come from the frame at
    // 1000.1.
    Hush();
    PassAt(1000.1, 8.0f);
    EXPECT_EQ(P(kPanelApproachLamp), 1);
    EXPECT_EQ(S(kSoundApproach), kSoundPlayOnce);
    // A further 0.1 m at the same low speed is enough to end the indication, and the sound is then
    // stopped explicitly.
    PassAt(1000.2, 8.0f);
    EXPECT_EQ(P(kPanelApproachLamp), 0);
    EXPECT_EQ(S(kSoundApproach), kSoundStop);
}

TEST_F(ProtectionCab, ApproachBlinksWithABeepPerLitPhaseFor10250Ms) {
    EnterCabSignalling(80, 5000.0f);
    PassAt(1000.0, 60.0f);
    const int32_t start = state.time;
    Beacon(kBeaconApproach, 0, 0.0f, 0);
    for (int32_t t = 0; t <= 11000; t += 50) {
        // Resets the sound slot before each frame; otherwise a beep from an earlier frame would
        // still be there and look like a new one.
        sound[kSoundApproach] = kSilence;
        state.time = start + t;
        // 60 km/h is one metre in 60 ms, so t / 60.0 keeps the position in step with the clock.
        PassAt(1000.0 + t / 60.0, 60.0f);
        const bool running = t <= 10250;
        // Phases last 500 ms, starting lit. At 10250 the phase number is 20, which is even, so the
        // lamp is cut off in the middle of a lit phase.
        const bool lit = running && (t / 500) % 2 == 0;
        EXPECT_EQ(P(kPanelApproachLamp), lit ? 1 : 0) << t << " ms";
        // A beep falls on the start of a lit phase, at 0, 1000 and so on up to 10000. Between
        // beeps the slot is left untouched, and after the end it holds the stop command.
        const int32_t beep = running ? (t % 1000 == 0 ? kSoundPlayOnce : kSilence) : kSoundStop;
        EXPECT_EQ(S(kSoundApproach), beep) << t << " ms";
    }
}

// --- Relay and brake clicks --------------------------------------------------------------------

TEST_F(ProtectionCab, BrakeClicksOnTheFirstApplicationFromAnEmptyCylinder) {
    // Standing with the brake released: ready to click.
    EXPECT_TRUE(prot.brakeapply);
    Step();
    EXPECT_EQ(P(kPanelBrakeApplyEcho), 1);

    Handles(0, 1, 1);
    Step();
    EXPECT_EQ(S(kSoundBrakeClick), kSoundPlayOnce);
    EXPECT_EQ(P(kPanelBrakeApplyEcho), 1) << "the echo is from before this frame's click";
    Hush();
    // The brake handle is still at 1, so holding an application does not click again, and the echo
    // now shows that the click has been used up.
    Step();
    EXPECT_EQ(S(kSoundBrakeClick), kSilence);
    EXPECT_EQ(P(kPanelBrakeApplyEcho), 0);

    // With pressure in the cylinder nothing rearms or clicks.
    state.brakeCylinderPressure = 0.5f;
    Handles(0, 0, 1);
    Step();
    Handles(0, 2, 1);
    Step();
    EXPECT_FALSE(prot.brakeapply);
    EXPECT_EQ(S(kSoundBrakeClick), kSilence);

    state.brakeCylinderPressure = 0.0f;
    // A frame with the handle released and the cylinder empty is what rearms the click; without it
    // the next application would stay silent, as it did under pressure.
    Handles(0, 0, 1);
    Step();
    Handles(0, 2, 1);
    Step();
    EXPECT_EQ(S(kSoundBrakeClick), kSoundPlayOnce);
}

TEST_F(ProtectionCab, PowerRelayPicksUpAndDropsOnTheFinalCommand) {
    Handles(2, 0, 1);
    Step();
    EXPECT_EQ(S(kSoundRelayPickUp), kSoundPlayOnce);
    Hush();
    // Going from 2 to 4 keeps traction on, so the relay does not move: it clicks on the change
    // between no power and power, not on each notch.
    Handles(4, 0, 1);
    Step();
    EXPECT_EQ(S(kSoundRelayPickUp), kSilence);
    // The handle stays at 4 while the doors take the traction away, so the drop can only come from
    // the command after all interventions.
    DoorOpen();  // no traction with open doors
    Step();
    EXPECT_EQ(S(kSoundRelayDrop), kSoundPlayOnce);
    Hush();
    Step();
    EXPECT_EQ(S(kSoundRelayDrop), kSilence);
}

TEST_F(ProtectionCab, FirstFrameWithoutTractionDropsTheRelay) {
    ResetAllModules();
    Boot();
    // Silenced after Boot, so the drop sound can only have been requested by the step that
    // follows.
    sound[kSoundRelayDrop] = kSilence;
    Step();
    EXPECT_EQ(S(kSoundRelayDrop), kSoundPlayOnce);
}

// --- Docking lamps -----------------------------------------------------------------------------

TEST_F(ProtectionCab, DockingLampsWithinTwoMetresOfTheBeacon) {
    EXPECT_EQ(P(kPanelDockingLeft) + P(kPanelDockingRight), 0);
    // The last argument selects the side: 1 lights the left lamp and 2, further down, the right
    // one.
    Beacon(kBeaconApproach, 0, 50.0f, 1);  // at the train, whatever the distance
    StandAt(1001.9);
    EXPECT_EQ(P(kPanelDockingLeft), 1);
    EXPECT_EQ(P(kPanelDockingRight), 0);
    // Exactly two metres is already outside, whereas 1.9 m was still inside.
    StandAt(1002.0);
    EXPECT_EQ(P(kPanelDockingLeft) + P(kPanelDockingRight), 0);
    Beacon(kBeaconApproach, 0, 50.0f, 2);  // docked at 1002 now
    // 1.5 m from the new reference at 1002, but 3.5 m from the old one at 1000, so the lamp proves
    // that the second beacon moved the reference.
    StandAt(1003.5);
    EXPECT_EQ(P(kPanelDockingLeft), 0);
    EXPECT_EQ(P(kPanelDockingRight), 1);
}

// --- The narrowing of the permitted speed for the ATO ------------------------------------------

TEST(NarrowToFloat, RoundsToNearestAndIsDefinedBeyondTheFloatRange) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const double maxF = FLT_MAX;
    struct Case {
        double in;
        float expected;
    };
    // Neighbouring floats near FLT_MAX are 2^104 apart. Adding 2^102 is less than half a step and
    // rounds back to FLT_MAX; adding 2^103 is exactly half, and the tie goes to the even side,
    // which is infinity. -1e-50 is far below the smallest float and becomes a zero.
    for (const Case& c : {Case{76.66, 76.66f}, Case{-1e-50, -0.0f}, Case{maxF, FLT_MAX},
                          Case{maxF + 0x1p102, FLT_MAX}, Case{maxF + 0x1p103, kInf}, Case{1e300, kInf},
                          Case{-(maxF + 0x1p102), -FLT_MAX}, Case{-1e300, -kInf}, Case{HUGE_VAL, kInf}}) {
        EXPECT_EQ(NarrowToFloat(c.in), c.expected) << c.in;
    }
    // NaN compares unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(NarrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace cabsignal::test
