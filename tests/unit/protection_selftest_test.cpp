// The start-of-run sequences, driven frame by frame: the self-test (brake test, then indicator
// test) selected by holding keys 5 and 6, and the ready sequence of key 6 held alone.
#include <ostream>

#include "tests/unit/fixture.h"

namespace cabsignal::test {
namespace {

constexpr int32_t kSilence = 0x7777;  // a sound value nothing in the library writes
// The durations in these tests are multiples of this, so each limit falls exactly on a frame and
// the frame before it can be checked as well.
constexpr int32_t kFrame = 100;       // ms per host frame

class StartCab : public Cab {
protected:
    int chimes = 0;

    // The handles are set to no power, brake 1 and reverser forward. The count is cleared at the
    // end so that a chime from starting up is not charged to a test.
    void SetUp() override {
        Cab::SetUp();
        state.time = 200000;
        Boot();
        Handles(0, 1, 1);
        Frame();
        chimes = 0;
    }
    // One frame, kFrame ms after the last, counting the chime.
    HandleOutput Frame() {
        // The mark goes in before each frame, otherwise a chime left in the channel would be
        // counted again in the next one.
        sound[kSoundChime] = kSilence;
        const HandleOutput h = Step(kFrame);
        if (sound[kSoundChime] == kSoundPlayOnce) ++chimes;
        return h;
    }
    // Frames until `ms` more have passed; returns the last frame's handles.
    HandleOutput Frames(int32_t ms) {
        HandleOutput h = out;
        // 4900 ms makes 49 frames; a duration that is no multiple of kFrame would be rounded up to
        // the next frame.
        for (int32_t t = 0; t < ms; t += kFrame) h = Frame();
        return h;
    }
    // The train rolls a few metres under the test's brake and comes to rest again.
    void RollAndStop() {
        // 3 km/h is above the 1 km/h that a test tolerates, so the speed alone trips it; in 2 s
        // the train covers about 1.7 m. The long stand afterwards shows whether the trip lasts.
        state.speed = 3.0f;
        Run(2000, kFrame);
        state.speed = 0.0f;
        Frames(20000);
    }
    // Reading clears the count, so each check covers only the time since the last one.
    int TakeChimes() {
        const int n = chimes;
        chimes = 0;
        return n;
    }
    // Both test keys held for `ms`, counted from the first frame that sees them to the first
    // frame that sees `released` let go.
    HandleOutput HoldBothThenRelease(int32_t ms, int32_t released) {
        // The train has to stand, or the keys are not taken. For 5000 ms, one frame sees the keys
        // first and 49 more follow; the frame after the release is then exactly 5000 ms after the
        // first.
        Press(kKeyTestA);
        Press(kKeyTestB);
        Frame();
        Frames(ms - kFrame);
        Release(released);
        return Frame();
    }
};

// --- Self-test --------------------------------------------------------------------------------

struct HoldCase {
    int32_t holdMs;
    int32_t released;
    int32_t mode;
};
std::ostream& operator<<(std::ostream& os, const HoldCase& c) {
    return os << "held " << c.holdMs << " ms, released key " << c.released;
}

class HoldLength : public StartCab, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldLength, PicksTheTestOnRelease) {
    const HoldCase& c = GetParam();
    const HandleOutput h = HoldBothThenRelease(c.holdMs, c.released);
    EXPECT_EQ(prot.trainmode, c.mode);
    EXPECT_EQ(h.brake, 9) << "the test holds the train from its first frame";
    EXPECT_EQ(TakeChimes(), 1);
}

// The limit is 5 s with the exact value included: 4900 ms gives the indicator test and 5000 ms the
// brake test. Letting go of either key ends the hold.
INSTANTIATE_TEST_SUITE_P(Boundary, HoldLength,
                         ::testing::Values(HoldCase{100, kKeyTestA, kModeLampTest},
                                           HoldCase{3000, kKeyTestB, kModeLampTest},
                                           HoldCase{4900, kKeyTestA, kModeLampTest},
                                           HoldCase{5000, kKeyTestA, kModeBrakeTest},
                                           HoldCase{5000, kKeyTestB, kModeBrakeTest},
                                           HoldCase{12000, kKeyTestB, kModeBrakeTest}));

TEST_F(StartCab, ShortHoldRunsTheIndicatorTestForTenSeconds) {
    HoldBothThenRelease(3000, kKeyTestA);
    Release(kKeyTestB);
    ASSERT_EQ(prot.trainmode, kModeLampTest);
    EXPECT_EQ(prot.targetspd, 888.0);
    EXPECT_EQ(prot.targetdis, 1237.5);
    TakeChimes();

    // The frame that saw the release is time 0, so this reaches 9.9 s and the single frame below
    // is the one at 10 s.
    HandleOutput h = Frames(9900);
    EXPECT_EQ(prot.trainmode, kModeLampTest);
    EXPECT_EQ(h.brake, 9);
    EXPECT_EQ(prot.targetspd, 888.0);
    EXPECT_EQ(TakeChimes(), 0);

    Frame();
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(TakeChimes(), 1);

    // The self-test ends in restricted and goes no further; standby is reached only through the
    // ready sequence.
    Frames(30000);
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(TakeChimes(), 0);
}

// Counted from the release, the brake is 9 until 5 s and 3 until 10 s, then the indicator test
// holds brake 9 until 20 s. A chime marks the start of each test and the final end, but not the
// change between the brake phases.
TEST_F(StartCab, LongHoldRunsBrakeTestThenIndicatorTest) {
    HandleOutput h = HoldBothThenRelease(6000, kKeyTestB);
    ASSERT_EQ(prot.trainmode, kModeBrakeTest);
    EXPECT_EQ(h.brake, 9);
    EXPECT_EQ(TakeChimes(), 1);

    h = Frames(4900);
    EXPECT_EQ(h.brake, 9) << "first phase: emergency brake";
    h = Frame();
    EXPECT_EQ(h.brake, 3) << "second phase begins 5 s after the release";
    // Key 5 is still held: that must not restart anything.
    h = Frames(4900);
    EXPECT_EQ(prot.trainmode, kModeBrakeTest);
    EXPECT_EQ(h.brake, 3);
    EXPECT_EQ(TakeChimes(), 0);

    h = Frame();
    EXPECT_EQ(prot.trainmode, kModeLampTest);
    EXPECT_EQ(h.brake, 9);
    EXPECT_EQ(prot.targetspd, 888.0);
    EXPECT_EQ(prot.targetdis, 1237.5);
    EXPECT_EQ(TakeChimes(), 1);

    Frames(9900);
    EXPECT_EQ(prot.trainmode, kModeLampTest);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(TakeChimes(), 1);

    // A finished brake test leaves the self-test available again.
    Release(kKeyTestA);
    // One frame with both keys up separates the old hold from the new one.
    Frame();
    HoldBothThenRelease(1000, kKeyTestA);
    EXPECT_EQ(prot.trainmode, kModeLampTest);
}

TEST_F(StartCab, InterruptedIndicatorTestCanBeRepeated) {
    HoldBothThenRelease(2000, kKeyTestA);
    Release(kKeyTestB);
    Frames(3000);
    ASSERT_EQ(prot.trainmode, kModeLampTest);
    RollAndStop();
    ASSERT_EQ(prot.trainmode, kModeTripTestMove);

    // The repeat starts from the trip mode itself, with no release key pressed first.
    HoldBothThenRelease(1000, kKeyTestB);
    EXPECT_EQ(prot.trainmode, kModeLampTest);
}

class InterruptedBrakeTest : public StartCab, public ::testing::WithParamInterface<int32_t> {};

// The parameter is the time from the release to the movement, and the test is still in brake test
// mode at that point.
TEST_P(InterruptedBrakeTest, CannotBeRepeated) {
    HoldBothThenRelease(5000, kKeyTestA);
    Release(kKeyTestB);
    Frames(GetParam());
    ASSERT_EQ(prot.trainmode, kModeBrakeTest);
    RollAndStop();
    ASSERT_EQ(prot.trainmode, kModeTripTestMove);

    // 1000 ms would pick the indicator test and 6000 ms the brake test, so both choices are tried.
    for (int32_t hold : {1000, 6000}) {
        HoldBothThenRelease(hold, kKeyTestB);
        Release(kKeyTestA);
        // 20 s is as long as a full brake test and indicator test together, so a test that had
        // started would show in the mode.
        Frames(20000);
        EXPECT_EQ(prot.trainmode, kModeTripTestMove) << "held " << hold << " ms";
    }
}

// Interrupted in the first phase (brake 9) and in the second (brake 3).
INSTANTIATE_TEST_SUITE_P(Phases, InterruptedBrakeTest, ::testing::Values(2000, 7000));

// --- Ready sequence -----------------------------------------------------------------------------

TEST_F(StartCab, KeySixHeldAloneLeadsFromAnInterventionToStandby) {
    // The aspect is given first because standby is granted only if one is present when the wait
    // ends.
    SetSignal(3);
    prot.trainmode = kModeTripOverspeed;
    Press(kKeyTestB);
    Frame();
    Frames(4900);
    EXPECT_EQ(prot.trainmode, kModeTripOverspeed);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeReadyHold) << "5 s after the first frame with key 6";
    EXPECT_EQ(TakeChimes(), 0) << "reaching the hold is silent";

