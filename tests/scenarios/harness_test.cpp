// The harness's own pieces, where a fault would make every scenario lie: the train model and
// the condition language.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>
#include <unistd.h>

#include "sim/cli/commands.h"
#include "sim/host/plugin.h"
#include "sim/run/driver.h"
#include "sim/run/expectations.h"
#include "sim/run/host_clock.h"
#include "sim/run/recording.h"
#include "sim/run/stations.h"
#include "sim/scenario/condition.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/text_check.h"
#include "sim/vehicle/vehicle.h"

namespace cabsim {
namespace {

Vehicle TestTrain() {
    Vehicle v;
    v.brakeNotches = 8;
    v.powerNotches = 2;
    v.tractionSpeeds = {0.0, 60.0};
    v.traction = {{0.5, 0.3}, {1.0, 0.6}};
    v.brakeDecel = {0.125, 0.25, 0.375, 0.5, 0.65, 0.8, 0.95, 1.05};
    v.emergencyDecel = 1.25;
    v.brakePressure = {50000, 100000, 150000, 200000, 250000, 300000, 350000, 400000};
    v.emergencyPressure = 440000;
    v.pressureRise = 250000;
    v.pressureFall = 200000;
    v.resistA = 0.01;
    return v;
}

constexpr double kStep = 1.0 / 60.0;

void Drive(VehicleModel& t, double seconds, int brake, int power, int reverser) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i) t.Step(kStep, brake, power, reverser);
}

TEST(TrainModel, BrakingToRestGivesExactlyZeroAndTheTrainStaysThere) {
    Vehicle v = TestTrain();
    VehicleModel t(v, 1000.0, 0);
    Drive(t, 20.0, 0, 2, 1);
    ASSERT_GT(t.Speed(), 30.0f);
    Drive(t, 60.0, 7, 0, 1);
    EXPECT_EQ(t.Speed(), 0.0f);  // exactly: the protection tests standstill with ==
    double stopped = t.Position();
    Drive(t, 10.0, 7, 0, 1);
    EXPECT_EQ(t.Speed(), 0.0f);
    EXPECT_EQ(t.Position(), stopped);
}

// Friction works against the motion whichever way the train moves: rolling either way on the
// level it loses the resistance's 0.01 m/s every second, and braked it comes to rest exactly, as
// far from where it started either way, and does not start back the other way.
TEST(TrainModel, FrictionOpposesTheMotionAheadAndBackwards) {
    double run[2] = {0.0, 0.0};
    for (const double kmh : {36.0, -36.0}) {
        SCOPED_TRACE(kmh);
        Vehicle v = TestTrain();
        VehicleModel t(v, 1000.0, 0);
        t.Place(1000.0, kmh);
        Drive(t, 1.0, 0, 0, 0);
        EXPECT_NEAR(t.Speed(), kmh - std::copysign(0.01 * 3.6, kmh), 1e-4);
        EXPECT_EQ(t.Position() > 1000.0, kmh > 0.0);
        Drive(t, 30.0, 7, 0, 0);
        EXPECT_EQ(t.Speed(), 0.0f);
        const double stopped = t.Position();
        run[kmh < 0.0] = std::fabs(stopped - 1000.0);
        Drive(t, 5.0, 7, 0, 0);
        EXPECT_EQ(t.Speed(), 0.0f);
        EXPECT_EQ(t.Position(), stopped);
    }
    EXPECT_NEAR(run[0], run[1], 1e-6);
    EXPECT_GT(run[0], 50.0);  // 10 m/s, the cylinders filling for 1.4 s, then 0.95 m/s^2
    EXPECT_LT(run[0], 90.0);
}

