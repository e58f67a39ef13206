// Enforcement: the overspeed warning and trip, intervention braking with its flashing lamp,
// movement during the start-up test and rolling back behind the last standstill point.
#include <ostream>
#include <vector>

#include "tests/unit/protection_frame_fixture.h"

namespace cabsignal::test {
namespace {

// --- Overspeed warning and trip ----------------------------------------------------------------

TEST_F(ProtectionCab, WarningAtFiveOverTripAtTenOverThePermittedSpeed) {
    // The line speed of 60 becomes the permitted speed, so the warning is due from 65 km/h and the
    // trip from 70 km/h.
    EnterCabSignalling(60, 5000.0f);
    ASSERT_EQ(prot.trainmode, kModeCabLineSpeed);
    Hush();

    struct Frame {
        float speed;
        int32_t warning;
        int32_t mode;
    };
    // The order matters, because each frame meets the channel as the one before left it: 65.0
    // starts the loop, and 64.0 then has a loop to stop. The trip comes last because a lower speed
    // does not end it.
    const std::vector<Frame> frames{
        {64.9f, kSilence, kModeCabLineSpeed},   // below + 5: nothing to stop, nothing written
        {65.0f, kSoundLoop, kModeCabLineSpeed},  // + 5 exactly
        {64.0f, kSoundStop, kModeCabLineSpeed},
        {64.0f, kSilence, kModeCabLineSpeed},  // stopped once, not again
        {69.9f, kSoundLoop, kModeCabLineSpeed},
        {70.0f, kSoundLoop, kModeTripLineSpeed},  // + 10 exactly
    };
    // The train advances 1 m per frame, from 1001 m to 1006 m, so its location agrees with its
    // forward speed.
    double x = 1000.0;
    for (const Frame& f : frames) {
        x += 1.0;
        PassAt(x, f.speed);
        EXPECT_EQ(S(kSoundOverspeed), f.warning) << "at " << f.speed;
        EXPECT_EQ(prot.trainmode, f.mode) << "at " << f.speed;
        // Only a stop is replaced by the mark, so that the second frame at 64.0 can show that
        // nothing is written. A loop has to stay in the channel, since the stop is written only
        // over a running loop.
        if (f.warning == kSoundStop) sound[kSoundOverspeed] = kSilence;
    }
    EXPECT_EQ(out.brake, 9);
    EXPECT_EQ(P(kPanelMode), 6);
    EXPECT_EQ(P(kPanelBrakeLamp), 1);
}

// No line speed is given here, so the cab stays in standby with its limit of 25 km/h and 10 km/h
// calls for no warning. The channel is stopped only if it holds the loop, which spares a sound put
// there by something else.
TEST_F(ProtectionCab, WarningStopsOnlyWhatItStarted) {
    sound[kSoundOverspeed] = kSoundStop;
    PassAt(1000.5, 10.0f);  // well below 25 + 5
    EXPECT_EQ(S(kSoundOverspeed), kSoundStop);
    sound[kSoundOverspeed] = 1;
    PassAt(1001.0, 10.0f);
    EXPECT_EQ(S(kSoundOverspeed), 1) << "a value other than the loop is left alone";
}

// The mode and permitted speed are planted before a single frame at the given speed; expected is
// the mode after that frame.
struct TripCase {
    int32_t mode;
    double permitted;
    float speed;
    int32_t expected;
};
std::ostream& operator<<(std::ostream& os, const TripCase& c) {
    return os << "mode " << c.mode << " at " << c.speed;
}

class OverspeedTrip : public ProtectionCab, public ::testing::WithParamInterface<TripCase> {};

// The permitted speed as a mode keeps it where no curve assigns one this frame.
TEST_P(OverspeedTrip, TripModeDependsOnTheModeTripped) {
    const TripCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.permitspd = c.permitted;
    PassAt(1001.0, c.speed);
    EXPECT_EQ(prot.trainmode, c.expected);
}

// The trip speed is the limit plus 10, the exact value included: 25 + 10 = 35 and 20 + 10 = 30. In
// standby the planted 0.0 does not count, as 34.9 would otherwise trip; the limit of 25 is set
// within the frame.
INSTANTIATE_TEST_SUITE_P(
    Modes, OverspeedTrip,
    ::testing::Values(TripCase{kModeStandby, 0.0, 35.0f, kModeTripRestricted},  // 25 km/h in standby
                      TripCase{kModeStandby, 0.0, 34.9f, kModeStandby},
                      TripCase{kModeRestricted, 0.0, 35.0f, kModeTripRestricted},
                      TripCase{kModeReadyHold, 25.0, 35.0f, kModeTripRestricted},
                      TripCase{kModeCabEntry, 20.0, 30.0f, kModeTripOverspeed},
                      TripCase{kModeFollow50, 20.0, 200.0f, kModeTripOverspeed},
                      // Follow mode 81 is never supervised against overspeed.
                      TripCase{kModeFollow40, 20.0, 200.0f, kModeFollow40},
                      // A trip is not tripped again; the standstill trips are.
                      TripCase{kModeTripRestricted, 20.0, 200.0f, kModeTripRestricted},
                      TripCase{kModeTripLineCurve, 20.0, 200.0f, kModeTripLineCurve},
                      TripCase{kModeTripRollback, 20.0, 30.0f, kModeTripOverspeed}));

TEST_F(ProtectionCab, LineCurveTripShowsTheAnnouncedSpeed) {
    LineSpeed(80);
    // Speed and place travel in one beacon number, 40 * 1000000 + 1300 = 40001300, so the place
    // has to stay below 1000000.
    LineChange(40, 1300);
    AuthorityAhead(2000.0f);
    Step();
    ASSERT_EQ(prot.trainmode, kModeCabLineCurve);
    // 90 km/h is 10 above the line speed of 80. The trip keeps the announced 40 as its target, and
    // the tens digit of the display shows it as 4.
    PassAt(1001.0, 90.0f);
    EXPECT_EQ(prot.trainmode, kModeTripLineCurve);
    EXPECT_EQ(prot.targetspd, 40.0);
    EXPECT_EQ(P(kPanelMode), 6);
    EXPECT_EQ(P(kPanelTargetTens), 4);
    EXPECT_EQ(P(kPanelPermitPointer), 0);
}

TEST_F(ProtectionCab, TripHoldsBrakeNineKeepsPowerAndLoopsTheWarningEveryFrame) {
    EnterCabSignalling(60, 5000.0f);
    DoorClose();
    Handles(5, 0, 1);
    PassAt(1001.0, 40.0f);
    ASSERT_EQ(out.power, 5);
    PassAt(1002.0, 75.0f);
    ASSERT_EQ(prot.trainmode, kModeTripLineSpeed);

    Handles(0, 0, 1);  // the driver shuts off: the host keeps receiving the last power command
    // 50 km/h is back below the limit of 60, yet the trip holds. Marking the channel on each pass
    // proves that the loop is written anew in each frame and is not just left over from the trip.
    for (int i = 0; i < 3; ++i) {
        sound[kSoundOverspeed] = kSilence;
        PassAt(1003.0 + i, 50.0f);
        EXPECT_EQ(out.brake, 9);
        EXPECT_EQ(out.power, 5);
        EXPECT_EQ(S(kSoundOverspeed), kSoundLoop);
        EXPECT_EQ(prot.targetspd, 60.0);
    }
}

// --- The brake lamp ----------------------------------------------------------------------------

TEST_F(ProtectionCab, BrakeLampSteadyWhileMovingFlashesAtStandstill) {
    prot.trainmode = kModeTripOverspeed;
    for (int i = 0; i < 5; ++i) {
        PassAt(1000.0 + i, 50.0f);
        state.time += 100;
        EXPECT_EQ(P(kPanelBrakeLamp), 1);
    }
    // Both phase timers idle: the first standing frame switches the lamp off.
    struct Sample {
        int32_t after;
        int32_t lamp;
    };
    const int32_t stop = state.time;
    // Each phase lasts 500 ms, counted from the first standing frame: dark from 0, lit from 500,
    // dark from 1000, lit from 1500, dark from 2000. The pairs 480/500, 980/1000 and 1480/1500 sit
    // on both sides of a change.
    const std::vector<Sample> samples{{0, 0},   {100, 0},  {480, 0},  {500, 1}, {700, 1},
                                      {980, 1}, {1000, 0}, {1480, 0}, {1500, 1}, {2000, 0}};
    for (const Sample& s : samples) {
        state.time = stop + s.after;
        PassAt(1005.0, 0.0f);
        EXPECT_EQ(P(kPanelBrakeLamp), s.lamp) << s.after << " ms after stopping";
    }
    // Rolling back counts as standing.
    state.time = stop + 2500;
    // The lamp went dark at 2000, so this frame at 2500 ends the dark phase even though the train
    // rolls.
    PassAt(1004.9, -0.5f);
    EXPECT_EQ(P(kPanelBrakeLamp), 1);
    state.time = stop + 2700;
    PassAt(1004.9, 0.5f);
    EXPECT_EQ(P(kPanelBrakeLamp), 1);
    state.time = stop + 3000;
    // This frame tells standing from moving: a lamp held steady would still read 1, while the
    // flashing one has ended the lit phase that began at 2500.
    PassAt(1004.9, -0.5f);
    EXPECT_EQ(P(kPanelBrakeLamp), 0);
}

// --- Standstill supervision --------------------------------------------------------------------

struct MoveCase {
    const char* name;
    int32_t mode;
    int32_t reverser;
    double location;  // the train stood at 1000 m
    float speed;
    int32_t expected;
};
std::ostream& operator<<(std::ostream& os, const MoveCase& c) { return os << c.name; }

class StandstillMoves : public ProtectionCab, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(StandstillMoves, TestMovementAndRollback) {
    const MoveCase& c = GetParam();
    SetReverser(c.reverser);
    StandAt(1000.0);
    // StandAt runs a frame of its own, which fixes 1000 m as the standstill point. The mode is
    // planted after it, so that the next frame is the first to judge this mode.
    prot.trainmode = c.mode;
    prot.cpstestmode3 = state.time;  // an indicator test that has just begun
    PassAt(c.location, c.speed);
    EXPECT_EQ(prot.trainmode, c.expected);
    if (c.expected != c.mode) {
        EXPECT_EQ(out.brake, 9);
        EXPECT_EQ(S(kSoundOverspeed), kSoundLoop);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandstillMoves,
    ::testing::Values(
        MoveCase{"test: 4.5 m forward", kModeLampTest, 1, 1004.5, 0.5f, kModeTripTestMove},
        MoveCase{"test: 3.5 m forward", kModeLampTest, 1, 1003.5, 0.5f, kModeLampTest},
        MoveCase{"test: 4 m forward exactly", kModeLampTest, 1, 1004.0, 1.0f, kModeLampTest},
        MoveCase{"test: creeping too fast", kModeLampTest, 1, 1000.1, 1.01f, kModeTripTestMove},
        MoveCase{"test: creeping back too fast", kModeLampTest, -1, 999.9, -1.01f, kModeTripTestMove},
        MoveCase{"test: rolling back ends in rollback", kModeLampTest, 0, 995.0, -0.5f, kModeTripRollback},
        MoveCase{"neutral: 3.5 m back", kModeCabLineSpeed, 0, 996.5, -0.8f, kModeCabLineSpeed},
        MoveCase{"neutral: 4 m back exactly", kModeCabLineSpeed, 0, 996.0, -1.0f, kModeCabLineSpeed},
        MoveCase{"neutral: 4.1 m back", kModeCabLineSpeed, 0, 995.9, -0.8f, kModeTripRollback},
        MoveCase{"reversing: 4.1 m back", kModeCabLineSpeed, -1, 995.9, -0.8f, kModeCabLineSpeed},
        MoveCase{"forward: fast back", kModeRestricted, 1, 999.0, -1.5f, kModeTripRollback},
        MoveCase{"forward: creeping back", kModeRestricted, 1, 999.0, -1.0f, kModeRestricted},
        MoveCase{"an intervention turns into rollback", kModeTripLineSpeed, 1, 999.0, -1.5f, kModeTripRollback}));

TEST_F(ProtectionCab, RollbackIsJudgedFromTheLastStandstillPoint) {
    SetReverser(0);
    StandAt(1000.0);
    // 0.8 km/h is 0.22 m/s, which gives 0.89 m in 4 s.
    Drive(-0.8f, 4000);  // rolls back about 0.9 m while still counting as standing
    ASSERT_LT(state.location, 1000.0);
    EXPECT_EQ(prot.trainmode, kModeStandby);
    StandAt(996.5);  // stops again: the new point is the reference
    // 993.0 is 3.5 m behind the new point at 996.5 but 7 m behind the first one, so it would trip
    // if 1000 m still counted. 992.4 is 4.1 m behind 996.5 and does trip.
    PassAt(993.0, -0.8f);
    EXPECT_EQ(prot.trainmode, kModeStandby);
    PassAt(992.4, -0.8f);
    EXPECT_EQ(prot.trainmode, kModeTripRollback);
    EXPECT_EQ(P(kPanelMode), 18);
    EXPECT_EQ(P(kPanelTargetHundreds), 12);
}

}  // namespace
}  // namespace cabsignal::test
