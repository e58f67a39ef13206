// The driver's protection keys, the signal aspect and the doors, as the host delivers them
// between frames.
#include <ostream>

#include "tests/unit/fixture.h"

namespace cabsignal::test {
namespace {

constexpr int32_t kSilence = 0x7777;  // a sound value nothing in the library writes

// A booted cab whose host arrays have been handed over, standing still.
class KeysCab : public Cab {
protected:
    // The doors are left unreported on purpose: the door test at the end relies on the state that
    // holds before the host's first report.
    void SetUp() override {
        Cab::SetUp();
        state.time = 100000;
        Boot();
        Step();
        Hush();
    }
    void Hush() {
        sound[kSoundChime] = kSilence;
        sound[kSoundOverspeed] = kSilence;
    }
    // Reading does not put the mark back, so a test that expects a second chime has to reset the
    // channel itself.
    bool Chimed() const { return sound[kSoundChime] == kSoundPlayOnce; }
    // The host reports motion only through the frame; a key event sees the last frame's speed.
    void Move(float speed) {
        // The speed reaches the protection only with the frame. Hush then removes whatever that
        // frame wrote, so a later sound can come only from the key or signal event under test.
        state.speed = speed;
        Step();
        Hush();
    }
};

// --- Key 3: release of a brake intervention --------------------------------------------------

struct ReleaseCase {
    // The state planted before the key press, and the mode it has to leave behind. lomadis is the
    // distance left to the end of authority, negative once the train is past it.
    int32_t mode;
    int32_t sig;
    float lomadis;
    int32_t expectedMode;
};
std::ostream& operator<<(std::ostream& os, const ReleaseCase& c) {
    return os << "mode " << c.mode << " sig " << c.sig << " lomadis " << c.lomadis;
}

class ReleaseKey : public KeysCab, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseKey, AtStandstillResumesAndSilencesTheWarning) {
    const ReleaseCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.sig = c.sig;
    prot.lomadis = c.lomadis;
    // The lamp is planted as lit with both timers running, 500 ms apart, so the checks show that
    // the key resets all three. No frame runs between the press and the checks, so the reset is
    // the work of the key event itself.
    prot.brakelight = true;
    prot.brakelighton = 123456;
    prot.brakelightoff = 123956;

    Press(kKeyRelease);