// A train standing under the same handles is not worked out again; what it then does must be what
// a train worked out afresh every step does, to the bit, whatever the vehicle and whenever the
// handles change. The fresh one is put back where it stands before each step at rest, which
// forgets that it stood.
TEST(TrainModel, ATrainStandingUnderTheSameHandlesMovesAsOneWorkedOutEveryStep) {
    struct Case {
        const char* what;
        double gradient, load, adhesion, delay;
    } cases[] = {
        {"level", 0.0, 1.0, 0.0, 0.0},
        {"on a climb", 25.0, 1.0, 0.0, 0.0},
        {"down a slope", -30.0, 1.0, 0.0, 0.0},
        {"loaded, on a climb", 25.0, 2.0, 0.0, 0.0},
        {"on poor rails", 25.0, 1.0, 0.1, 0.0},
        {"with a brake delay", 25.0, 1.0, 0.0, 0.5},
    };
    // (seconds, brake, power, reverser): standing braked, the brake eased in two steps, rolling
    // back or on, powering away, braking to rest and standing again.
    const struct Handles {
        double seconds;
        int brake, power, reverser;
    } script[] = {{3.0, 4, 0, 1}, {2.0, 2, 0, 1}, {2.0, 1, 0, 1}, {3.0, 0, 0, 1}, {3.0, 0, 2, 1},
                  {3.0, 0, 2, -1}, {20.0, 8, 0, 1}, {2.0, 8, 0, 1}, {2.0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle v = TestTrain();
        v.gradientFrom = {0.0};
        v.gradient = {c.gradient};
        v.load = c.load;
        v.adhesion = c.adhesion;
        v.brakeDelay = c.delay;
        VehicleModel held(v, 1000.0, 4), fresh(v, 1000.0, 4);
        int step = 0;
        for (const Handles& h : script)
            for (int i = 0; i < static_cast<int>(std::lround(h.seconds / kStep)); ++i, ++step) {
                if (fresh.Speed() == 0.0f) fresh.Place(fresh.Position(), 0.0);
                held.Step(kStep, h.brake, h.power, h.reverser);
                fresh.Step(kStep, h.brake, h.power, h.reverser);
                ASSERT_EQ(held.Position(), fresh.Position()) << "step " << step;
                ASSERT_EQ(held.Speed(), fresh.Speed()) << "step " << step;
                ASSERT_EQ(held.Pressure(), fresh.Pressure()) << "step " << step;
            }
    }
}

TEST(TrainModel, BrakePressureBuildsAndVentsAtFiniteRates) {
    Vehicle v = TestTrain();
    VehicleModel t(v, 1000.0, 0);
    Drive(t, 0.5, 8, 0, 1);
    EXPECT_NEAR(t.Pressure(), 125000.0f, 5000.0f);  // 250000 per second towards 400000
    Drive(t, 2.0, 8, 0, 1);
    EXPECT_EQ(t.Pressure(), 400000.0f);
    Drive(t, 1.0, 0, 0, 1);
    EXPECT_NEAR(t.Pressure(), 200000.0f, 5000.0f);
    Drive(t, 2.0, 0, 0, 1);
    EXPECT_EQ(t.Pressure(), 0.0f);
}

TEST(TrainModel, ATrainStartingWithItsBrakeAppliedDoesNotRollOnAClimb) {
    Vehicle v = TestTrain();
    v.gradientFrom = {0.0};
    v.gradient = {25.0};
    VehicleModel t(v, 1000.0, 4);
    Drive(t, 5.0, 4, 0, 1);
    EXPECT_EQ(t.Speed(), 0.0f);
    EXPECT_EQ(t.Position(), 1000.0);
}

// From 60 km/h on the level under notch 8 (1.05 m/s^2): the distance to rest, the pressure the
// cylinders show half a second after the notch, and the deceleration once they are full (3 to 4 s).
struct Stop {
    double distance, decel;
    float pressureAtHalfSecond;
};
Stop BrakeFrom60(const Vehicle& v) {
    VehicleModel t(v, 0.0, 0);
    while (t.Speed() < 60.0f) t.Step(kStep, 0, 2, 1);
    const double from = t.Position();
    Stop s{0.0, 0.0, 0.0f};
    float at3 = 0.0f;
    for (int i = 0; t.Speed() > 0.0f && i < 100000; ++i) {
        if (i == 30) s.pressureAtHalfSecond = t.Pressure();
        if (i == 180) at3 = t.Speed();
        if (i == 240) s.decel = (at3 - t.Speed()) / 3.6;
        t.Step(kStep, 8, 0, 1);
    }
    s.distance = t.Position() - from;
    return s;
}
// Full power from rest for 2 s (notch 2: 1.0 m/s^2 at rest, 0.95 at 7 km/h): the speed reached, km/h.
float Start(const Vehicle& v) {
    VehicleModel t(v, 0.0, 0);
    Drive(t, 2.0, 0, 2, 1);
    return t.Speed();
}

TEST(TrainModel, ResponseFiguresChangeTheStopAndTheStartAsABuilderExpects) {
    const Vehicle base = TestTrain();  // resistance 0.01 m/s^2
    const Stop plain = BrakeFrom60(base);
    ASSERT_NEAR(plain.decel, 1.06, 0.01);
    struct Case {
        const char* what;
        void (*change)(Vehicle&);
        double decel;        // m/s^2 once the cylinders are full
        double startKmh;     // after 2 s of full power
        bool braking;        // the cylinders have pressure half a second after the notch
        double lateMetres;   // the stop is this much longer than one at the same deceleration without delay
    } cases[] = {
        {"the tables' train", [](Vehicle&) {}, 1.06, 6.96, true, 0.0},
        // The notch acts 0.8 s late: the train runs on at 60 km/h (16.7 m/s) meanwhile.
        {"brake delay 0.8 s", [](Vehicle& v) { v.brakeDelay = 0.8; }, 1.06, 6.96, false, 16.67 * 0.8},
        // Twice the mass: the same brake and traction forces give half the deceleration and acceleration.
        {"load 2", [](Vehicle& v) { v.load = 2.0; }, 0.535, 3.47, true, 0.0},
        // Wet rail: notch 8 wants 1.05 m/s^2 and gets 0.6; full power wants 1.0 and gets 0.6.
        {"adhesion 0.6", [](Vehicle& v) { v.adhesion = 0.6; }, 0.61, 2.0 * 0.59 * 3.6, true, 0.0},
        // Dry rail takes everything the tables ask.
        {"adhesion 3", [](Vehicle& v) { v.adhesion = 3.0; }, 1.06, 6.96, true, 0.0},
    };
    for (const Case& c : cases) {
        Vehicle v = base;
        c.change(v);
        const Stop s = BrakeFrom60(v);
        EXPECT_NEAR(s.decel, c.decel, 0.01) << c.what;
        EXPECT_NEAR(Start(v), c.startKmh, 0.05) << c.what;
        EXPECT_EQ(s.pressureAtHalfSecond > 0.0f, c.braking) << c.what << ": pressure " << s.pressureAtHalfSecond;
        if (std::fabs(c.decel - plain.decel) < 0.01) {
            EXPECT_NEAR(s.distance, plain.distance + c.lateMetres, 0.5) << c.what;
        } else {
            EXPECT_GT(s.distance, plain.distance * 1.5) << c.what;  // a weaker brake stops much later
        }
    }
    // Every figure at its default is the tables' train, bit for bit.
    Vehicle same = base;
    same.load = 1.0;
    same.adhesion = 0.0;
    same.brakeDelay = 0.0;
    EXPECT_EQ(BrakeFrom60(same).distance, plain.distance);
}

TEST(TrainModel, ADelayedBrakeFollowsEveryNotchInOrder) {
    Vehicle v = TestTrain();
    v.brakeDelay = 0.5;
    VehicleModel t(v, 0.0, 0);
    Drive(t, 0.25, 4, 0, 1);  // notch 4 commanded; still on its way
    EXPECT_EQ(t.Pressure(), 0.0f);
    Drive(t, 0.5, 0, 0, 1);   // released while the application is on its way: 4 arrives, then 0
    EXPECT_GT(t.Pressure(), 0.0f);
    Drive(t, 2.0, 0, 0, 1);
    EXPECT_EQ(t.Pressure(), 0.0f);
}

// The tables are read at the speed and the pressure of the moment, whichever way they got there:
// up through every segment and back down again.
TEST(TrainModel, ReadsTheTablesWhereTheTrainIsAfterCrossingThemBothWays) {
    Vehicle v = TestTrain();
    v.tractionSpeeds = {0.0, 35.0, 60.0, 90.0, 120.0};
    v.traction = {{1.0, 1.0, 0.6, 0.35, 0.2}, {1.0, 1.0, 0.6, 0.35, 0.2}};
    v.resistA = 0.0;
    VehicleModel t(v, 0.0, 0);
    auto accel = [&](int brake, int power) {  // m/s^2 over one step
        const float before = t.Speed();
        t.Step(kStep, brake, power, 1);
        return (t.Speed() - before) / 3.6 / kStep;
    };
    while (t.Speed() < 110.0f) t.Step(kStep, 0, 1, 1);
    while (t.Speed() > 80.0f) t.Step(kStep, 9, 0, 1);
    Drive(t, 3.0, 0, 0, 1);  // the cylinders empty
    const float between = t.Speed();
    ASSERT_GT(between, 60.0f);
    EXPECT_NEAR(accel(0, 1), 0.6 + (between - 60.0) / 30.0 * (0.35 - 0.6), 0.005) << between << " km/h";
    while (t.Speed() > 25.0f) t.Step(kStep, 9, 0, 1);
    Drive(t, 3.0, 0, 0, 1);
    ASSERT_GT(t.Speed(), 10.0f);
    EXPECT_NEAR(accel(0, 1), 1.0, 0.005) << t.Speed() << " km/h";

    // Each notch held until the cylinders reach its pressure brakes at that notch's rate,
    // released from the emergency brake down to notch 1, then applied again.
    struct Hold {
        int notch;
        double decel;  // m/s^2
    } holds[] = {{9, 1.25}, {6, 0.8}, {3, 0.375}, {1, 0.125}, {4, 0.5}, {8, 1.05}};
    t.Place(0.0, 100.0);
    for (const Hold& h : holds) {
        Drive(t, 2.5, h.notch, 0, 1);
        EXPECT_NEAR(-accel(h.notch, 0), h.decel, 0.005) << "notch " << h.notch;
    }
}

// The section the train is in is kept from step to step; wherever the train is then put, ahead or
// back, before the first section or on a section's first metre, it pulls the train with that
// section's gradient and no other.
TEST(TrainModel, PullsWithTheGradientOfTheSectionItIsIn) {
    Vehicle v = TestTrain();
    v.resistA = 0.0;
    v.gradientFrom = {100.0, 200.0, 300.0};
    v.gradient = {10.0, -20.0, 0.0};
    VehicleModel t(v, 0.0, 0);
    const struct {
        double at;  // m
        double permille;
    } places[] = {{50.0, 0.0},  {150.0, 10.0}, {250.0, -20.0}, {350.0, 0.0}, {199.5, 10.0}, {200.0, -20.0},
                  {120.0, 10.0}, {99.5, 0.0},   {1e6, 0.0},     {300.0, 0.0}, {100.0, 10.0}, {-5.0, 0.0}};
    constexpr double kKmh = 50.0;
    for (const auto& p : places) {
        t.Place(p.at, kKmh);
        t.Step(kStep, 0, 0, 1);  // coasting: nothing but the gradient acts; a step runs 0.23 m
        EXPECT_EQ(t.Gradient(), p.permille) << p.at << " m";
        EXPECT_NEAR((t.Speed() - kKmh) / 3.6 / kStep, -9.81 * p.permille / 1000.0, 1e-3) << p.at << " m";
    }
}

struct GradientCase {
    const char* what;
    double permille;
    int brake;
    int power;
    int reverser;
    int direction;  // sign of the speed after a few seconds: -1 back, 0 at rest, 1 forward
};

class Gradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(Gradient, DecidesFromRestWhetherTheTrainMoves) {
    const GradientCase& c = GetParam();
    Vehicle v = TestTrain();
    v.gradientFrom = {0.0};
    v.gradient = {c.permille};
    VehicleModel t(v, 1000.0, c.brake);
    Drive(t, 5.0, c.brake, c.power, c.reverser);
    int sign = t.Speed() > 0.0f ? 1 : t.Speed() < 0.0f ? -1 : 0;
    EXPECT_EQ(sign, c.direction) << c.what << ": speed " << t.Speed();
    EXPECT_EQ(sign == 0, t.Position() == 1000.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Gradient, ::testing::Values(
    GradientCase{"brakes off on a climb: rolls back", 25.0, 0, 0, 1, -1},
    GradientCase{"brakes off on a fall: rolls forward", -25.0, 0, 0, 1, 1},
    GradientCase{"brake 4 holds on a climb", 25.0, 4, 0, 1, 0},
    GradientCase{"flat, nothing applied: rests", 0.0, 0, 0, 1, 0},
    GradientCase{"power forward beats the climb", 25.0, 0, 2, 1, 1},
    GradientCase{"power in reverse runs back down the climb", 25.0, 0, 2, -1, -1},
    GradientCase{"power in neutral drives nothing", 0.0, 0, 2, 0, 0},
    GradientCase{"power with a brake notch: interlocked", 0.0, 1, 2, 1, 0}));

// The run's last frame, found at its start, is the first whose host clock reaches the end time,
// as walking the frames one by one finds it; or the last allowed, where none before it does.
TEST(FrameClock, TheFirstFrameReachingTheEndIsTheOneAWalkFinds) {
    const double steps[] = {1.0 / 60.0, 0.001, 0.02, 1.0 / 30.0, 0.1, 1.0};
    const int64_t starts[] = {0, 21600000};
    const int64_t ends[] = {0, 1, 16, 17, 33, 1000, 99999, 1200000};
    const int64_t lasts[] = {0, 1, 7, 1000, std::numeric_limits<int64_t>::max() - 1};
    for (const double step : steps)
        for (const int64_t start : starts)
            for (const int64_t end : ends)
                for (const int64_t last : lasts) {
                    const FrameClock clock{start, step};
                    int64_t walked = 0;
                    while (walked < last && clock.At(walked) < start + end) ++walked;
                    EXPECT_EQ(clock.FirstReaching(start + end, last), walked)
                        << "step " << step << ", from " << start << " ms to +" << end << " ms, last " << last;
                }
    // An end before the start is reached by the first frame.
    EXPECT_EQ((FrameClock{1000, 0.02}.FirstReaching(999, 50)), 0);
}

// The station stops wait without looking between the moments something is due; each step of
// a stop still comes in the gap it is due: a station passed, the train standing short of the
// window, standing in it before the library saw it stand, the doors' opening and closing, the
// departure, and a stop on the very edge of a window.
TEST(StationStops, ActInTheGapEachStepIsDue) {
    Plugin lib;
    std::string error;
    ASSERT_TRUE(lib.Open(CABSIM_TEST_LIBRARY, error)) << error;
    lib.Load();
    int reverser = 1, power = 0, brake = 0;
    Observation obs;
    Controls controls(lib, reverser, power, brake, obs.doorsOpen);
    std::vector<Station> stations(3);
    stations[0].pass = true;
    stations[0].stop = 1000.0;
    stations[1].stop = 2000.0;
    stations[1].window = 2.0;
    stations[1].dwell = 10.0;
    stations[2].stop = 3000.0;
    stations[2].window = 2.0;
    std::vector<StationResult> res;
    StationStops stops(stations, res);
    const int32_t panel[256] = {};
    struct Step {
        const char* what;
        int64_t ms;
        double position;
        float speed, heldSpeed;
        bool doorsOpen, arrived, closed, departed;
    } steps[] = {
        {"running through the passed station", 1000, 1004.0, 40.0f, 40.0f, false, false, false, false},
        {"past it, towards the stop", 2000, 1006.0, 40.0f, 40.0f, false, false, false, false},
        {"standing short of the window", 3000, 1997.0, 0.0f, 0.0f, false, false, false, false},
        {"moving into it", 4000, 1999.0, 3.0f, 3.0f, false, false, false, false},
        {"at rest, the library not told yet", 5000, 1999.5, 0.0f, 3.0f, false, false, false, false},
        {"at rest as the library saw it", 6000, 1999.5, 0.0f, 0.0f, true, true, false, false},
        {"within the dwell", 15000, 1999.5, 0.0f, 0.0f, true, true, false, false},
        {"the dwell over", 16000, 1999.5, 0.0f, 0.0f, false, true, true, false},
        {"still standing", 17000, 1999.5, 0.0f, 0.0f, false, true, true, false},
        {"moving off", 18000, 1999.6, 1.0f, 0.0f, false, true, true, true},
        {"rolling short of the next window", 19000, 2997.9, 2.0f, 2.0f, false, true, true, true},
        {"standing short of it by a rounding", 20000, 2998.0 - 1e-9, 0.0f, 0.0f, false, true, true, true},
        {"at rest on its near edge as the library saw it", 21000, 2998.0, 0.0f, 0.0f, true, true, true, true},
    };
    for (const Step& st : steps) {
        const double time = static_cast<double>(st.ms) / 1000.0;
        Gap g{st.ms, time, st.position, st.speed, st.position, time - 1.0, st.position, st.heldSpeed, 0, panel,
              lib, controls, obs};
        stops.Route(g);
        EXPECT_EQ(obs.doorsOpen, st.doorsOpen) << st.what;
        EXPECT_EQ(res[1].arrived, st.arrived) << st.what;
        EXPECT_EQ(res[1].doorsClosed >= 0.0, st.closed) << st.what;
        EXPECT_EQ(res[1].departure >= 0.0, st.departed) << st.what;
    }
    EXPECT_DOUBLE_EQ(res[1].stopError, -0.5);
    EXPECT_EQ(res[0].overrun, -1.0);  // a station passed is not missed
    EXPECT_TRUE(res[2].arrived);
    EXPECT_EQ(res[2].stopError, -2.0);
    EXPECT_EQ(obs.station, 3);
    lib.Dispose();
}

TEST(Conditions, EvaluateEveryTermAgainstWhatTheCabShows) {
    int32_t panel[256] = {};
    int32_t sound[256] = {};
    panel[33] = 1;
    sound[2] = -10000;
    Observation o;
    o.panel = panel;
    o.sound = sound;
    o.speed = 0.0;
    o.mode = 6;
    o.doorsOpen = false;
    o.permitted = std::nan("");
    struct Case {
        const char* text;
        bool holds;
    } cases[] = {
        {"panel[33] == 1 and speed == 0", true},
        {"panel[33] == 1 and speed > 0", false},
        {"doors == closed && mode == 6", true},
        {"doors == open", false},
        {"sound[2] == -10000", true},
        {"sound[2] >= -9999.5", false},
        {"permitted < 1000", false},  // no permitted speed shown: every comparison is false
        {"permitted != 0", false},
        {"mode <= 6 and mode >= 6 and mode != 5", true},
    };
    for (const Case& c : cases) {
        Condition cond;
        std::string err;
        ASSERT_TRUE(cond.Parse(c.text, err)) << c.text << ": " << err;
        EXPECT_EQ(cond.Holds(o), c.holds) << c.text;
    }
}

// The permitted speed is the one quantity that can have no value (modes without a pointer):
// then every comparison with it is false, != included; with a value each operator means itself.
TEST(Conditions, AQuantityWithoutAValueMakesEveryComparisonFalse) {
    struct Case {
        const char* text;
        bool withValue;  // permitted = 60
    } cases[] = {
        {"permitted == 60", true}, {"permitted != 60", false}, {"permitted != 12345", true},
        {"permitted < 61", true},  {"permitted <= 60", true},  {"permitted > 59", true},
        {"permitted >= 61", false},
    };
    int32_t panel[256] = {};
    Observation none;
    none.panel = panel;
    none.permitted = std::nan("");
    Observation shown = none;
    shown.permitted = 60.0;
    for (const Case& c : cases) {
        Condition cond;
        std::string err;
        ASSERT_TRUE(cond.Parse(std::string("mode == 0 and ") + c.text, err)) << err;
        EXPECT_FALSE(cond.Holds(none)) << c.text << " with no permitted speed shown";
        EXPECT_EQ(cond.Holds(shown), c.withValue) << c.text << " with 60 km/h shown";
    }
}

// The conditions written in `texts`, in their order; a text that does not parse fails the test.
std::vector<Condition> Parsed(const std::vector<std::string>& texts) {
    std::vector<Condition> conds(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string err;
        EXPECT_TRUE(conds[i].Parse(texts[i], err)) << texts[i] << ": " << err;
    }
    return conds;
}

// A watch reads the observation it was made with, in place: its fields, and the entries of the
// arrays it points to at the first Begin (here set after the watch was made), or 0 for every entry
// where it has none. Where nothing moved, a condition whose verdict was known after the Begin
// before (asked then, or not stale) is not stale; one not yet asked stays stale through any number
// of Begins.
TEST(Conditions, AWatchReadsItsObservationInPlace) {
    const std::vector<std::string> texts = {
        "panel[5] == 0 and doors == closed",
        "sound[7] != 0",
        "doors == open and mode == 3",
        "panel[5] >= 2",
    };
    const std::vector<Condition> conds = Parsed(texts);
    if (::testing::Test::HasFailure()) return;
    int32_t panel[256] = {};
    int32_t sound[256] = {};
    Observation bare, cab;
    ConditionWatch onBare(bare), onCab(cab);
    for (const Condition& c : conds) onBare.Add(c), onCab.Add(c);
    cab.panel = panel;
    cab.sound = sound;
    constexpr int kAll = -1, kNone = -2;
    struct Step {
        const char* what;
        int doors, mode, panel5, sound7;
        int asked;  // the condition asked after Begin, all or none
    } steps[] = {
        {"as made", 0, 0, 0, 0, 0},         {"nothing moved", 0, 0, 0, 0, kNone}, {"nothing moved", 0, 0, 0, 0, 1},
        {"doors open", 1, 0, 0, 0, 2},      {"mode 3", 1, 3, 0, 0, kNone},        {"nothing moved", 1, 3, 0, 0, 3},
        {"panel[5] at 2", 1, 3, 2, 0, kAll}, {"sound[7] at 1", 1, 3, 2, 1, kAll},  {"doors closed", 0, 3, 2, 1, kAll},
        {"panel[5] back", 0, 3, 0, 1, kAll}, {"nothing moved", 0, 3, 0, 1, kAll},
    };
    struct Watched {
        const char* name;
        ConditionWatch& watch;
        Observation& o;
        std::vector<bool> asked, known;
    } watched[] = {{"without arrays", onBare, bare, std::vector<bool>(texts.size()), std::vector<bool>(texts.size())},
                   {"with arrays", onCab, cab, std::vector<bool>(texts.size()), std::vector<bool>(texts.size())}};
    for (const Step& st : steps) {
        const bool moved = st.doors != watched[0].o.doorsOpen || st.mode != watched[0].o.mode || st.panel5 != panel[5] ||
                           st.sound7 != sound[7];
        panel[5] = st.panel5;
        sound[7] = st.sound7;
        for (Watched& w : watched) {
            w.o.doorsOpen = st.doors;
            w.o.mode = st.mode;
            w.watch.Begin();
            for (size_t k = 0; k < conds.size(); ++k) {
                const std::string at = texts[k] + ", " + w.name + ", " + st.what;
                if (!w.asked[k]) {
                    EXPECT_TRUE(w.watch.Stale(k)) << at << ": never asked";
                } else if (!moved && w.known[k]) {
                    EXPECT_FALSE(w.watch.Stale(k)) << at;
                }
                w.known[k] = w.known[k] && !w.watch.Stale(k);
                if (st.asked != kAll && st.asked != static_cast<int>(k)) continue;
                EXPECT_EQ(w.watch.Holds(k, w.o), conds[k].Holds(w.o)) << at;
                w.asked[k] = w.known[k] = true;
            }
        }
    }
}

// A run asks its conditions after every frame through watches that skip what cannot have
// changed: one asked whether each condition holds, one how far each is from holding (the closest
// miss is kept, and a condition seen starts again as a new one). Whatever changes, between frames
// or in the middle of a pass (the library writing the panel while the driver acts, after Forget),
// the first must say what evaluating afresh says, and the second must give the same miss whenever
// it calls a condition stale and call it stale wherever a closer miss or a hold came. The values
// sit on the bounds and on their neighbouring doubles, NaN and -0 among them; sixty-four
// quantities and more share a bit; dropped conditions leave the others as they were.
TEST(Conditions, AWatchAgreesWithEvaluatingAfreshWhateverChanges) {
    std::vector<std::string> texts = {
        "mode == 6 and speed > 20",
        "mode == 16 and doors == closed and speed < 15 and driver_power == 0",
        "speed == 0 and position > 100 and position < 300",
        "panel[33] == 1 and doors == closed",
        "permitted != 60 and mode != 2",
        "sound[2] == -10000",
        "time > 3 and station >= 1 and drops > 2",
        "panel[33] == 1 and panel[33] != 0 and mode == 6",
        "speed < 0 and mode != 16",
        "speed >= 20 and speed <= 20 and position >= 300 and time < 9",
    };
    std::string wide;  // names panel[100] to panel[169]: beyond the bits of their own
    for (int i = 100; i < 170; ++i) wide += (wide.empty() ? "" : " and ") + std::string("panel[") + std::to_string(i) + "] == 0";
    texts.push_back(wide);
    texts.push_back("permitted <= 40");  // after the midway change, beside the other on permitted before it
    const std::vector<Condition> conds = Parsed(texts);
    if (::testing::Test::HasFailure()) return;
    int32_t panel[256] = {};
    int32_t sound[256] = {};
    Observation o;
    o.panel = panel;
    o.sound = sound;
    ConditionWatch holds(o), misses(o);
    for (const Condition& c : conds) holds.Add(c);
    std::vector<bool> dropped(conds.size(), false);
    const Condition::Miss far{1 << 30, 0.0};
    struct Seen {
        size_t watch;
        Condition::Miss closest;
    };
    std::vector<Seen> seen;
    for (const Condition& c : conds) seen.push_back({misses.Add(c), far});

    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const auto below = [](double v) { return std::nextafter(v, -INFINITY); };
    const auto above = [](double v) { return std::nextafter(v, INFINITY); };
    // One quantity, moved to a value the conditions above care about.
    auto change = [&] {
        switch (next(12)) {
            case 0: o.mode = std::array{2, 6, 16}[next(3)]; break;
            case 1: o.speed = std::array{0.0, -0.0, 10.0, 15.0, below(15.0), 20.0, above(20.0), below(20.0), 25.5}[next(9)]; break;
            case 2: o.position += std::array{0.0, 50.0, -50.0}[next(3)]; break;
            case 3: o.doorsOpen = !o.doorsOpen; break;
            case 4: o.permitted = std::array{std::nan(""), 40.0, above(40.0), 60.0}[next(4)]; break;
            case 5: panel[33] = static_cast<int32_t>(next(2)); break;
            case 6: sound[2] = next(2) == 0 ? -10000 : 0; break;
            case 7: o.time = next(4) == 0 ? std::array{3.0, above(3.0), below(9.0), 9.0}[next(4)] : o.time + 1.0; break;
            case 8: o.station = static_cast<int>(next(3)), o.drops = static_cast<int>(next(5)); break;
            case 9: o.driverPower = static_cast<int>(next(2)); break;
            case 10: panel[100 + next(70)] = static_cast<int32_t>(next(4) == 0); break;
            case 11: o.position = std::array{100.0, above(100.0), 300.0, below(300.0), 200.0}[next(5)]; break;
        }
    };
    for (int pass = 0; pass < 20000; ++pass) {
        for (uint32_t n = next(3); n > 0; --n) change();
        if (pass == 10000) {
            holds.Drop(0);  // shares mode and speed with others
            holds.Drop(3);
            dropped[0] = dropped[3] = true;
        }
        const bool anyHoldsStale = holds.Begin();
        const bool anyMissStale = misses.Begin();
        const bool midway = next(10) == 0;
        for (size_t i = 0; i < conds.size(); ++i) {
            if (midway && i == conds.size() / 2) {
                holds.Forget();
                misses.Forget();
                change();
            }
            // Begin said whether anything may have changed, up to a Forget.
            const bool forgotten = midway && i >= conds.size() / 2;
            const Condition::Miss fresh = conds[i].Distance(o);
            Seen& s = seen[i];
            if (!misses.Stale(s.watch)) {
                ASSERT_FALSE(fresh < s.closest) << texts[i] << " closer unnoticed at pass " << pass;
            } else {
                EXPECT_TRUE(anyMissStale || forgotten) << texts[i] << " at pass " << pass;
                const Condition::Miss miss = misses.Distance(s.watch, o, s.closest);
                ASSERT_EQ(miss.failing, fresh.failing) << texts[i] << " at pass " << pass;
                ASSERT_EQ(miss.distance, fresh.distance) << texts[i] << " at pass " << pass;
                if (miss < s.closest) s.closest = miss;
                if (miss.failing == 0) misses.Drop(s.watch), s = {misses.Add(conds[i]), far};
            }
            if (dropped[i]) continue;
            if (holds.Stale(i)) {
                EXPECT_TRUE(anyHoldsStale || forgotten) << texts[i] << " at pass " << pass;
            }
            ASSERT_EQ(holds.Holds(i, o), conds[i].Holds(o)) << texts[i] << " at pass " << pass;
        }
        // As a driver's pass does: everything asked again after another change, between two
        // Begins, so that guards come and go before the watch settles them.
        if (midway) {
            holds.Forget();
            change();
            for (size_t i = 0; i < conds.size(); ++i) {
                if (dropped[i]) continue;
                ASSERT_EQ(holds.Holds(i, o), conds[i].Holds(o)) << texts[i] << " asked again at pass " << pass;
            }
        }
    }
}

// The expectations watched along a run report what evaluating every condition at every frame
// reports: when each seen condition first held or, for one never seen, the values at its closest
// miss (fewest failing terms, then the smallest sum of distances, the first such frame), and when
// each never condition first held with its values then. Panel entries the conditions do not name
// change too, and the time creeps up to a bound.
TEST(Conditions, ExpectationsAlongARunMatchEveryFrameEvaluatedAfresh) {
    const std::vector<std::string> seen = {
        "panel[45] == 1",
        "mode == 8 and panel[201] > 11 and panel[22] == 3",  // never: > 11 fails at 11, 0 away
        "panel[80] == 0 and time > 30",
        "speed > 15 and mode == 16 and position < -1500",    // never: the closest is the first of equals
        "doors == closed and panel[22] == 10",
        "permitted <= 30 and speed >= 38 and panel[45] == 13",  // never
    };
    const std::vector<std::string> never = {"panel[200] == 4", "speed > 24 and doors == open"};
    Expectations e;
    auto parse = [](const std::vector<std::string>& texts, std::vector<Condition>& into) {
        for (const std::string& t : texts) {
            std::string err;
            into.emplace_back();
            ASSERT_TRUE(into.back().Parse(t, err)) << err;
        }
    };
    parse(seen, e.seen);
    parse(never, e.never);
    int32_t panel[256] = {};
    int32_t sound[256] = {};
    Observation o;
    o.panel = panel;
    o.sound = sound;
    Results res;
    ExpectationWatch watch(e, o, res);

    o.permitted = std::nan("");
    const ATS_VEHICLESTATE state{};
    const HandleOutput out{};
    const ChannelRecorder recorder;
    uint32_t seed = 777;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // What evaluating afresh at every frame gives.
    const Condition::Miss far{1 << 30, 0.0};
    std::vector<Condition::Miss> closest(seen.size(), far);
    std::vector<std::string> closestText(seen.size()), neverText(never.size());
    std::vector<double> seenAt(seen.size(), -1.0), neverAt(never.size(), -1.0);
    auto at = [](const Condition& c, const Observation& ob) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f s: ", ob.time);
        return b + c.Values(ob);
    };
    for (int64_t n = 0; n < 6000; ++n) {
        o.time = 0.05 * static_cast<double>(n);
        switch (next(9)) {
            case 0: o.mode = std::array{6, 8, 16}[next(3)]; break;
            case 1: o.speed = std::max(0.0, o.speed + std::array{-3.0, 2.5, 0.5}[next(3)]); break;
            case 2: o.position += 10.0 * (next(3) - 1.0); break;
            case 3: o.doorsOpen = next(2) == 0; break;
            case 4: panel[std::array{45, 201, 80, 22, 200}[next(5)]] = static_cast<int32_t>(next(12)); break;
            case 5: panel[next(256)] = static_cast<int32_t>(next(3)); break;  // mostly entries no condition names
            case 6: o.permitted = next(3) == 0 ? std::nan("") : 30.0 + 5.0 * next(4); break;
            default: break;
        }
        const ShownFrame f{n, n * 50, o.time, state, out, panel, sound, o.mode, o.permitted, 0.0, o, recorder};
        watch.Frame(f);
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seenAt[i] >= 0) continue;
            const Condition::Miss m = e.seen[i].Distance(o);
            if (m.failing == 0) seenAt[i] = o.time;
            else if (m < closest[i]) closest[i] = m, closestText[i] = at(e.seen[i], o);
        }
        for (size_t i = 0; i < never.size(); ++i)
            if (neverAt[i] < 0 && e.never[i].Holds(o)) neverAt[i] = o.time, neverText[i] = at(e.never[i], o);
    }
    watch.End(ShownFrame{6000, 300000, o.time, state, out, panel, sound, o.mode, o.permitted, 0.0, o, recorder});
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(res.seenAt[i], seenAt[i]) << seen[i];
        EXPECT_EQ(res.seenClosest[i], seenAt[i] < 0 ? closestText[i] : "") << seen[i];
    }
    for (size_t i = 0; i < never.size(); ++i) {
        EXPECT_EQ(res.neverAt[i], neverAt[i]) << never[i];
        EXPECT_EQ(res.neverValues[i], neverText[i]) << never[i];
    }
    // Some seen and some missed, and a never that held, for the comparison to mean anything.
    EXPECT_EQ(std::count(seenAt.begin(), seenAt.end(), -1.0), 3);
    EXPECT_LT(std::count(neverAt.begin(), neverAt.end(), -1.0), 2);
}

