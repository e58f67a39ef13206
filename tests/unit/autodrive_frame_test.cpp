// The ATO inside the whole frame: what the protection writes before it, what the push-button and
// the lamp sequence write after it, and what reaches the host.
#include "tests/unit/fixture.h"

namespace cabsignal::test {
namespace {

// Runs the ATO in complete frames of the cab and checks the notches, lamps and sounds they leave.
// SetUp brings the train to a platform with the ATO holding it, Start releases the start key, and
// At moves the train at a set speed, whatever notches are written. The expected notches show the
// order of writers: protection, then ATO, then push-button and lamp sequence. kUnwritten marks a
// sound slot, so a frame that leaves it alone can be told from one that writes it.
constexpr int32_t kUnwritten = 0x7777;

// A cab under cab signalling at 80 km/h, standing at a platform at 1000 m with the next stop at
// 2500 m announced, the doors cycled and ATO selected and holding the train.
class AtoFrame : public Cab {
protected:
    void SetUp() override {
        Cab::SetUp();
        state = ATS_VEHICLESTATE{};
        state.time = 100000;
        state.location = 1000.0;
        Boot();
        Handles(0, 0, 1);
        DoorClose();
        Step();
        Beacon(kBeaconLineSpeed, 0, 0.0f, 80);
        Beacon(kBeaconAuthority, 0, 1500.0f, 0);
        Step();
        Tap(kKeyAtoSelect);
        Beacon(kBeaconSection, 0, 1500.0f, 2500);
        DoorOpen();
        DoorClose();
        // The ATO acts on the availability found in the frame before, so the first step makes it
        // available and the second puts on the standby brake.
        Step(20);
        Step(20);
    }
    void Start() {
        Release(kKeyAtoStart);
        Step(20);
    }
    // Frames at a speed, the train moving with it.
    void At(float kmh, int32_t frames = 1) {
        state.speed = kmh;
        for (int32_t i = 0; i < frames; ++i) {
            // Speed is in km/h and a frame is 20 ms, so 90 km/h moves the train 0.5 m.
            state.location += static_cast<double>(kmh) / 3.6 * 0.02;
            Step(20);
        }
    }
};

TEST_F(AtoFrame, StandsOnTheStandbyBrakeThenDepartsOnTheStartKey) {
    EXPECT_EQ(prot.trainmode, kModeCabLineSpeed);
    EXPECT_EQ(out.brake, 5);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(panel[kPanelAtoReady], 1);
    EXPECT_EQ(panel[kPanelBrakeEcho], 0) << "the echo shows the protection's brake, not the ATO's";
    Start();
    EXPECT_EQ(out.brake, 0);
    EXPECT_EQ(out.power, 2);
    EXPECT_EQ(panel[kPanelAtoRun], 1);
    // The first frame above 1 km/h still writes power 2 while the phase turns from 1 to 2; full
    // power 4 comes with the second.
    At(5.0f);
    At(5.0f);
    EXPECT_EQ(out.power, 4);
    EXPECT_EQ(panel[kPanelPowerEcho], 0);
    EXPECT_EQ(panel[kPanelAtoRun], 2);
}

TEST_F(AtoFrame, OverspeedInterventionEndsWithBrake8UnlessThePushButtonIsLatched) {
    const struct {
        const char* name;
        bool pushButton;
        int32_t brake;
    } cases[] = {{"intervention alone", false, 8}, {"push-button latched as well", true, 9}};
    for (const auto& c : cases) {
        // The fixture is set up once per test, so each case rebuilds the cab, or the latch and the
        // intervention would carry over.
        ResetAllModules();
        SetUp();
        Start();
        At(60.0f, 5);
        ASSERT_EQ(prot.trainmode, kModeCabLineSpeed) << c.name;
        if (c.pushButton) Tap(kKeyPushButton);
        At(90.0f);  // permitted + 10
        EXPECT_EQ(prot.trainmode, kModeTripLineSpeed) << c.name;
        // The ATO lowers the protection's 9 to 8; a latched push-button, written after it, puts 9
        // back.
        EXPECT_EQ(out.brake, c.brake) << c.name;
        EXPECT_EQ(sound[kSoundOverspeed], kSoundLoop) << c.name;
        EXPECT_EQ(panel[kPanelBrakeEcho], 9) << c.name << ": the protection's own command";
        EXPECT_EQ(panel[kPanelAtoLamp], 0) << c.name << ": unavailable outside the ATO modes";
    }
}

TEST_F(AtoFrame, PushButtonBrakesOverEverything) {
    const struct {
        const char* name;
        bool running;
    } cases[] = {{"standby hold", false}, {"during a run", true}};
    for (const auto& c : cases) {
        ResetAllModules();
        SetUp();
        if (c.running) {
            Start();
            At(40.0f, 5);
        }
        Tap(kKeyPushButton);
        At(state.speed);
        EXPECT_EQ(out.brake, 9) << c.name;
        EXPECT_EQ(panel[kPanelPushButtonLatched], 1) << c.name;
        EXPECT_EQ(panel[kPanelAtoRun], c.running ? 9 : 0) << c.name;
        // Unlatched again, a run stays interrupted and the ATO holds with brake 8.
        Tap(kKeyPushButton);
        At(state.speed);
        EXPECT_EQ(out.brake, c.running ? 8 : 5) << c.name;
    }
}

TEST_F(AtoFrame, LampSequenceCapsTheAtosPowerAt3) {
    Start();
    At(10.0f, 5);
    ASSERT_EQ(out.power, 4);
    Beacon(kBeaconLampSequence, 0, 0.0f, 0);
    // Five frames at 10 km/h leave the train near 1000.14 m, which truncates to a start of 1000.
    const double start = static_cast<double>(TruncToInt(state.location));
    const struct {
        double d;
        int32_t power;
    } cases[] = {{20.0, 4}, {27.0, 3}, {60.0, 3}, {102.0, 3}, {110.0, 4}};
    for (const auto& c : cases) {
        // Only the location jumps; the speed stays at 10 km/h, where the law keeps asking for 4,
        // so a 3 comes from the lamp sequence.
        state.location = start + c.d;
        Step(20);
        EXPECT_EQ(out.power, c.power) << "d = " << c.d;
    }
}

TEST_F(AtoFrame, ProtectionChimesOnlyWhileTheAtoIsNotDriving) {
    sound[kSoundChime] = kUnwritten;
    Beacon(kBeaconLineSpeed, 0, 0.0f, 70);
    EXPECT_EQ(sound[kSoundChime], kSoundPlayOnce) << "ATO selected but not driving";
    Start();
    At(10.0f, 5);
    // Marked again after the run's frames, so only the next beacon and its frame can change the
    // slot.
    sound[kSoundChime] = kUnwritten;
    Beacon(kBeaconLineSpeed, 0, 0.0f, 60);
    At(10.0f);
    EXPECT_EQ(sound[kSoundChime], kUnwritten);
}

TEST_F(AtoFrame, DoorsOpeningOnTheMoveHoldTheTrainUntilTheyClose) {
    Start();
    At(20.0f, 5);
    DoorOpen();
    At(20.0f);
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(out.power, 0) << "no traction with the doors open";
    EXPECT_EQ(panel[kPanelAtoRun], 9);
    At(0.0f);
    DoorClose();
    // At rest with the doors closed, this frame ends the interrupted phase 9; the standby brake is
    // checked one frame later.
    At(0.0f);
    EXPECT_EQ(panel[kPanelAtoRun], 0);
    At(0.0f);
    EXPECT_EQ(out.brake, 5);
    EXPECT_EQ(panel[kPanelAtoReady], 1) << "the doors opened, so a new start is possible";
}

}  // namespace
}  // namespace cabsignal::test