    EXPECT_EQ(prot.trainmode, c.expectedMode);
    EXPECT_EQ(sound[kSoundOverspeed], kSoundStop);
    EXPECT_FALSE(prot.brakelight);
    EXPECT_EQ(prot.brakelighton, kTimerIdle);
    EXPECT_EQ(prot.brakelightoff, kTimerIdle);
}

// Apart from the restricted trip, two conditions decide: an aspect other than 0 and a distance of
// at least 0. Both hold for aspect 3 at 0.0 m, which resumes cab signalling, while -0.5 m falls
// back to restricted. Only 0 counts as no aspect, so even -2 resumes cab signalling.
INSTANTIATE_TEST_SUITE_P(
    InterventionModes, ReleaseKey,
    ::testing::Values(
        // A restricted trip always resumes restricted, whatever the authority.
        ReleaseCase{kModeTripRestricted, 3, 500.0f, kModeRestricted},
        ReleaseCase{kModeTripOverspeed, 3, 500.0f, kModeCabLineSpeed},
        ReleaseCase{kModeTripLineSpeed, 6, 500.0f, kModeCabLineSpeed},
        ReleaseCase{kModeTripLineCurve, 1, 500.0f, kModeCabLineSpeed},
        ReleaseCase{kModeTripTestMove, 3, 500.0f, kModeCabLineSpeed},
        ReleaseCase{kModeTripRollback, 3, 500.0f, kModeCabLineSpeed},
        // Standing exactly at the end of authority still counts as inside it.
        ReleaseCase{kModeTripOverspeed, 3, 0.0f, kModeCabLineSpeed},
        // No aspect, or past the end of authority: nothing to resume under.
        ReleaseCase{kModeTripOverspeed, 0, 500.0f, kModeRestricted},
        ReleaseCase{kModeTripLineSpeed, 0, 500.0f, kModeRestricted},
        ReleaseCase{kModeTripRollback, 3, -0.5f, kModeRestricted},
        ReleaseCase{kModeTripLineCurve, -2, 500.0f, kModeCabLineSpeed}));

TEST_F(KeysCab, ReleaseKeyIsIgnoredOutsideInterventionsAndWhileMoving) {
    // The train stands and an aspect is present, so the mode alone keeps the key from acting.
    for (int32_t mode : {kModeBrakeTest, kModeLampTest, kModeRestricted, kModeCabEntry, kModeCabAuthority,
                         kModeFollow40, kModeReadyHold, kModeStandby}) {
        prot.trainmode = mode;
        prot.sig = 3;
        Press(kKeyRelease);
        EXPECT_EQ(prot.trainmode, mode);
        EXPECT_EQ(sound[kSoundOverspeed], kSilence) << "mode " << mode;
    }

    // Here the mode and aspect would allow the release and only the speed forbids it. Standing
    // means exactly zero: 0.001 km/h in either direction is enough to refuse the key.
    for (float speed : {0.001f, -0.001f, 40.0f}) {
        // Move comes first because it runs a frame, which could change the mode and lamp planted
        // below.
        Move(speed);
        prot.trainmode = kModeTripOverspeed;
        prot.sig = 3;
        prot.brakelight = true;
        Press(kKeyRelease);
        EXPECT_EQ(prot.trainmode, kModeTripOverspeed) << "speed " << speed;
        EXPECT_TRUE(prot.brakelight);
        EXPECT_EQ(sound[kSoundOverspeed], kSilence);
    }
}

// --- Keys 5 and 6 follow the driver only at standstill ---------------------------------------

TEST_F(KeysCab, TestKeysChangeOnlyAtStandstill) {
    // Key 5 is kept in cpskey3 and key 6 in cpskey4.
    Press(kKeyTestA);
    Press(kKeyTestB);
    EXPECT_TRUE(prot.cpskey3);
    EXPECT_TRUE(prot.cpskey4);

    // Let go while the train creeps: the keys still count as held.
    Move(0.01f);
    Release(kKeyTestA);
    Release(kKeyTestB);
    EXPECT_TRUE(prot.cpskey3);
    EXPECT_TRUE(prot.cpskey4);

    Move(0.0f);
    // The release is sent again because the one given while creeping was dropped. Letting go of
    // key 5 alone also shows that the two flags are independent.
    Release(kKeyTestA);
    EXPECT_FALSE(prot.cpskey3);
    EXPECT_TRUE(prot.cpskey4);
    Release(kKeyTestB);
    EXPECT_FALSE(prot.cpskey4);

    // Pressed while moving: never taken.
    Move(-3.0f);
    Press(kKeyTestA);
    Press(kKeyTestB);
    EXPECT_FALSE(prot.cpskey3);
    EXPECT_FALSE(prot.cpskey4);
}

// --- Key 4: restricted request ---------------------------------------------------------------

TEST_F(KeysCab, RestrictedRequestTogglesOnReleaseAtStandstill) {
    Press(kKeyRestricted);
    EXPECT_FALSE(prot.oversignal) << "pressing alone does nothing";
    Release(kKeyRestricted);
    EXPECT_TRUE(prot.oversignal);

    Move(12.0f);
    // The press and the release both happen at 12 km/h, so the request stays as it was set at
    // standstill.
    Tap(kKeyRestricted);
    EXPECT_TRUE(prot.oversignal) << "a release while moving is ignored";

    Move(0.0f);
    Tap(kKeyRestricted);
    EXPECT_FALSE(prot.oversignal);
    // Starting from false, the first release sets the request and the second clears it again.
    Tap(kKeyRestricted);
    Tap(kKeyRestricted);
    EXPECT_FALSE(prot.oversignal) << "two releases restore the earlier value";
}

// --- Key 15: emergency-brake push-button -----------------------------------------------------

TEST_F(KeysCab, PushButtonLatchesInEveryModeAtAnySpeed) {
    // The button changes the latch on the press, and speed plays no part: the train stays at 80
    // km/h through the whole test.
    Move(80.0f);
    prot.trainmode = kModeCabLineSpeed;
    Press(kKeyPushButton);
    EXPECT_TRUE(prot.ebpb);
    Release(kKeyPushButton);
    EXPECT_TRUE(prot.ebpb) << "the latch does not follow the key";

    prot.trainmode = kModeTripRollback;
    // A second press clears the latch, here during an intervention, so the button works as a
    // toggle and not as a one-way stop.
    Tap(kKeyPushButton);
    EXPECT_FALSE(prot.ebpb);
}

TEST_F(KeysCab, OtherKeysLeaveTheProtectionAlone) {
    prot.trainmode = kModeTripOverspeed;
    prot.sig = 3;
    // The numbers include the neighbours of the handled keys 3 to 6 and 15, and both ends of the
    // integer range. Trip mode with an aspect is planted because a key mistaken for the release
    // would then change the mode visibly.
    for (int32_t key : {-1, 0, 1, 2, 7, 8, 14, 16, 255, INT32_MIN, INT32_MAX}) {
        Tap(key);
        EXPECT_EQ(prot.trainmode, kModeTripOverspeed) << "key " << key;
        EXPECT_FALSE(prot.oversignal || prot.ebpb || prot.cpskey3 || prot.cpskey4) << "key " << key;
    }
}

// --- Signal aspects ---------------------------------------------------------------------------

struct AspectCase {
    // The headway flag is used up by a follow entry, which is why its value afterwards is checked
    // along with the mode and the chime.
    const char* name;
    int32_t mode;
    bool headway;
    int32_t direction;
    bool atoDriving;
    int32_t aspect;
    int32_t expectedMode;
    bool chime;
    bool headwayAfter;
};
std::ostream& operator<<(std::ostream& os, const AspectCase& c) { return os << c.name; }

class Aspect : public KeysCab, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(Aspect, EntersFollowModeOrAnnouncesAClearRoute) {
    const AspectCase& c = GetParam();
    prot.trainmode = c.mode;
    prot.headway = c.headway;
    prot.direction = c.direction;
    // The ATO counts as driving when atorun is 2.
    if (c.atoDriving) ato.atorun = 2;