    Frames(3000);
    EXPECT_EQ(prot.trainmode, kModeReadyHold);
    Release(kKeyTestB);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    EXPECT_EQ(TakeChimes(), 1);

    // The wait for standby is 7 s from the frame that saw the release: restricted still holds at
    // 6.9 s, and the next frame makes the change.
    Frames(6900);
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeStandby);
    EXPECT_EQ(TakeChimes(), 1);

    Frames(30000);
    EXPECT_EQ(prot.trainmode, kModeStandby);
    EXPECT_EQ(TakeChimes(), 0);
}

TEST_F(StartCab, StandbyWaitsForTheNextTickWithAnAspect) {
    Press(kKeyTestB);
    // The first of these 51 frames sees the key at time 0, so the last one falls at 5000 ms and
    // reaches the hold.
    Frames(5100);
    ASSERT_EQ(prot.trainmode, kModeReadyHold);
    Release(kKeyTestB);
    Frame();
    ASSERT_EQ(prot.trainmode, kModeRestricted);

    // The aspect is looked at every 7 s after the release. It is missing at 7 s, arrives at 8 s,
    // is not acted on up to 13.9 s and takes effect at 14 s.
    Frames(7000);
    EXPECT_EQ(prot.trainmode, kModeRestricted) << "no aspect at the first tick";
    Frames(1000);
    SetSignal(2);
    Frames(5900);
    EXPECT_EQ(prot.trainmode, kModeRestricted) << "an aspect between ticks does not act at once";
    TakeChimes();
    Frame();
    EXPECT_EQ(prot.trainmode, kModeStandby) << "14 s after the release";
    EXPECT_EQ(TakeChimes(), 1);
}