TEST(Conditions, RejectMalformedTextNamingTheColumn) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"panel[33] = 1", "expected ==, !=, <, <=, > or >= at column 11"},
        {"speeed == 0", "unknown quantity 'speeed' at column 1"},
        {"panel[256] == 1", "expected an index 0 to 255 and ] at column 7"},
        {"panel == 1", "expected [index] after panel"},
        {"speed == fast", "expected a number at column 10"},
        {"speed == 0 or mode == 6", "expected 'and' or the end at column 12"},
        {"", "expected a quantity"},
        {std::string("time > 1\0 junk", 15), "a NUL character at column 9"},
    };
    for (const Case& c : cases) {
        Condition cond;
        std::string err;
        EXPECT_FALSE(cond.Parse(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " gave: " << err;
    }
}

// A scenario and its station table as Windows programs save them: Notepad (a byte-order mark,
// UTF-16, CRLF), Excel in a locale with decimal commas (semicolons, `sep=;`, TRUE), the ANSI code
// page, a DOS end-of-file mark, a Windows path in a TOML string.
TEST(WindowsFiles, ReadAsNotepadAndExcelSaveThem) {
    const std::string scenario =
        "name = \"windows\"\n[run]\nend_time = 10\nstart_position = 0\n"
        "[vehicle]\nbrake_notches = 1\npower_notches = 1\nbrake_decel = [1.0]\nemergency_decel = 1.25\n"
        "brake_pressure = [400000]\nemergency_pressure = 440000\n"
        "[vehicle.traction]\nspeeds = [0, 100]\nnotches = [[1.0, 0.5]]\n"
        "[route]\nstations = \"stations.csv\"\n";
    const std::string table = "name,stop,dwell,pass\nCaf\u00e9,100.5,20,true\n";
    const auto route = [&](const std::string& stations) {
        return scenario.substr(0, scenario.find("\"stations.csv\"")) + stations + "\n";
    };
    const auto utf16 = [](const std::string& ascii) {
        std::string o = "\xFF\xFE";
        for (char c : ascii) o += std::string{c, '\0'};
        return o;
    };
    const auto crlf = [](std::string t) {
        for (size_t i = 0; (i = t.find('\n', i)) != std::string::npos; i += 2) t.insert(i, "\r");
        return t;
    };
    const struct {
        const char* what;
        std::string scenario, table;
        const char* error;  // nullptr: read as the plain files are
    } cases[] = {
        {"UTF-8 with BOM, CRLF and Ctrl-Z", "\xEF\xBB\xBF" + crlf(scenario) + "\x1A", "\xEF\xBB\xBF" + crlf(table) + "\x1A", nullptr},
        {"Excel's semicolons and decimal commas", scenario, "name;stop;dwell;pass\nCaf\u00e9;100,5;20;TRUE\n", nullptr},
        {"Excel's separator line", scenario, "sep=;\r\nname;stop;dwell;pass\r\nCaf\u00e9;\"100,5\";20;True\r\n", nullptr},
        {"UTF-16 scenario", utf16(scenario), table, "scenario.toml: the file is UTF-16 (Notepad's \"Unicode\"): save it as UTF-8"},
        {"UTF-16 table", scenario, utf16("name,stop\nA,1\n"), "stations.csv: the table is UTF-16"},
        {"ANSI code page table", scenario, "name,stop,dwell,pass\nCaf\xE9,100.5,20,true\n",
         "stations.csv:2:4: not UTF-8: save the table as CSV UTF-8"},
        {"a NUL in a table", scenario, std::string("name,stop\nA\0B,1\n", 15), "stations.csv:2:2: the control character U+0000"},
        // \t is a tab, which TOML reads; \s is no escape, which it refuses.
        {"a Windows path in a TOML string", route("\"tables\\table.csv\""), table,
         "scenario.toml:16:12: field 'route.stations': a backslash starts an escape in a TOML \"string\""},
        {"a Windows path with no escape TOML knows", route("\"tables\\stations.csv\""), table,
         "unknown escape sequence '\\s'; a backslash starts an escape in a TOML \"string\""},
        {"a Windows path in single quotes, missing", route("'tables\\stations.csv'"), table, "cannot read"},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cabsim_windows_files_" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "scenario.toml", std::ios::binary) << c.scenario;
        std::ofstream(dir / "stations.csv", std::ios::binary) << c.table;
        std::string error;
        Scenario s;
        try {
            s = ReadScenario((dir / "scenario.toml").string());
        } catch (const ScenarioError& e) {
            error = e.what();
        }
        std::filesystem::remove_all(dir);
        if (c.error == nullptr) {
            ASSERT_EQ(error, "") << c.what;
            ASSERT_EQ(s.stations.size(), 1u) << c.what;
            EXPECT_EQ(s.stations[0].name, "Caf\u00e9") << c.what;
            EXPECT_EQ(s.stations[0].stop, 100.5) << c.what;
            EXPECT_TRUE(s.stations[0].pass) << c.what;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            // A message is text to show: never cut by a NUL or carrying bytes that are not UTF-8.
            size_t line = 0, column = 0, at = 0;
            EXPECT_TRUE(PlainUtf8(error, line, column, at)) << c.what << ": " << error;
        }
    }
}

// Started from Explorer, cabsim's window closes when it ends: whatever it was given (nothing, a
// dropped scenario, a dropped file that is no scenario), it first says what happened and where
// the report is, then waits for a key. A dropped scenario runs with its report and trace beside it.
int keysWaitedFor = 0;
std::string printedBeforeTheKey;

TEST(ExplorerSession, SaysWhatHappenedThenWaitsForAKey) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cabsim_dropped_" + std::to_string(::getpid())) / "Zug Tests é";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(CABSIM_SCENARIO_DIR "/startup.toml", dir / "startup.toml");
    { std::ofstream(dir / "notes.toml") << "this is not a scenario\n"; }
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string says;  // a line the window shows before it waits
        std::vector<std::filesystem::path> written;
    };
    const Case cases[] = {
        {{}, 0, "drop a scenario file (.toml) onto cabsim.exe", {}},
        {{(dir / "startup.toml").string()}, 0, "report: " + (dir / "startup.html").string(),
         {dir / "startup.html", dir / "startup.csv"}},
        {{(dir / "notes.toml").string()}, 2, "notes.toml:1:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "nothing" : c.args[0]);
        std::vector<std::string> words = {"cabsim"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        keysWaitedFor = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = ExplorerSession(static_cast<int>(argv.size()), argv.data(), [] {
            ++keysWaitedFor;
            std::fflush(stdout);
            std::fflush(stderr);
            printedBeforeTheKey = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(keysWaitedFor, 1);
        EXPECT_NE(printedBeforeTheKey.find(c.says), std::string::npos) << printedBeforeTheKey;
        EXPECT_NE(printedBeforeTheKey.find("Press a key to close this window."), std::string::npos);
        for (const std::filesystem::path& f : c.written) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    }
    std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace cabsim