    SetSignal(c.aspect);

    EXPECT_EQ(prot.sig, c.aspect);
    EXPECT_EQ(prot.trainmode, c.expectedMode);
    EXPECT_EQ(Chimed(), c.chime);
    EXPECT_EQ(prot.headway, c.headwayAfter);
}

// A follow entry needs the headway flag, a mode in the sixties and an aspect from 2 to 4; it
// clears the flag and chimes. Otherwise a clear route chimes for aspect 6 or 7, again in the
// sixties, if a direction is set and the ATO is not driving. When no follow mode is entered the
// flag survives, as with aspect 5, where neither rule applies.
INSTANTIATE_TEST_SUITE_P(
    Cases, Aspect,
    ::testing::Values(
        AspectCase{"headway aspect 2 in 61", kModeCabLineSpeed, true, 0, false, 2, kModeFollow40, true, false},
        AspectCase{"headway aspect 3 in 60", kModeCabEntry, true, 0, false, 3, kModeFollow50, true, false},
        AspectCase{"headway aspect 4 in 63", kModeCabAuthority, true, 0, false, 4, kModeFollow60, true, false},
        // The follow entry chimes even while the ATO drives.
        AspectCase{"headway entry under ATO", kModeCabLineCurve, true, 0, true, 3, kModeFollow50, true, false},
        // Entering follow mode leaves major mode 6, so the clear-route chime cannot follow.
        AspectCase{"headway entry with direction", kModeCabLineSpeed, true, 4, false, 2, kModeFollow40, true, false},
        AspectCase{"no headway", kModeCabLineSpeed, false, 0, false, 2, kModeCabLineSpeed, false, false},
        AspectCase{"headway outside mode 6", kModeRestricted, true, 0, false, 2, kModeRestricted, false, true},
        AspectCase{"headway in follow mode", kModeFollow40, true, 0, false, 4, kModeFollow40, false, true},
        AspectCase{"aspect 5 never follows", kModeCabLineSpeed, true, 3, false, 5, kModeCabLineSpeed, false, true},
        AspectCase{"aspect 1 keeps headway", kModeCabLineSpeed, true, 3, false, 1, kModeCabLineSpeed, false, true},
        AspectCase{"clear route chimes", kModeCabLineSpeed, false, 3, false, 6, kModeCabLineSpeed, true, false},
        AspectCase{"clear route in 60", kModeCabEntry, false, 9, false, 7, kModeCabEntry, true, false},
        AspectCase{"clear route under ATO", kModeCabLineSpeed, false, 3, true, 6, kModeCabLineSpeed, false, false},
        AspectCase{"clear route without direction", kModeCabLineSpeed, false, 0, false, 6, kModeCabLineSpeed, false,
                   false},
        AspectCase{"clear route in restricted", kModeRestricted, false, 3, false, 6, kModeRestricted, false, false},
        AspectCase{"clear route in follow", kModeFollow50, false, 3, false, 6, kModeFollow50, false, false},
        AspectCase{"odd aspect stored", kModeStandby, false, 3, false, -40, kModeStandby, false, false}));

TEST_F(KeysCab, FollowEntrySetsTheStoredCurveOfEachAspect) {
    struct Expected {
        int32_t aspect, mode, speed;
        double discal;
    };
    for (const Expected& e : {Expected{2, kModeFollow40, 40, 137.1742112}, Expected{3, kModeFollow50, 50, 214.3347051},
                              Expected{4, kModeFollow60, 60, 308.6419753}}) {
        // FollowEntry is called directly and enters follow mode even from a trip. It does not look
        // at the mode, so that condition has to be kept by its caller.
        prot.trainmode = kModeTripOverspeed;
        sound[kSoundChime] = kSilence;
        FollowEntry(e.aspect);
        EXPECT_EQ(prot.trainmode, e.mode);
        EXPECT_EQ(prot.followspd, e.speed);
        // The comparison is exact, so a value computed at run time could fail in its last digits.
        // The distances grow with the square of the speed: 60 against 40 km/h gives 308.64 /
        // 137.17 = 2.25.
        EXPECT_EQ(prot.followdiscal, e.discal) << "the stored constant, not a recomputed distance";
        EXPECT_TRUE(Chimed());
    }

    for (int32_t aspect : {0, 1, 5, -2}) {
        prot.trainmode = kModeCabLineSpeed;
        // 7 is no follow speed, so it shows that an aspect outside 2 to 4 leaves the stored curve
        // untouched.
        prot.followspd = 7;
        sound[kSoundChime] = kSilence;
        FollowEntry(aspect);
        EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
        EXPECT_EQ(prot.followspd, 7);
        EXPECT_FALSE(Chimed());
    }
}

// --- Doors ------------------------------------------------------------------------------------

TEST_F(KeysCab, DoorsCountAsOpenUntilTheHostFirstReports) {
    // False stands for open, so the doors are treated as open before any report.
    EXPECT_FALSE(prot.doorstate);
    DoorClose();
    EXPECT_TRUE(prot.doorstate);
    DoorOpen();
    EXPECT_FALSE(prot.doorstate);
    // A repeated report must keep the state; a toggle would show closed doors here.
    DoorOpen();
    EXPECT_FALSE(prot.doorstate);
    DoorClose();
    EXPECT_TRUE(prot.doorstate);
}

}  // namespace
}  // namespace cabsignal::test
