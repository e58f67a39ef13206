// The ATO around its driving law: selection and start, station stops, interruptions by the
// driver, the doors and the reverser, the holding brakes and lamps, and the vigilance cycle.
#include <functional>
#include <vector>

#include "tests/unit/autodrive_fixture.h"

namespace cabsignal::test {
namespace {

using AtoStart = AtoCab;

// Key 0 acts on its release, so the frame between Press and Release must still find atorun at 0.
// The panel checks come after a Frame because events change state and sounds, while lamps are
// written by frames.
TEST_F(AtoStart, ReleasingKey0StartsARunWhenAllNineConditionsHold) {
    SetLocation(1000.0);
    ReadyAtStation(3000);
    EXPECT_EQ(panel[kPanelAtoReady], 1);
    EXPECT_EQ(panel[kPanelAtoSelected], 1);
    EXPECT_EQ(panel[kPanelDoorsClosed], 1);
    EXPECT_EQ(out.brake, 5) << "standing on the standby brake";
    EXPECT_EQ(out.power, 0);

    Press(kKeyAtoStart);
    Frame();
    EXPECT_EQ(ato.atorun, 0) << "the press does nothing";
    Release(kKeyAtoStart);
    Frame();
    // Phase 1 is the departure from standstill. Once the train moves, as at 5 km/h in a later
    // test, the phase is 2.
    EXPECT_EQ(panel[kPanelAtoRun], 1);
    EXPECT_EQ(panel[kPanelDvsStage], 1);
    EXPECT_EQ(panel[kPanelAtoReady], 1) << "lit while departing at a station";
    EXPECT_EQ(out.power, 2);
    EXPECT_EQ(out.brake, 0);
    // CheckATO stays false while a run is on, even an interrupted one. The station stop tests
    // expect true after a run has ended at its stop.
    EXPECT_FALSE(CheckATO());
}

// Each row begins from a cab that is ready to start and spoils one condition, so a start that
// still succeeds points straight at the check that failed.
TEST_F(AtoStart, EachMissingConditionBlocksTheStart) {
    const struct {
        const char* name;
        // The lambdas capture this because they must act on the running fixture. std::function
        // gives their different types one common field type.
        std::function<void()> spoil;
    } cases[] = {
        {"ATO deselected", [this] { Tap(kKeyAtoSelect); }},
        {"creeping at 0.01 km/h", [this] { SetSpeed(0.01f); }},
        {"protection outside the ATO modes",
         [this] {
             route.trainmode = kModeRestricted;
             Frame();
         }},
        {"station mode cleared by a type-1 beacon", [this] { Beacon(kBeaconAuthority, 0, 20.0f, 0); }},
        {"doors open", [this] { DoorOpen(); }},
        {"power handle at notch 1", [this] { SetPower(1); }},
        {"brake handle at notch 1", [this] { SetBrake(1); }},
        {"no door opening since the last start",
         [this] {
             // This row uses up the start itself. The release begins a run, and at 2998 m the
             // train stands 2 m short of the stop at 3000 m, so the run ends. The doors have not
             // opened since, which is the one condition left unmet.
             Release(kKeyAtoStart);
             Frame();
             SetLocation(2998.0);  // at the stop: the run ends at once
             Frame();
             Frame();
         }},
    };
    for (const auto& c : cases) {
        // GoogleTest calls SetUp once per test, not once per row, so the loop resets the modules
        // itself. Without this the deselected ATO of the first row would also block the start in
        // the rows after it.
        ResetAllModules();
        SetUp();
        SetLocation(1000.0);
        ReadyAtStation(3000);
        c.spoil();
        Frame();
        // The value before the release is kept so that two things can be told apart: the release
        // changed nothing, and no run was on beforehand either.
        const int32_t before = ato.atorun;
        Release(kKeyAtoStart);
        // No frame runs after the release, so this lamp still shows how the last frame judged the
        // spoiled condition.
        EXPECT_EQ(panel[kPanelAtoReady], 0) << c.name;
        EXPECT_EQ(ato.atorun, before) << c.name;
        EXPECT_EQ(ato.atorun, 0) << c.name;
    }
}

TEST_F(AtoStart, StartReadyLampStaysDarkWhileARunIsOnAndTheStartKeyIsIgnored) {
    Running();
    // A start sets the vigilance stage to 1. Stage 2 is planted here as a marker, and its survival
    // proves that the release was ignored.
    ato.dvsmode = 2;
    Release(kKeyAtoStart);
    EXPECT_EQ(ato.dvsmode, 2) << "a second start would re-arm the vigilance cycle";
    SetSpeed(5.0f);
    Frame();
    EXPECT_EQ(ato.atorun, 2);
    EXPECT_EQ(panel[kPanelAtoReady], 0);
}

// The limit is exactly 0: at 0.01 km/h the key is already refused. The same key selects and
// deselects, so each Tap that is accepted flips the selection.
TEST_F(AtoStart, Key7SelectsAndDeselectsOnlyAtADeadStop) {
    HandsOff();
    SetSpeed(0.01f);
    Tap(kKeyAtoSelect);
    Frame();
    EXPECT_EQ(panel[kPanelAtoSelected], 0);
    SetSpeed(0.0f);
    Tap(kKeyAtoSelect);
    Frame();
    EXPECT_EQ(panel[kPanelAtoSelected], 1);
    // A run phase and a vigilance stage are forced in so that deselecting has something to clear.
    // Both lamps must then read 0 after one frame.
    ato.atorun = 3;
    ato.dvsmode = 2;
    Tap(kKeyAtoSelect);
    Frame();
    EXPECT_EQ(panel[kPanelAtoSelected], 0);
    EXPECT_EQ(panel[kPanelAtoRun], 0);
    EXPECT_EQ(panel[kPanelDvsStage], 0);
    EXPECT_EQ(out.brake, 0) << "deselected, the ATO holds nothing";
}

// HandsOff is left out on purpose, so the ATO has no handle positions to judge. It is then
// selected but unavailable and holds with brake 8, not with the 5 of the standby brake.
TEST_F(AtoStart, UnreportedHandlesLeaveTheAtoUnavailableAndHoldingTheTrain) {
    Tap(kKeyAtoSelect);
    Frame();
    EXPECT_EQ(ato.atostate, 0);
    EXPECT_EQ(panel[kPanelAtoLamp], 0);
    EXPECT_EQ(out.brake, 8);
    // Unselected, the ATO leaves the protection's brake alone.
    Tap(kKeyAtoSelect);
    Frame();
    EXPECT_EQ(out.brake, 0);
}

using StationStops = AtoCab;

// Section data counts as a stop position from 21 upwards, and the number itself is the position:
// 21 sets nextstop to 21, while 20 leaves both fields untouched.
TEST_F(StationStops, StationBeaconsAnnounceTheStopAndDoorEventsTakeItOver) {
    const struct {
        const char* name;
        int32_t type;
        int32_t data;
        bool stationmode;
        int32_t nextstop;
    } cases[] = {
        {"section code 20 is no stop", 2, 20, false, 0},
        {"21 is a stop position", 2, 21, true, 21},
        {"other beacon types are ignored", 11, 5000, false, 0},
    };
    for (const auto& c : cases) {
        // A fresh Autodrive wipes the previous row's stop without resetting the other modules.
        ato = Autodrive{};
        Beacon(c.type, 0, 10.0f, c.data);
        EXPECT_EQ(ato.stationmode, c.stationmode) << c.name;
        EXPECT_EQ(ato.nextstop, c.nextstop) << c.name;
    }

    // The second half is one continuous sequence, so its order matters. The opening finds no stop
    // and leaves thisstop at 0. The section beacon then stores 5000 in nextstop only, and the
    // type-1 beacon clears stationmode but keeps nextstop, so the closing can still copy 5000 to
    // thisstop.
    ato = Autodrive{};
    DoorOpen();
    EXPECT_EQ(ato.thisstop, 0) << "no stop announced yet";
    Beacon(kBeaconSection, 0, 10.0f, 5000);
    EXPECT_EQ(ato.thisstop, 0) << "taken over only at a door event";
    Beacon(kBeaconAuthority, 0, 10.0f, 0);
    EXPECT_FALSE(ato.stationmode);
    EXPECT_EQ(ato.nextstop, 5000);
    DoorClose();
    EXPECT_EQ(ato.thisstop, 5000);
}

// Two conditions must hold together: speed 0 and less than 5 m left to the stop. An overshoot
// counts as well, since its remaining distance is negative.
TEST_F(StationStops, RestWithin5MetresEndsTheRunAndTheStandbyBrakeHolds) {
    const struct {
        const char* name;
        double shortOfStop;  // m short of the stop position
        float speed;
        bool ends;
    } cases[] = {
        {"at rest 3 m short", 3.0, 0.0f, true},
        {"at rest beyond the stop", -2.0, 0.0f, true},
        {"still creeping 3 m short", 3.0, 0.05f, false},
        {"at rest 6 m short: driven on", 6.0, 0.0f, false},
    };
    for (const auto& c : cases) {
        ResetAllModules();
        SetUp();
        Running(2000.0);
        // With the stop at 3000 m, 3 m short gives 2997 m, and the negative entry gives 3000 -
        // (-2) = 3002 m, past the stop.
        SetLocation(3000.0 - c.shortOfStop);
        SetSpeed(c.speed);
        Frame();
        EXPECT_EQ(panel[kPanelAtoRun] == 0, c.ends) << c.name;
        // The end of the run shows after the first frame. The handle outputs are checked after a
        // second one, when the standby brake is in force.
        Frame();
        if (c.ends) {
            EXPECT_EQ(out.brake, 5) << c.name;
            EXPECT_EQ(out.power, 0) << c.name;
            EXPECT_EQ(panel[kPanelDvsStage], 0) << c.name;
            EXPECT_TRUE(CheckATO()) << c.name;
        } else {
            EXPECT_EQ(out.brake, 0) << c.name;
            EXPECT_GT(out.power, 0) << c.name << ": the curve is above the speed";
        }
    }
}

// The remaining distance is 900 - 1000 = -100 m at speed 0, so the rule that ends a run after an
// overshoot applies in the very first frame.
TEST_F(StationStops, StartWithTheStopBehindEndsAtOnce) {
    SetLocation(1000.0);
    ReadyAtStation(900);
    Release(kKeyAtoStart);
    Frame();
    EXPECT_EQ(panel[kPanelAtoRun], 0);
    EXPECT_TRUE(CheckATO());
    Frame();
    EXPECT_EQ(out.brake, 5);
}

using Interruption = AtoCab;

// Phase 9 marks an interrupted run. It outlasts its cause: letting go of the handles or the button
// does not bring the driving law back, and the train stays held with brake 8.
TEST_F(Interruption, DriverHandlesAndPushButtonInterruptARun) {
    const struct {
        const char* name;
        int32_t power;
        int32_t brake;
        bool ebpb;
        int32_t holdBrake;
    } cases[] = {
        {"power handle moved", 1, 0, false, 8},
        {"brake handle moved", 0, 2, false, 8},
        {"push-button latched", 0, 0, true, 9},
    };
    for (const auto& c : cases) {
        ResetAllModules();
        SetUp();
        Running();
        SetSpeed(30.0f);
        Frame();
        ASSERT_EQ(panel[kPanelAtoLamp], 1) << c.name;
        // The reverser stays at 1, because moving it would suspend the run by another path. Even
        // with the driver's brake at notch 2 the output must be 8, the ATO's own hold.
        Handles(c.power, c.brake, 1);
        route.ebpb = c.ebpb;
        // The clock stands still for this frame, so the interruption has to follow from the inputs
        // alone and not from elapsed time.
        Frame(0);
        EXPECT_EQ(panel[kPanelAtoRun], 9) << c.name;
        EXPECT_EQ(out.brake, c.holdBrake) << c.name;
        EXPECT_FALSE(CheckATO()) << c.name;
        // Back to hands off, the interruption stays until the run ends.
        HandsOff();
        route.ebpb = false;
        Frame();
        EXPECT_EQ(panel[kPanelAtoRun], 9) << c.name;
        EXPECT_EQ(out.brake, 8) << c.name;
        EXPECT_EQ(out.power, 0) << c.name;
    }
}

TEST_F(Interruption, AtoLampFlashesWhileInterrupted) {
    Running();
    SetSpeed(30.0f);
    Frame();
    SetPower(2);
    // The first flashing frame switches the steady lamp dark; then 200 ms each way.
    const int32_t timeline[] = {0, 0, 1, 1, 0, 0, 1};
    // The frames fall at 0, 100, 200 and so on up to 600 ms after the interruption. The lamp is
    // dark at 0 and 100, lit at 200 and 300, dark at 400 and 500, and lit again at 600.
    for (int i = 0; i < 7; ++i) {
        Frame(i == 0 ? 0 : 100);
        EXPECT_EQ(panel[kPanelAtoLamp], timeline[i]) << "frame " << i;
    }
    HandsOff();
    // The run ends at rest near the stop; the lamp is steady again at once.
    SetSpeed(0.0f);
    SetLocation(2999.0);
    Frame();
    EXPECT_EQ(panel[kPanelAtoRun], 0);
    Frame();
    EXPECT_EQ(panel[kPanelAtoLamp], 1);
}

// The door events change the run and the vigilance stage at once, which is why atorun and dvsmode
// are read directly after them. The lamps and the brake follow with the next frame.
TEST_F(Interruption, DoorsOpeningOnTheMoveInterruptAndClosingEndsTheRun) {
    Running();
    SetSpeed(3.0f);
    Frame();
    ato.dvsmode = 2;
    DoorOpen();
    EXPECT_EQ(ato.atorun, 9);
    EXPECT_EQ(ato.dvsmode, 0);
    EXPECT_TRUE(ato.atodoor);
    Frame();
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(panel[kPanelAtoLamp], 0) << "flashing starts by going dark";
    EXPECT_EQ(panel[kPanelDoorsClosed], 0);
    DoorClose();
    EXPECT_EQ(ato.atorun, 0);
    Frame();
    EXPECT_EQ(panel[kPanelAtoRun], 0);
}

// Only forward movement during an active run turns an opening into an interruption. Rolling back
// at -1 km/h is treated like standing, and a run already in phase 9 or 0 goes to 0. Closing ends
// the run even at speed.
TEST_F(Interruption, DoorEventsOtherwiseEndTheRun) {
    const struct {
        const char* name;
        int32_t run;
        float speed;
        bool open;
        int32_t runAfter;
    } cases[] = {
        {"open while moving", 2, 3.0f, true, 9},
        {"open while rolling back", 2, -1.0f, true, 0},
        {"open at rest", 2, 0.0f, true, 0},
        {"open while interrupted", 9, 3.0f, true, 0},
        {"open while stopped", 0, 3.0f, true, 0},
        {"close while moving", 3, 3.0f, false, 0},
        {"open while held at the authority end", 4, 3.0f, true, 9},
    };
    for (const auto& c : cases) {
        // The phase is planted and ATODoor is called directly, with no frame in between, so no
        // other part of the cycle can alter the result.
        ato.atorun = c.run;
        SetSpeed(c.speed);
        ATODoor(c.open);
        EXPECT_EQ(ato.atorun, c.runAfter) << c.name;
    }
}

// Unlike an interruption, a suspension keeps the phase. Only availability is lost, so atorun stays
// at 2 behind the dark lamp and brake 8, and the run goes on without a new start.
TEST_F(Interruption, ReverserOutOfForwardSuspendsTheRunInItsPhase) {
    Running();
    SetSpeed(20.0f);
    Frame();
    ASSERT_EQ(ato.atorun, 2);
    SetReverser(0);
    Frame();
    EXPECT_EQ(panel[kPanelAtoLamp], 0);
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(panel[kPanelAtoRun], 2);
    SetReverser(1);
    Frame();
    EXPECT_EQ(panel[kPanelAtoLamp], 1);
    EXPECT_EQ(out.brake, 0) << "the law resumes one frame after availability returns";
    EXPECT_EQ(out.power, 0);
    // Power returns only here: the first frame after the reverser is back releases the brake with
    // power 0, and the second gives notch 4.
    Frame();
    EXPECT_EQ(out.power, 4);
    EXPECT_EQ(panel[kPanelAtoRun], 2);
}

TEST_F(Interruption, LeavingTheAtoModesSuspendsTheRun) {
    Running();
    SetSpeed(20.0f);
    Frame();
    route.trainmode = kModeRestricted;
    Frame();
    EXPECT_EQ(ato.atostate, 0);
    EXPECT_EQ(out.brake, 8);
    EXPECT_EQ(panel[kPanelAtoRun], 2);
    // The first mode proves the way back from state 0 to 2. The next two show that a change
    // between these modes does not suspend the run again.
    for (int32_t mode : {kModeFollow40, kModeStandby, kModeCabAuthority}) {
        route.trainmode = mode;
        Frame();
        EXPECT_EQ(ato.atostate, 2) << mode;
    }
}

using Vigilance = AtoCab;

// One frame's vigilance outputs, kept together so that a whole run can be recorded first and
// checked at chosen times afterwards.
struct DvsFrame {
    int32_t stage;
    int32_t lamp;
    int32_t sound;  // kUnwritten when the frame wrote nothing
};
constexpr int32_t kUnwritten = 12345;

TEST_F(Vigilance, EscalatesFromWarningToChimeToAlarmAndKey8Acknowledges) {
    Running();  // started one 20-ms frame ago
    // Running has already spent one 20-ms frame. Setting the clock back to the start puts frame k
    // at exactly k * 100 ms; otherwise the frames would come at 120, 220 and so on, and miss the
    // limits at 45000, 65000 and 85000.
    const int32_t start = state.time - 20;
    state.time = start;
    // 100-ms frames from the start; what each frame showed and wrote to sound 4.
    std::vector<DvsFrame> seen(901);
    for (int32_t k = 1; k <= 900; ++k) {
        // The marker is put back before each frame, so a sound written once can be told from one
        // written on every frame.
        sound[kSoundDvs] = kUnwritten;
        Frame(100);
        seen[static_cast<size_t>(k)] = {panel[kPanelDvsStage], panel[kPanelDvsLamp], sound[kSoundDvs]};
    }
    // Flashing is 500 ms lit and 500 ms dark, counted from the first lit frame. After the change
    // at 45000 the lamp lights at 45100, goes dark at 45600 and lights again at 46100.
    const struct {
        int32_t atMs;
        DvsFrame expect;
    } marks[] = {
        {44900, {1, 0, kUnwritten}},
        {45000, {2, 0, kUnwritten}},  // the stage changes; flashing begins next frame
        {45100, {2, 1, kUnwritten}},
        {45500, {2, 1, kUnwritten}},
        {45600, {2, 0, kUnwritten}},
        {46100, {2, 1, kUnwritten}},
        {64900, {2, 0, kUnwritten}},
        {65000, {3, 0, kUnwritten}},
        {65100, {3, 1, kSoundPlayOnce}},  // chime with each lamp-on
        {65200, {3, 1, kUnwritten}},
        {65600, {3, 0, kUnwritten}},
        {66100, {3, 1, kSoundPlayOnce}},
        {85000, {4, 0, kUnwritten}},
        {85100, {4, 1, kSoundLoop}},  // alarm: steady lamp, looping sound on every frame
        {90000, {4, 1, kSoundLoop}},
    };
    for (const auto& m : marks) {
        // A time divided by 100 is the frame's index, so 45000 ms is seen[450].
        const DvsFrame& f = seen[static_cast<size_t>(m.atMs / 100)];
        EXPECT_EQ(f.stage, m.expect.stage) << "+" << m.atMs;
        EXPECT_EQ(f.lamp, m.expect.lamp) << "+" << m.atMs;
        EXPECT_EQ(f.sound, m.expect.sound) << "+" << m.atMs;
    }
    int chimes = 0;
    // The chimes fall at 65100, 66100 and so on to 84100 ms, which makes 20. At 85100 the looping
    // alarm has taken over and is not counted.
    for (const DvsFrame& f : seen) chimes += f.sound == kSoundPlayOnce ? 1 : 0;
    EXPECT_EQ(chimes, 20) << "one chime per second from 65 s to 85 s";

    Tap(kKeyDvsAck);
    // The key writes the stop command itself, before any frame runs. The frame that follows must
    // not start the loop again.
    EXPECT_EQ(sound[kSoundDvs], kSoundStop);
    Frame(100);
    EXPECT_EQ(panel[kPanelDvsStage], 1);
    EXPECT_EQ(panel[kPanelDvsLamp], 1) << "an acknowledged alarm stays on record";
    EXPECT_EQ(sound[kSoundDvs], kSoundStop);
    // Counting restarts from the acknowledgement.
    const int32_t ack = state.time - 100;
    while (state.time - ack < 44900) Frame(100);
    // The last frame stands at 44900 ms after the acknowledgement, still in stage 1. The next one
    // reaches 45000 ms and raises the stage.
    EXPECT_EQ(panel[kPanelDvsStage], 1);
    Frame(100);
    EXPECT_EQ(panel[kPanelDvsStage], 2);
}

// Each cycle is 400 frames of 100 ms, or 40 s, which stays below the 45 s limit. Together the five
// cycles last 200 s, far beyond the 85 s alarm, so only a restart at each acknowledgement can hold
// stage 1.
TEST_F(Vigilance, AcknowledgingEvery40SecondsKeepsTheCycleArmed) {
    Running();
    for (int cycle = 0; cycle < 5; ++cycle) {
        for (int i = 0; i < 400; ++i) {
            Frame(100);
            ASSERT_EQ(panel[kPanelDvsStage], 1) << "cycle " << cycle << " frame " << i;
        }
        Tap(kKeyDvsAck);
    }
    // The alarm stage was never reached, so there is no record to keep the lamp lit, unlike after
    // an acknowledged alarm.
    EXPECT_EQ(panel[kPanelDvsLamp], 0);
    EXPECT_FALSE(ato.overtime);
}

// The train is ready but not started, so the stage is 0. In a running cycle this key writes a stop
// command at once; here the marker must survive, and the key must not arm the cycle either.
TEST_F(Vigilance, Key8DoesNothingWhileTheCycleIsOff) {
    SetLocation(1000.0);
    ReadyAtStation(3000);
    sound[kSoundDvs] = 12345;
    Tap(kKeyDvsAck);
    EXPECT_EQ(sound[kSoundDvs], 12345);
    Frame();
    EXPECT_EQ(panel[kPanelDvsStage], 0);
}

// The loop would go on sounding if the cycle just went off, so each way out of the alarm stage has
// to write a stop command as well.
TEST_F(Vigilance, AlarmStopsWhenTheCycleIsSwitchedOffOtherThanByKey8) {
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"doors open", [this] { DoorOpen(); }},
        {"ATO switched off", [this] { Tap(kKeyAtoSelect); }},
        {"standby hold after the stop",
         [this] {
             // At rest 1 m short of the stop the run ends in this frame, and the vigilance cycle
             // ends with it.
             SetLocation(2999.0);
             Frame();
         }},
    };
    for (const auto& c : cases) {
        ResetAllModules();
        SetUp();
        Running();
        SetSpeed(0.0f);  // at rest far from the stop: the run goes on
        while (ato.dvsmode != 4) Frame(100);
        // The loop begins one frame after the change to stage 4, as at 85000 and 85100 ms in the
        // escalation test.
        Frame(100);
        ASSERT_EQ(sound[kSoundDvs], kSoundLoop) << c.name;
        c.act();
        Frame(100);
        EXPECT_EQ(panel[kPanelDvsStage], 0) << c.name;
        EXPECT_EQ(sound[kSoundDvs], kSoundStop) << c.name;
        EXPECT_FALSE(ato.overtime) << c.name;
        // A second frame proves that the stop command stays in place.
        Frame(100);
        EXPECT_EQ(sound[kSoundDvs], kSoundStop) << c.name;
    }
}

// The chime of stage 3 plays once and needs no stop command. The marker is set as stage 3 begins,
// and the next frame would bring the first chime, so an intact marker shows neither a stop nor a
// chime.
TEST_F(Vigilance, LeavingTheWarningStagesOtherwiseLeavesTheSoundAlone) {
    Running();
    SetSpeed(0.0f);
    while (ato.dvsmode != 3) Frame(100);
    sound[kSoundDvs] = 12345;
    DoorOpen();
    Frame(100);
    EXPECT_EQ(panel[kPanelDvsStage], 0);
    EXPECT_EQ(sound[kSoundDvs], 12345);
    EXPECT_EQ(panel[kPanelDvsLamp], 0);
}

}  // namespace
}  // namespace cabsignal::test
