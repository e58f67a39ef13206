// The windshield as the driver and the route meet it: the wiper switch and its sweeps, the
// bounded catch-up after a long frame, rain beacons, drop ticks and the drop pool's books.
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "fixture.h"

namespace cabsignal::test {
namespace {

constexpr int32_t kWiperPanel = 80;  // defaults of the option slots
constexpr int32_t kUpKey = 3;
constexpr int32_t kDownKey = 4;
constexpr int32_t kSweepSound = 20;  // the tests give the optional sounds channels
constexpr int32_t kDropSound = 30;

class WindshieldCab : public Cab {
protected:
    void SetUp() override {
        Cab::SetUp();
        state.time = 100000;
        Boot();
    }

    // A pool away from the cells that the protection and the ATO write, so that what the
    // tests see in the cells is the windshield's alone. Call before the first frame.
    void UseQuietPool(int32_t base, int32_t count) {
        gOpts[optDropPanelBase] = base;
        gOpts[optDropCount] = count;
        InitWindshield();
    }

    void RainBeacon(int32_t intensity) { Beacon(kBeaconRain, 0, 0.0f, intensity); }

    // Frames of 10 ms, one wiper step each, until `done` holds; returns the frames run.
    template <typename Done>
    int StepUntil(Done done, int maxFrames = 10000) {
        for (int n = 1; n <= maxFrames; ++n) {
            Step(10);
            if (done()) return n;
        }
        ADD_FAILURE() << "condition not reached in " << maxFrames << " frames";
        return maxFrames;
    }

    int ShownIn(int32_t first, int32_t last) {
        int n = 0;
        for (int32_t c = first; c <= last; ++c) n += panel[c] == 1;
        return n;
    }