TEST_F(StartCab, KeyFiveCancelsTheWaitForStandby) {
    SetSignal(6);
    Press(kKeyTestB);
    Frames(5100);
    Release(kKeyTestB);
    Frame();
    ASSERT_EQ(prot.trainmode, kModeRestricted);

    Frames(3000);
    // Key 5 is seen for a single frame, 3 s into the 7 s wait, and that is enough to cancel it.
    // The 30 s that follow span several ticks, so a wait that was merely delayed would still show.
    Press(kKeyTestA);
    Frame();
    Release(kKeyTestA);
    Frames(30000);
    EXPECT_EQ(prot.trainmode, kModeRestricted);
}

TEST_F(StartCab, KeyFiveDuringTheHoldStartsTheSelfTestInstead) {
    SetSignal(6);
    Press(kKeyTestB);
    Frames(5100);
    ASSERT_EQ(prot.trainmode, kModeReadyHold);
    TakeChimes();

    Press(kKeyTestA);
    // By the release key 6 has been down for over 6 s but both keys for only 1 s. The indicator
    // test is chosen, so the hold is counted from the moment both are down.
    Frames(1000);
    Release(kKeyTestB);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeLampTest);
    EXPECT_EQ(TakeChimes(), 1) << "one chime, from the self-test only";
    Release(kKeyTestA);
    Frames(9900);
    Frame();
    EXPECT_EQ(prot.trainmode, kModeRestricted);
    // 14 s would cover two ticks of the ready sequence if it were still running.
    Frames(14000);
    EXPECT_EQ(prot.trainmode, kModeRestricted) << "the cancelled ready sequence never reaches standby";
}

TEST_F(StartCab, BothKeysHeldNeverReachTheHold) {
    Press(kKeyTestA);
    Press(kKeyTestB);
    // 12 s is well past the 5 s of both sequences. Key 5 blocks the ready hold, and the self-test
    // waits for a release, so the mode does not change.
    for (int32_t t = 0; t < 12000; t += kFrame) {
        Frame();
        ASSERT_EQ(prot.trainmode, kModeStandby) << "after " << t << " ms";
    }
}

TEST_F(StartCab, KeysThatTookNoEffectWhileMovingStartNothing) {
    state.speed = 0.5f;
    Frame();
    Press(kKeyTestA);
    Press(kKeyTestB);
    state.speed = 0.0f;
    // The keys were pressed while moving and dropped, and coming to rest does not take them up
    // later. Had they counted, 6 s would have been enough to pick the brake test on release.
    Frames(6000);
    Release(kKeyTestA);
    Release(kKeyTestB);
    Frames(1000);
    EXPECT_EQ(prot.trainmode, kModeStandby);
    EXPECT_EQ(TakeChimes(), 0);
}

}  // namespace
}  // namespace cabsignal::test
