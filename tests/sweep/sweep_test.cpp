// The sweep's own pieces, where a fault would make a whole envelope lie: field settings applied
// to a scenario, the grid and the Latin hypercube, and the region stated in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "sim/cli/commands.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/vehicle_fields.h"
#include "sim/sweep/plan.h"
#include "sim/sweep/results.h"

namespace cabsim {
namespace {

// A small scenario with every kind of field a sweep touches: scalars, arrays, the traction table,
// the gradient pairs and a station list.
constexpr const char* kScenario = R"(
name = "fixture"
[run]
start_position = 100.0
end_time = 60
[vehicle]
brake_notches = 2
power_notches = 1
brake_decel = [0.5, 1.0]
emergency_decel = 1.2
brake_pressure = [100000, 200000]
emergency_pressure = 300000
gradient = [[0, 2.0], [500, -4.0]]
[vehicle.traction]
speeds = [0, 60]
notches = [[0.8, 0.4]]
[[route.station]]
name = "A"
stop = 300.0
dwell = 20
[[route.station]]
name = "B"
stop = 900.0
)";

Scenario Read(const std::vector<std::string>& texts) {
    std::vector<FieldSetting> settings;
    for (const std::string& t : texts) {
        FieldSetting f;
        std::string why;
        EXPECT_TRUE(ParseFieldSetting(t, f, why)) << t << ": " << why;
        settings.push_back(f);
    }
    return ReadScenarioText(kScenario, "fixture.toml", settings);
}

TEST(FieldSettings, SetAndScaleReachTheFieldsTheyName) {
    Scenario s = Read({"run.start_position=120", "route.station[1].dwell=12.5", "vehicle.brake_decel*=0.5",
                       "vehicle.traction*=1.25", "vehicle.gradient*=2", "vehicle.emergency_decel*=0.5"});
    EXPECT_EQ(s.startPosition, 120.0);
    EXPECT_EQ(s.stations[1].dwell, 12.5);  // left at its default in the file, set from outside
    EXPECT_EQ(s.stations[0].dwell, 20.0);
    EXPECT_EQ(s.vehicle.brakeDecel, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(s.vehicle.emergencyDecel, 0.6);
    // Scaling a table scales its values, not the axis they are given over.
    EXPECT_EQ(s.vehicle.traction[0], (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(s.vehicle.tractionSpeeds, (std::vector<double>{0.0, 60.0}));
    EXPECT_EQ(s.vehicle.gradient, (std::vector<double>{4.0, -8.0}));
    EXPECT_EQ(s.vehicle.gradientFrom, (std::vector<double>{0.0, 500.0}));
    // Applied in order: a later setting of the same field wins.
    EXPECT_EQ(Read({"run.start_position=1", "run.start_position=2"}).startPosition, 2.0);
}

TEST(FieldSettings, FaultsSayWhatIsWrong) {
    struct Case {
        std::string setting, message;
    } cases[] = {
        {"vehicle.brake_dcel*=0.9", "'vehicle.brake_dcel' is not in the scenario, so there is nothing to scale (vehicle has"},
        {"route.station[5].dwell=3", "'route.station' has 2 entries (from [0]), so it has no [5]"},
        {"vehicle.brake_decel=3", "'vehicle.brake_decel' is a list: scale it with vehicle.brake_decel*=FACTOR"},
        {"run.start_position[1]=3", "'run.start_position' is not a list"},
        {"vehicle.emergency_decel=45", "field 'vehicle.emergency_decel': must lie between 0 and 20 m/s^2, got 45"},
        {"vehicle.brake_notches=1.5", "field 'vehicle.brake_notches': expected an integer, got a number (as set from outside the file)"},
        {"vehicle.wheel_size=0.9", "field 'vehicle.wheel_size': unknown field"},
    };
    for (const Case& c : cases) {
        try {
            Read({c.setting});
            ADD_FAILURE() << c.setting << " was accepted";
        } catch (const ScenarioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.setting << ": " << e.what();
        }
    }
    struct Bad {
        std::string text, message;
    } bad[] = {{"run.start_position", "expected FIELD=NUMBER"},
               {"run.start_position=fast", "'fast' is not a number"},
               {"route.station[x].dwell=3", "an index is a whole number"},
               {"=3", "expected FIELD=NUMBER"}};
    for (const Bad& b : bad) {
        FieldSetting f;
        std::string why;
        EXPECT_FALSE(ParseFieldSetting(b.text, f, why)) << b.text;
        EXPECT_NE(why.find(b.message), std::string::npos) << b.text << ": " << why;
    }
}

// --help names every number of the vehicle a sweep varies, each with the form it takes (one
// number set, a list or table scaled), and no notch count, which the tables' sizes follow.
TEST(SweepHelp, ListsEveryVehicleFieldWithItsForm) {
    char program[] = "cabsim sweep", help[] = "--help";
    char* argv[] = {program, help, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SweepCommand(2, argv), kExitOk);
    const std::string text = testing::internal::GetCapturedStdout();
    for (const VehicleField& f : kVehicleFields) {
        const std::string name = std::string("vehicle.") + f.name;
        if (f.shape == VehicleField::Count) {
            EXPECT_EQ(text.find(name), std::string::npos) << name << " is listed, but a sweep cannot vary it";
            continue;
        }
        const std::string line = "\n  " + name + (f.shape == VehicleField::Number ? "= " : "*= ");
        EXPECT_NE(text.find(line), std::string::npos) << "no line" << line << "in\n" << text;
    }
}

TEST(SweepPlan, GridWalksEveryCombinationWithExactEnds) {
    sweep::Axis a, b;
    std::string why;
    ASSERT_TRUE(sweep::ParseAxis("vehicle.brake_decel*=0.7..1.3:13", true, a, why)) << why;
    ASSERT_TRUE(sweep::ParseAxis("route.station[0].dwell=10..30:3", true, b, why)) << why;
    const std::vector<sweep::Variant> g = sweep::Grid({a, b});
    ASSERT_EQ(g.size(), 39u);
    EXPECT_EQ(g.front().values, (std::vector<double>{0.7, 10.0}));
    EXPECT_EQ(g[1].values, (std::vector<double>{0.7, 20.0}));  // the last axis varies fastest
    EXPECT_EQ(g.back().values, (std::vector<double>{1.3, 30.0}));
    EXPECT_EQ(g[3].settings[0].text, "vehicle.brake_decel*=0.75");  // 10 digits: the text is the value
    EXPECT_EQ(g[3].settings[1].text, "route.station[0].dwell=10");
    struct Bad {
        std::string text, message;
    } bad[] = {{"vehicle.brake_decel*=0.7..1.3", "give the number of grid points"},
               {"vehicle.brake_decel*=0.7-1.3:5", "expected FIELD=FROM..TO:STEPS"},
               {"vehicle.brake_decel*=a..1:5", "the range is two numbers"},
               {"vehicle.brake_decel*=1..1:5", "FROM and TO are the same"},
               {"vehicle.brake_decel*=0.7..1.3:0", "STEPS is the number of grid points"}};
    for (const Bad& x : bad) {
        sweep::Axis ax;
        EXPECT_FALSE(sweep::ParseAxis(x.text, true, ax, why)) << x.text;
        EXPECT_NE(why.find(x.message), std::string::npos) << x.text << ": " << why;
    }
}

TEST(SweepPlan, LatinHypercubeHitsEverySliceOnceAndFollowsItsSeed) {
    sweep::Axis a, b;
    std::string why;
    ASSERT_TRUE(sweep::ParseAxis("vehicle.brake_decel*=0.5..1.5", false, a, why)) << why;
    ASSERT_TRUE(sweep::ParseAxis("run.start_position=100..200", false, b, why)) << why;
    const int n = 50;
    const auto p = sweep::LatinHypercube({a, b}, n, 7);
    ASSERT_EQ(p.size(), 50u);
    for (size_t axis = 0; axis < 2; ++axis) {
        const sweep::Axis& x = axis == 0 ? a : b;
        std::set<int> slices;
        for (const auto& v : p) {
            const double u = (v.values[axis] - x.from) / (x.to - x.from);
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
            slices.insert(static_cast<int>(u * n));
        }
        EXPECT_EQ(slices.size(), static_cast<size_t>(n)) << "axis " << axis;
    }
    const auto again = sweep::LatinHypercube({a, b}, n, 7);
    const auto other = sweep::LatinHypercube({a, b}, n, 8);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), again.begin(), [](auto& x, auto& y) { return x.values == y.values; }));
    EXPECT_FALSE(std::equal(p.begin(), p.end(), other.begin(), [](auto& x, auto& y) { return x.values == y.values; }));
}

// A sweep whose variants hold where `holds` says, for the region's wording.
sweep::Sweep Fake(const std::vector<std::string>& axes, const std::string& holds) {
    sweep::Sweep s;
    std::string why;
    for (const std::string& t : axes) {
        sweep::Axis a;
        EXPECT_TRUE(sweep::ParseAxis(t, true, a, why)) << why;
        s.axes.push_back(a);
    }
    const auto grid = sweep::Grid(s.axes);
    EXPECT_EQ(grid.size(), holds.size());
    for (size_t i = 0; i < grid.size(); ++i) {
        sweep::VariantResult r;
        r.variant = grid[i];
        r.ran = true;
        r.figures = {{"ok", holds[i] == '1'}, {"stations", nlohmann::ordered_json::array()}, {"expectations", nlohmann::ordered_json::array()}};
        s.variants.push_back(r);
    }
    return s;
}

TEST(SweepRegion, SaysWhereEveryExpectationHolds) {
    struct Case {
        std::vector<std::string> axes;
        std::string holds, region;
    } cases[] = {
        {{"vehicle.brake_decel*=0.8..1.2:5"}, "01110", "every expectation holds for vehicle.brake_decel × 0.9–1.1 (3 of 5 variants)"},
        {{"vehicle.brake_decel*=0.8..1.2:5"}, "11011", "every expectation holds for vehicle.brake_decel × 0.8–0.9 and 1.1–1.2 (4 of 5 variants)"},
        {{"vehicle.brake_decel*=0.8..1.2:5"}, "00000", "no variant meets every expectation"},
        {{"vehicle.brake_decel*=0.8..1.2:5"}, "11111", "every expectation holds over the whole sweep: vehicle.brake_decel × 0.8–1.2"},
        // Three brake scales across, three delays up (the last axis is the row): rows that agree merge.
        {{"vehicle.brake_decel*=0.8..1.2:3", "vehicle.emergency_decel=1..3:3"}, "011" "111" "111",
         "every expectation holds for vehicle.brake_decel × 1–1.2 at vehicle.emergency_decel 1; for vehicle.brake_decel × 0.8–1.2 at vehicle.emergency_decel 2–3 (8 of 9 variants)"},
    };
    for (const Case& c : cases) EXPECT_EQ(sweep::Region(Fake(c.axes, c.holds)), c.region);
}

// The largest stop error speaks only for a variant that reached every stop it had to: one that
// stopped well at one station and never reached the next is not a good variant.
TEST(SweepMetrics, ALargestStopErrorOnlyWhereEveryStopWasReached) {
    const sweep::Metric worst{"worst_stop_error", "largest stop error (either way)", "m", false};
    const sweep::Metric missed{"stops_missed", "stops not reached", "", false};
    struct Case {
        const char* stations;
        double worst, missed;  // NaN: no value
    } cases[] = {
        {R"([{"arrived": true, "stop_error": 0.02}, {"arrived": true, "stop_error": -0.31}])", 0.31, 0},
        {R"([{"arrived": true, "stop_error": 0.0}, {"arrived": false}])", NAN, 1},
        {R"([{"pass": true}, {"arrived": true, "stop_error": 0.1}])", 0.1, 0},
        {R"([{"arrived": false}, {"arrived": false}])", NAN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stations);
        sweep::VariantResult v;
        v.ran = true;
        v.figures["stations"] = nlohmann::ordered_json::parse(c.stations);
        const double w = sweep::MetricValue(v, worst);
        if (std::isnan(c.worst)) EXPECT_TRUE(std::isnan(w)) << w;
        else EXPECT_DOUBLE_EQ(w, c.worst);
        EXPECT_EQ(sweep::MetricValue(v, missed), c.missed);
    }
}

}  // namespace
}  // namespace cabsim