    // dropList is a permutation of the pool, dropListPos its inverse, the free part within
    // bounds, and every cell no other module writes shows 1 exactly while its drop is shown.
    ::testing::AssertionResult PoolConsistent(const std::set<int32_t>& foreign = {}) {
        const int32_t base = gOpts[optDropPanelBase];
        const int32_t count = gOpts[optDropCount];
        if (shield.unusedDrops < 0 || shield.unusedDrops > count)
            return ::testing::AssertionFailure() << "unusedDrops " << shield.unusedDrops;
        std::vector<bool> seen(static_cast<size_t>(count), false);
        for (int32_t j = 0; j < count; ++j) {
            const int32_t k = shield.dropList[j] - base;
            if (k < 0 || k >= count || seen[static_cast<size_t>(k)])
                return ::testing::AssertionFailure() << "dropList[" << j << "] = " << shield.dropList[j];
            seen[static_cast<size_t>(k)] = true;
            if (shield.dropListPos[k] != j)
                return ::testing::AssertionFailure() << "dropListPos[" << k << "] = " << shield.dropListPos[k]
                                                     << ", drop is at " << j;
        }
        for (int32_t k = 0; k < count; ++k) {
            const int32_t cell = base + k;
            if (foreign.count(cell) != 0) continue;
            const bool shown = shield.dropListPos[k] >= shield.unusedDrops;
            if ((panel[cell] == 1) != shown)
                return ::testing::AssertionFailure() << "cell " << cell << " holds " << panel[cell]
                                                     << " but its drop is " << (shown ? "shown" : "free");
        }
        return ::testing::AssertionSuccess();
    }
};

using Wiper = WindshieldCab;

TEST_F(Wiper, FirstFrameOnlyStartsTheStepTimer) {
    Step();
    EXPECT_EQ(panel[kWiperPanel], 0) << "the first frame shows only the hand-over";
    Step(9);
    EXPECT_EQ(panel[kWiperPanel], 0) << "one period has not passed yet";
    Step(1);
    EXPECT_EQ(panel[kWiperPanel], 100);
}

TEST_F(Wiper, SwitchedOffItRewritesRestAndClearsTheLastCellWithoutTouchingThePool) {
    Step();
    for (int n = 0; n < 30; ++n) {
        panel[kWiperPanel] = 55;
        panel[250] = 9;  // the rest cell owns no drop, whatever it holds
        Step(10 + n % 3 * 10);
        ASSERT_EQ(panel[kWiperPanel], 100) << "frame " << n;
        ASSERT_EQ(panel[250], 0) << "frame " << n;
    }
    EXPECT_EQ(shield.unusedDrops, 50);
}

TEST_F(Wiper, UpFromOffSweepsAtOnceThenRestsAFullPause) {
    gOpts[optWiperSound] = kSweepSound;
    Step();
    Step(10);
    sound[13] = kSoundStop;
    Press(kUpKey);
    EXPECT_EQ(sound[13], 1) << "switch click";
    EXPECT_EQ(sound[kSweepSound], kSoundStop);

    // One full cycle without stopping at 0: 99 down to 0, then back up to 100.
    for (int k = 1; k <= 200; ++k) {
        Step(10);
        ASSERT_EQ(panel[kWiperPanel], k <= 100 ? 100 - k : k - 100) << "step " << k;
        if (k == 1) {
            EXPECT_EQ(sound[kSweepSound], 1) << "sweep sound at the start";
        }
    }
    sound[kSweepSound] = kSoundStop;

    // The pause counts from the first step at rest, 10 ms after the return.
    Step(10);
    const int32_t firstAtRest = state.time;
    const int frames = StepUntil([&] { return panel[kWiperPanel] != 100; });
    EXPECT_EQ(state.time - firstAtRest, 3000);
    EXPECT_EQ(panel[kWiperPanel], 99);
    EXPECT_EQ(sound[kSweepSound], 1) << "sweep sound once the pause is over";
    EXPECT_EQ(frames, 300);
}

TEST_F(Wiper, DownInMidSweepFinishesTheCycleThenWaitsAFullPause) {
    Step();
    Step(10);
    Press(kUpKey);
    Press(kUpKey);
    ASSERT_EQ(shield.wiperMode, 2);

    // Continuous: through rest without stopping.
    for (int k = 1; k <= 250; ++k) {
        Step(10);
        const int expected = k <= 100 ? 100 - k : k <= 200 ? k - 100 : 300 - k;
        ASSERT_EQ(panel[kWiperPanel], expected) << "step " << k;
    }
    sound[13] = kSoundStop;
    Press(kDownKey);
    EXPECT_EQ(sound[13], 1);
    EXPECT_EQ(shield.wiperMode, 1);

    const int toRest = StepUntil([&] { return panel[kWiperPanel] == 100; });
    EXPECT_EQ(toRest, 150) << "50 steps down to 0, 100 back up";
    Step(10);
    const int32_t firstAtRest = state.time;
    StepUntil([&] { return panel[kWiperPanel] != 100; });
    EXPECT_EQ(state.time - firstAtRest, 3000);
}

enum class Hold { Kept, Idle, PauseOver };
struct KeyCase {
    const char* name;
    int32_t mode;
    int32_t pause;
    int32_t key;
    int32_t upKey;
    int32_t downKey;
    int32_t modeAfter;
    bool click;
    Hold hold;
};
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

class WiperSwitch : public WindshieldCab, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(WiperSwitch, ChangesModeAndClicks) {
    const KeyCase& c = GetParam();
    gOpts[optWiperPauseTime] = c.pause;
    gOpts[optWiperUpKey] = c.upKey;
    gOpts[optWiperDownKey] = c.downKey;
    Step();
    shield.wiperMode = c.mode;
    shield.holdWiper = 777;
    sound[13] = kSoundStop;
    Press(c.key);
    EXPECT_EQ(shield.wiperMode, c.modeAfter);
    EXPECT_EQ(sound[13], c.click ? 1 : kSoundStop);
    const int32_t hold = c.hold == Hold::Kept ? 777 : c.hold == Hold::Idle ? -1 : state.time - c.pause - 1;
    EXPECT_EQ(shield.holdWiper, hold);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WiperSwitch,
    ::testing::Values(
        KeyCase{"OffUp", 0, 3000, 3, 3, 4, 1, true, Hold::PauseOver},
        KeyCase{"OffUpNoPause", 0, 0, 3, 3, 4, 2, true, Hold::Kept},
        KeyCase{"IntermittentUp", 1, 3000, 3, 3, 4, 2, true, Hold::Kept},
        KeyCase{"IntermittentUpNoPause", 1, 0, 3, 3, 4, 2, true, Hold::Kept},
        KeyCase{"ContinuousUp", 2, 3000, 3, 3, 4, 2, false, Hold::Kept},
        KeyCase{"ContinuousUpNoPauseClicks", 2, 0, 3, 3, 4, 2, true, Hold::Kept},
        KeyCase{"OffDown", 0, 3000, 4, 3, 4, 0, false, Hold::Kept},
        KeyCase{"OffDownNoPause", 0, 0, 4, 3, 4, 0, false, Hold::Kept},
        KeyCase{"IntermittentDown", 1, 3000, 4, 3, 4, 0, true, Hold::Kept},
        KeyCase{"ContinuousDown", 2, 3000, 4, 3, 4, 1, true, Hold::Idle},
        KeyCase{"ContinuousDownNoPause", 2, 0, 4, 3, 4, 0, true, Hold::Kept},
        KeyCase{"OtherKey", 1, 3000, 5, 3, 4, 1, false, Hold::Kept},
        KeyCase{"SameCodeForBothActsAsUp", 1, 3000, 9, 9, 9, 2, true, Hold::Kept},
        KeyCase{"RemappedDown", 2, 3000, 11, 10, 11, 1, true, Hold::Idle}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

TEST_F(Wiper, LongFrameMakesTwentyStepsAndUsesUpOnePeriod) {
    Step();
    Press(kUpKey);
    Press(kUpKey);
    Step(10);
    ASSERT_EQ(panel[kWiperPanel], 99);
    // 50 periods due: 20 steps and one period used up; 29 left, plus one per 10 ms frame.
    const struct {
        int32_t ms;
        int32_t position;
    } frames[] = {{500, 79}, {10, 59}, {10, 49}, {10, 48}, {10, 47}};
    for (const auto& f : frames) {
        Step(f.ms);
        EXPECT_EQ(panel[kWiperPanel], f.position) << "at " << state.time;
    }
}

// A stroke time under 100 ms gives a period of 0 or less: every poll fires, so each frame
// makes the most steps a frame may.
TEST_F(Wiper, StrokeTimeWithoutPeriodIsBoundedPerFrame) {
    for (int32_t strokeTime : {50, 0, -500}) {
        SCOPED_TRACE(strokeTime);
        ResetAllModules();
        state.time = 100000;
        Boot();
        gOpts[optWiperStrokeTime] = strokeTime;
        Step();
        Press(kUpKey);
        Press(kUpKey);
        for (int32_t expected : {80, 60, 40, 20, 0, 20}) {
            Step(10);
            EXPECT_EQ(panel[kWiperPanel], expected);
        }
    }
}

TEST_F(Wiper, SwitchedOffByOptionItNeitherMovesNorClears) {
    gOpts[optWiperPanel] = -1;
    Step();
    Press(kUpKey);
    Press(kUpKey);
    panel[kWiperPanel] = 77;
    for (int32_t c = 200; c <= 250; ++c) panel[c] = 5;  // what the cells held before
    for (int n = 0; n < 300; ++n) Step(10);
    EXPECT_EQ(panel[kWiperPanel], 77);
    EXPECT_EQ(panel[250], 5) << "nobody clears the rest cell";
    EXPECT_EQ(panel[249], 5);
    EXPECT_EQ(shield.wiperPosition, 100);
}

using RainDrops = WindshieldCab;

// The host's runtime generator with its start seed; the pool picks and the tick intervals
// below depend on it.
TEST_F(RainDrops, RandomNumbersFollowTheHostRuntimeAndRestartOnlyWithTheModule) {
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    ResetAllModules();
    for (int32_t v : expected) EXPECT_EQ(WindshieldRand(), v);
    ResetAllModules();
    EXPECT_EQ(WindshieldRand(), 41);
    InitWindshield();
    Initialize(2);
    EXPECT_EQ(WindshieldRand(), 18467) << "initialisation does not reseed";
}

struct FirstTickCase {
    const char* name;
    int32_t firstCellHolds;
    bool placed;
    int32_t secondDropCell;
};
std::ostream& operator<<(std::ostream& os, const FirstTickCase& c) { return os << c.name; }
class FirstTicks : public WindshieldCab, public ::testing::WithParamInterface<FirstTickCase> {};

TEST_P(FirstTicks, DropGoesOnlyIntoACellHoldingZero) {
    const FirstTickCase& c = GetParam();
    UseQuietPool(130, 50);
    gOpts[optDropSound] = kDropSound;
    Step();
    Step(10);
    panel[130] = c.firstCellHolds;  // the first pick of the generator is drop 0
    RainBeacon(100);
    Step(1);
    EXPECT_EQ(sound[kDropSound], 1) << "the first tick comes at the next frame";
    EXPECT_EQ(panel[130], c.placed ? 1 : c.firstCellHolds);
    EXPECT_EQ(ShownIn(131, 180), 0);
    EXPECT_EQ(shield.unusedDrops, c.placed ? 49 : 50);

    // The tick still drew the interval: 20000/100 + 18467 % 160 - 80 = 187 ms, counted from
    // the beacon, since the first tick advanced the timer by the interval of 0 it had then.
    sound[kDropSound] = kSoundStop;
    Step(185);
    EXPECT_EQ(sound[kDropSound], kSoundStop);
    EXPECT_EQ(ShownIn(131, 180), 0);
    Step(1);
    EXPECT_EQ(sound[kDropSound], 1);
    EXPECT_EQ(panel[c.secondDropCell], 1);
    EXPECT_EQ(ShownIn(131, 180), 1);
    panel[130] = 0;
    EXPECT_TRUE(PoolConsistent({130}));
}

INSTANTIATE_TEST_SUITE_P(Table, FirstTicks,
                         ::testing::Values(FirstTickCase{"Empty", 0, true, 144},
                                           FirstTickCase{"Positive", 5, false, 150},
                                           FirstTickCase{"Negative", -1, false, 150}),
                         [](const ::testing::TestParamInfo<FirstTickCase>& p) { return std::string(p.param.name); });

TEST_F(RainDrops, HeavyRainTicksEvery120To279Ms) {
    UseQuietPool(130, 50);
    gOpts[optDropSound] = kDropSound;
    Step();
    RainBeacon(100);
    std::vector<int32_t> ticks;
    for (int n = 0; n < 40000; ++n) {
        sound[kDropSound] = kSoundStop;
        Step(1);
        if (sound[kDropSound] == 1) ticks.push_back(state.time);
    }
    ASSERT_GT(ticks.size(), 140u);
    std::set<int32_t> intervals;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const int32_t gap = ticks[i] - ticks[i - 1];
        EXPECT_GE(gap, 120);
        EXPECT_LE(gap, 279);
        intervals.insert(gap);
    }
    EXPECT_GT(intervals.size(), 40u) << "intervals are drawn, not fixed";
    EXPECT_EQ(shield.unusedDrops, 0) << "the parked wiper clears none of them";
    EXPECT_EQ(ShownIn(130, 179), 50);
}

TEST_F(RainDrops, AtMostOneTickPerFrame) {
    UseQuietPool(130, 50);
    Step();
    RainBeacon(100);
    for (int n = 1; n <= 20; ++n) {
        Step(1000);
        ASSERT_EQ(ShownIn(130, 179), n) << "one drop per long frame, not one per interval due";
    }
    EXPECT_TRUE(PoolConsistent());
}

TEST_F(RainDrops, IgnoredBeaconsChangeNothing) {
    const ATS_BEACONDATA beacons[] = {{21, 0, 0.0f, 101}, {21, 0, 0.0f, -1}, {20, 0, 0.0f, 50}, {22, 0, 0.0f, 50}};
    UseQuietPool(130, 50);
    gOpts[optDropSound] = kDropSound;
    Step();
    for (const ATS_BEACONDATA& b : beacons) {
        SetBeaconData(b);
        EXPECT_EQ(shield.rain, 0) << "type " << b.type << " data " << b.data;
    }
    for (int n = 0; n < 500; ++n) Step(20);
    EXPECT_EQ(sound[kDropSound], kSoundStop);
    EXPECT_EQ(ShownIn(130, 180), 0);
}

TEST_F(RainDrops, ShownDropsStayAfterTheRainUntilWiped) {
    UseQuietPool(130, 50);
    gOpts[optDropSound] = kDropSound;
    Step();
    RainBeacon(100);
    for (int n = 0; n < 100; ++n) Step(20);
    const int shown = ShownIn(130, 179);
    ASSERT_GT(shown, 5);

    RainBeacon(0);
    sound[kDropSound] = kSoundStop;
    for (int n = 0; n < 250; ++n) Step(20);
    EXPECT_EQ(ShownIn(130, 179), shown);
    EXPECT_EQ(sound[kDropSound], kSoundStop) << "no ticks without rain";

    Press(kUpKey);
    Press(kUpKey);
    for (int n = 0; n < 100; ++n) Step(20);  // one full cycle
    EXPECT_EQ(ShownIn(130, 180), 0);
    EXPECT_EQ(shield.unusedDrops, 50);
    EXPECT_TRUE(PoolConsistent());
}

TEST_F(RainDrops, WithoutWiperDropsUseUpThePoolAndTicksGoOn) {
    gOpts[optWiperPanel] = -1;
    UseQuietPool(130, 10);
    gOpts[optDropSound] = kDropSound;
    Step();
    panel[140] = 5;
    RainBeacon(100);
    for (int n = 0; n < 1000; ++n) Step(20);
    EXPECT_EQ(ShownIn(130, 139), 10);
    EXPECT_EQ(shield.unusedDrops, 0);
    EXPECT_EQ(panel[140], 5) << "the last cell is only ever cleared, and only by the wiper";

    sound[kDropSound] = kSoundStop;
    for (int n = 0; n < 50; ++n) Step(20);
    EXPECT_EQ(sound[kDropSound], 1) << "ticks go on with nothing to place";
    EXPECT_TRUE(PoolConsistent());
}

TEST_F(RainDrops, DropCountIsClampedAtInitialisation) {
    const struct {
        int32_t configured;
        int32_t clamped;
    } cases[] = {{-5, 0}, {0, 0}, {50, 50}, {256, 256}, {300, 256}};
    for (const auto& c : cases) {
        gOpts[optDropCount] = c.configured;
        InitWindshield();
        EXPECT_EQ(gOpts[optDropCount], c.clamped) << c.configured;
        EXPECT_EQ(shield.unusedDrops, c.clamped) << c.configured;
    }
}

TEST_F(RainDrops, NoPoolMeansNoTicksAndNoClearing) {
    gOpts[optDropCount] = 0;
    InitWindshield();
    gOpts[optDropSound] = kDropSound;
    Step();
    panel[250] = 5;
    RainBeacon(100);
    for (int n = 0; n < 100; ++n) Step(20);
    EXPECT_EQ(sound[kDropSound], kSoundStop);
    EXPECT_EQ(panel[250], 5);
    EXPECT_EQ(panel[kWiperPanel], 100);
}

// The wiper runs before the rain in a frame: the cell it clears can take a new drop at once,
// and that drop is cleared only when the wiper comes by again. A positive value that is not
// a shown drop is cleared without touching the pool.
TEST_F(RainDrops, ClearedCellTakesADropInTheSameFrameAndKeepsItUntilTheNextPass) {
    UseQuietPool(130, 50);
    Step();
    Step(10);
    Press(kUpKey);
    Press(kUpKey);
    for (int k = 1; k <= 98; ++k) Step(10);
    ASSERT_EQ(panel[kWiperPanel], 2);
    panel[130] = 7;  // dirt in the cell of drop 0, the generator's first pick
    RainBeacon(100);
    Step(10);
    ASSERT_EQ(panel[kWiperPanel], 1);
    EXPECT_EQ(panel[130], 1) << "wiped to 0, then the tick placed drop 0";
    EXPECT_EQ(shield.unusedDrops, 49);
    Step(10);
    ASSERT_EQ(panel[kWiperPanel], 0);
    EXPECT_EQ(panel[130], 0);
    EXPECT_EQ(shield.unusedDrops, 50);
    EXPECT_TRUE(PoolConsistent());
}

// With the defaults the first pick is cell 200, where the ATO shows its vigilance stage.
TEST_F(RainDrops, DropInACellOfTheAtoNeverReachesTheCab) {
    const std::set<int32_t> foreign = {200, 201, 202, 203, 204, 205, 210, 211, 212, 222, 223, 224, 225};
    Step();
    Step(10);
    RainBeacon(100);
    Step(1);
    EXPECT_EQ(shield.unusedDrops, 49) << "the pool counts the drop as shown";
    EXPECT_EQ(panel[200], ato.dvsmode);
    Press(kUpKey);
    for (int n = 0; n < 1500; ++n) {
        Step(20);
        ASSERT_EQ(panel[200], ato.dvsmode) << "frame " << n;
        ASSERT_TRUE(PoolConsistent(foreign)) << "frame " << n;
    }
}

// With the default cells the protection and the ATO overwrite several drop cells later in
// every frame, so the wipe meets values it did not write, and drops placed there vanish.
TEST_F(RainDrops, PoolBooksHoldWhileOtherModulesWriteDropCells) {
    const std::set<int32_t> foreign = {200, 201, 202, 203, 204, 205, 210, 211, 212, 222, 223, 224, 225};
    const int32_t values[] = {0, 1, 2, 0, 3, 9, -1, 0, 4, 6};
    Step();
    RainBeacon(100);
    uint32_t lcg = 12345;
    auto next = [&lcg](uint32_t n) {
        lcg = lcg * 1103515245u + 12345u;
        return (lcg >> 16) % n;
    };
    for (int n = 0; n < 6000; ++n) {
        if (n % 700 == 0) Press(kUpKey);
        if (n % 1100 == 0) Press(kDownKey);
        if (n == 3000) RainBeacon(30);
        const int32_t ms = next(50) == 0 ? 600 : static_cast<int32_t>(5 + next(40));
        Step(ms);
        for (int32_t cell : foreign) panel[cell] = values[next(10)];
        ASSERT_TRUE(PoolConsistent(foreign)) << "frame " << n;
    }
    EXPECT_GT(shield.unusedDrops, 0);
}

}  // namespace
}  // namespace cabsignal::test
