// How fast the train may go: handle pass-through, the braking curves, restricted speed, the
// choice of the governing limit in cab signalling, authority extension and follow mode.
#include <ostream>

#include "tests/unit/protection_frame_fixture.h"

namespace cabsignal::test {
namespace {

// --- The driver's handles -----------------------------------------------------------------------

struct HandleCase {
    int32_t mode;
    bool doorsClosed;
    int32_t brake;  // expected command
    int32_t power;
};
std::ostream& operator<<(std::ostream& os, const HandleCase& c) {
    return os << "mode " << c.mode << (c.doorsClosed ? " doors closed" : " doors open");
}

class HandlePassThrough : public ProtectionCab, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandlePassThrough, DrivingModesPassTheDriverOnOthersForceTheBrake) {
    const HandleCase& c = GetParam();
    frame.gHandles.power = 7;  // the last command the host received
    if (!c.doorsClosed) DoorOpen();
    Handles(4, 2, 1);
    prot.trainmode = c.mode;
    Step();
    EXPECT_EQ(out.brake, c.brake);
    EXPECT_EQ(out.power, c.power);
    EXPECT_EQ(out.reverser, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HandlePassThrough,
    ::testing::Values(HandleCase{kModeRestricted, true, 2, 4}, HandleCase{kModeCabLineSpeed, true, 2, 4},
                      HandleCase{kModeFollow50, true, 2, 4}, HandleCase{kModeReadyHold, true, 2, 4},
                      HandleCase{kModeStandby, true, 2, 4},
                      // No traction with open doors.
                      HandleCase{kModeStandby, false, 2, 0}, HandleCase{kModeCabAuthority, false, 2, 0},
                      // Tests and trips force the brake and leave the power command alone.
                      HandleCase{kModeLampTest, true, 9, 7}, HandleCase{kModeTripOverspeed, false, 9, 7},
                      HandleCase{kModeTripRestricted, true, 9, 7}));

// --- Curves and the governing limit ---------------------------------------------------------

TEST_F(ProtectionCab, LineReductionAheadGovernsUntilPassedThenTheLineSpeed) {
    LineSpeed(80);
    LineChange(40, 1300);
    AuthorityAhead(2000.0f);
    EXPECT_EQ(prot.trainmode, kModeCabEntry);
    Hush();

    Step();
    EXPECT_EQ(prot.trainmode, kModeCabLineCurve);
    EXPECT_NEAR(prot.permitspd, 76.66, 0.01);
    EXPECT_TRUE(IsFloat32(prot.permitspd)) << "the curve governs as stored, in float32";
    EXPECT_EQ(prot.targetspd, 40.0);
    EXPECT_EQ(prot.targetdis, 300.0);
    EXPECT_TRUE(Chimed());
    EXPECT_EQ(P(kPanelMode), 6);
    EXPECT_EQ(P(kPanelPermitPointer), 58);  // trunc(140 - 76.66) - 5
    EXPECT_EQ(P(kPanelTargetHundreds), 0);
    EXPECT_EQ(P(kPanelTargetTens), 4);
    EXPECT_EQ(P(kPanelTargetUnits), 0);

    StandAt(1300.0);  // at the point itself the reduction is still ahead
    EXPECT_EQ(prot.trainmode, kModeCabLineCurve);
    EXPECT_EQ(prot.maxlinespd, 80);
    EXPECT_FALSE(Chimed());

    StandAt(1300.25);
    EXPECT_EQ(prot.maxlinespd, 40);
    EXPECT_EQ(prot.linedis, 0.0f);
    EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(prot.permitspd, 40.0);
    EXPECT_EQ(prot.targetspd, 40.0);
    EXPECT_EQ(prot.targetdis, 0.0);
    EXPECT_TRUE(Chimed());
    EXPECT_EQ(P(kPanelPermitPointer), 95);

    StandAt(1301.0);
    EXPECT_FALSE(Chimed()) << "staying on the same limit is silent";
}

TEST_F(ProtectionCab, NearAuthorityEndGovernsAndThePermittedSpeedFreezesBeyondIt) {
    EnterCabSignalling(80, 50.0f);
    EXPECT_EQ(prot.trainmode, kModeCabAuthority);
    EXPECT_NEAR(prot.permitspd, 24.15, 0.01);  // 3.6 * sqrt(45)
    EXPECT_TRUE(IsFloat32(prot.permitspd));
    EXPECT_EQ(prot.targetspd, 0.0);
    EXPECT_EQ(prot.targetdis, 50.0);
    EXPECT_EQ(P(kPanelDistanceBarLow), 2);

    const double permitted = prot.permitspd;
    StandAt(1060.0);  // 10 m past the end of authority: the curve is NaN, no case applies
    EXPECT_TRUE(std::isnan(prot.lomaspd));
    EXPECT_EQ(prot.trainmode, kModeCabAuthority);
    EXPECT_EQ(prot.permitspd, permitted);
    EXPECT_EQ(prot.targetdis, -10.0);
    EXPECT_EQ(P(kPanelDistanceBarHigh), 0);
    EXPECT_EQ(P(kPanelDistanceBarLow), 0);
}

TEST_F(ProtectionCab, WithoutLineSpeedBeaconsCabSignallingPermitsNothing) {
    AuthorityAhead(500.0f);
    Step();
    EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(prot.permitspd, 0.0);

    PassAt(1000.1, 9.9f);
    EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(S(kSoundOverspeed), kSoundLoop);
    PassAt(1000.2, 10.0f);
    EXPECT_EQ(prot.trainmode, kModeTripLineSpeed);
    EXPECT_EQ(out.brake, 9);
}

// Ties between the line speed M, the line curve L and the authority curve A. The train stands
// at 5000 m, exactly where the announced line speed begins (so L is that speed), and the
// authority ends 1000 m ahead: A = 3.6 * sqrt(900) = 108 exactly.
struct TieCase {
    int32_t m;
    int32_t announced;
    int32_t expectedMode;  // 60: no case applied
    double expectedPermit;
};
std::ostream& operator<<(std::ostream& os, const TieCase& c) {
    return os << "M " << c.m << " L " << c.announced << " A 108";
}

class LimitTies : public ProtectionCab, public ::testing::WithParamInterface<TieCase> {};

TEST_P(LimitTies, StrictlyLowestGovernsLineSpeedWinsItsTieWithTheCurve) {
    const TieCase& c = GetParam();
    StandAt(5000.0);
    LineSpeed(c.m);
    LineChange(c.announced, 5000);
    AuthorityAhead(1000.0f);
    ASSERT_EQ(prot.trainmode, kModeCabEntry);
    Step();
    ASSERT_EQ(prot.lomaspd, 108.0f);
    ASSERT_EQ(prot.linecurvespd, static_cast<float>(c.announced));
    EXPECT_EQ(prot.trainmode, c.expectedMode);
    EXPECT_EQ(prot.permitspd, c.expectedPermit);
}

INSTANTIATE_TEST_SUITE_P(
    Selection, LimitTies,
    ::testing::Values(TieCase{80, 120, kModeCabLineSpeed, 80.0}, TieCase{120, 90, kModeCabLineCurve, 90.0},
                      TieCase{120, 130, kModeCabAuthority, 108.0},
                      TieCase{80, 80, kModeCabLineSpeed, 80.0},  // M = L below A: the line speed
                      // Any other tie for the lowest leaves the mode, and the standby 25 km/h.
                      TieCase{108, 120, kModeCabEntry, 25.0}, TieCase{120, 108, kModeCabEntry, 25.0},
                      TieCase{108, 108, kModeCabEntry, 25.0}));

TEST_F(ProtectionCab, LimitChimesAreSilentWhileTheAtoDrives) {
    LineSpeed(80);
    AuthorityAhead(2000.0f);
    Hush();
    ato.atorun = 2;
    Step();
    EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(prot.cpssound, 4) << "the chime is consumed, not kept for later";
    EXPECT_FALSE(Chimed());
    ato.atorun = 0;
    StandAt(1001.0);
    EXPECT_FALSE(Chimed());
}

TEST_F(ProtectionCab, NewAuthorityBeyondTheOldChimesAgainOnTheAuthorityCurve) {
    EnterCabSignalling(80, 50.0f);
    ASSERT_EQ(prot.trainmode, kModeCabAuthority);
    Hush();
    AuthorityAhead(55.0f);  // within 10 m of the old end: not announced
    Step();
    EXPECT_FALSE(Chimed());
    AuthorityAhead(80.0f);
    Step();
    EXPECT_EQ(prot.trainmode, kModeCabAuthority);
    EXPECT_EQ(prot.targetdis, 80.0);
    EXPECT_TRUE(Chimed());
    Step();
    EXPECT_FALSE(Chimed());
}

// --- Restricted speed and the driver's request --------------------------------------------------

TEST_F(ProtectionCab, RestrictedRequestTakesEffectOnTheSpeedOneFrameLater) {
    EnterCabSignalling(80, 2000.0f);
    ASSERT_EQ(prot.trainmode, kModeCabLineSpeed);
    Tap(kKeyRestricted);
    Step();
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(prot.permitspd, 80.0) << "the frame that forces 51 has already passed the restricted speed";
    EXPECT_EQ(P(kPanelRestrictedRequest), 1);
    Step();
    EXPECT_EQ(prot.permitspd, 25.0);
    EXPECT_EQ(prot.targetspd, 25.0);
    EXPECT_EQ(P(kPanelPermitPointer), 0);
    EXPECT_EQ(P(kPanelTargetHundreds), 10);
}

// --- Headway and authority extension ---------------------------------------------------------

// In mode 61 at 1000 m with the authority ending at 2000 m.
struct ExtensionCase {
    const char* name;
    int32_t aspect;
    bool irmode, stoploop, headway;
    double stasig, next;
    float expectedLoma;
    bool chime;
    bool headwayAfter, stoploopAfter;
};
std::ostream& operator<<(std::ostream& os, const ExtensionCase& c) { return os << c.name; }

class Extension : public ProtectionCab, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extension, ClearingSignalMovesTheAuthority) {
    const ExtensionCase& c = GetParam();
    EnterCabSignalling(80, 1000.0f);
    ASSERT_EQ(prot.trainmode, kModeCabLineSpeed);
    prot.irmode = c.irmode;
    prot.stoploop = c.stoploop;
    prot.headway = c.headway;
    prot.stasiglocation = c.stasig;
    prot.nextsection = c.next;
    SetSignal(c.aspect);
    Hush();
    Step();
    EXPECT_EQ(prot.lomalocation, c.expectedLoma);
    EXPECT_EQ(Chimed(), c.chime);
    EXPECT_EQ(prot.headway, c.headwayAfter);
    EXPECT_EQ(prot.stoploop, c.stoploopAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extension,
    ::testing::Values(
        ExtensionCase{"headway to the station signal", 5, true, false, true, 2600.0, 0.0, 2600.0f, true, false, false},
        ExtensionCase{"station signal exactly 10 m beyond", 6, true, false, true, 2010.0, 0.0, 2000.0f, false, true, false},
        ExtensionCase{"station signal 10.5 m beyond", 6, true, false, true, 2010.5, 0.0, 2010.5f, true, false, false},
        ExtensionCase{"next section needs an aspect above 5", 5, true, false, false, 0.0, 2500.0, 2000.0f, false, false, false},
        ExtensionCase{"next section", 6, true, false, false, 0.0, 2500.0, 2500.0f, false, false, false},
        // The station signal opened the extension, but without headway the section is stored.
        ExtensionCase{"section stored whichever point opened", 6, true, false, false, 2600.0, 1500.0, 1500.0f, false, false, false},
        ExtensionCase{"not armed", 6, false, false, true, 2600.0, 2500.0, 2000.0f, false, true, false},
        ExtensionCase{"aspect 4 is not clear", 4, true, true, false, 2600.0, 2500.0, 2000.0f, false, false, true},
        ExtensionCase{"pending section", 6, false, true, false, 0.0, 2500.0, 2500.0f, true, false, false},
        ExtensionCase{"pending section needs an aspect above 5", 5, false, true, false, 0.0, 2500.0, 2000.0f, false, false, true},
        // The second check sees the authority the first has just moved.
        ExtensionCase{"pending section behind the new end", 6, true, true, true, 3000.0, 2500.0, 3000.0f, true, false, true},
        ExtensionCase{"headway then pending section", 6, true, true, true, 2500.0, 3000.0, 3000.0f, true, false, false}));

TEST_F(ProtectionCab, AspectOneSetsHeadwayShownAsTwelve) {
    EnterCabSignalling(80, 1000.0f);
    SetSignal(1);
    Step();
    EXPECT_TRUE(prot.headway);
    EXPECT_EQ(P(kPanelMode), 12);
    SetSignal(5);
    Step();
    EXPECT_EQ(P(kPanelMode), 12) << "headway is still pending";
}

TEST_F(ProtectionCab, ExtensionOnlyInCabAndFollowModes) {
    prot.trainmode = kModeRestricted;
    prot.irmode = true;
    prot.headway = true;
    prot.stasiglocation = 2600.0;
    SetSignal(6);
    Step();
    EXPECT_EQ(prot.lomalocation, 0.0f);
    EXPECT_TRUE(prot.headway);
}

// --- Follow mode -----------------------------------------------------------------------------

TEST_F(ProtectionCab, FollowCurveBringsTheTrainToFollowSpeedThenToTheStationSignal) {
    LineSpeed(80);
    Beacon(kBeaconFollow, 2, 500.0f, 1600);  // braking point 1362.8 m, station signal 1600 m
    ASSERT_EQ(prot.trainmode, kModeFollow40);
    Step();
    EXPECT_NEAR(prot.followdis, 362.83, 0.01);
    EXPECT_NEAR(prot.permitspd, 76.37, 0.01);
    EXPECT_TRUE(IsFloat32(prot.permitspd));
    EXPECT_EQ(prot.targetspd, 40.0);
    EXPECT_EQ(prot.targetdis, prot.followdis);
    EXPECT_FALSE(prot.irmode) << "500 m ahead is outside the arming window";
    EXPECT_EQ(P(kPanelTargetTens), 4);
    EXPECT_EQ(P(kPanelFollowHundreds), 3);
    EXPECT_EQ(P(kPanelFollowTens), 6);
    EXPECT_EQ(P(kPanelFollowUnits), 2);

    StandAt(1101.0);  // 399 m ahead
    EXPECT_TRUE(prot.irmode);

    StandAt(1400.0);  // past the braking point, the stop curve is above 40: capped
    EXPECT_EQ(prot.followdis, 0.0);
    EXPECT_EQ(prot.permitspd, 40.0);
    EXPECT_EQ(prot.targetspd, 0.0);
    EXPECT_EQ(prot.targetdis, 0.0);
    EXPECT_EQ(P(kPanelTargetHundreds), 11) << "capped at the follow speed: nothing to show";

    StandAt(1580.0);
    EXPECT_NEAR(prot.permitspd, 15.27, 0.01);  // 3.6 * sqrt(18)
    EXPECT_EQ(prot.targetdis, 20.0);
    EXPECT_EQ(P(kPanelTargetUnits), 0);
    EXPECT_EQ(P(kPanelDistanceBarLow), 1);

    const double permitted = prot.permitspd;
    StandAt(1610.0);  // beyond the station signal the curve is NaN
    EXPECT_EQ(prot.permitspd, permitted);
    EXPECT_EQ(prot.trainmode, kModeFollow40);
}

TEST_F(ProtectionCab, ArmingWindowIsOpenAtBothEnds) {
    for (const double ahead : {400.0, 20.0}) {
        prot.irmode = false;
        prot.followlocation = 1000.0 + ahead;
        Step();
        EXPECT_FALSE(prot.irmode) << ahead;
    }
    prot.followlocation = 1020.5;
    Step();
    EXPECT_TRUE(prot.irmode);
}

TEST_F(ProtectionCab, LowLineSpeedCapsTheFollowCurve) {
    LineSpeed(30);
    Beacon(kBeaconFollow, 4, 500.0f, 1600);
    ASSERT_EQ(prot.trainmode, kModeFollow60);
    Step();
    EXPECT_EQ(prot.permitspd, 30.0);
    EXPECT_EQ(prot.targetspd, 30.0);
    EXPECT_EQ(prot.targetdis, 0.0);
    EXPECT_EQ(prot.trainmode, kModeFollow60);

    // A reduction ahead below the follow curve governs with its own target.
    LineSpeed(80);
    LineChange(20, 1100);
    Step();
    EXPECT_NEAR(prot.permitspd, 42.73, 0.01);
    EXPECT_EQ(prot.targetspd, 20.0);
    EXPECT_EQ(prot.targetdis, 100.0);
}

}  // namespace
}  // namespace cabsignal::test
