// The route model behind the beacons-read table against the library itself: random routes
// driven by a random driver, and every effect the table holds against the cab must be what the
// cab showed. A disagreement names the seed, the beacon and the state it met, and the scenario.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "sim/run/run.h"
#include "tests/scenarios/built_library.h"
#include "sim/scenario/scenario.h"

namespace cabsim {
namespace {

constexpr const char* kTrain = R"(
[vehicle]
brake_notches = 8
power_notches = 5
brake_decel = [0.125, 0.25, 0.375, 0.5, 0.65, 0.8, 0.95, 1.05]
emergency_decel = 1.25
brake_pressure = [50000, 100000, 150000, 200000, 250000, 300000, 350000, 400000]
emergency_pressure = 440000
resistance = [0.008, 0.0001, 0.000004]
[vehicle.traction]
speeds = [0, 35, 60, 90, 120]
notches = [[0.2, 0.2, 0.12, 0.06, 0.02], [0.4, 0.4, 0.25, 0.15, 0.08], [0.6, 0.6, 0.37, 0.22, 0.12],
           [0.8, 0.8, 0.5, 0.28, 0.15], [1.0, 1.0, 0.6, 0.35, 0.2]]
)";

// Places on the line with the library's fixed locations near: correction windows, the
// door-indication platforms, and plain line.
constexpr double kStarts[] = {99250.0, 102215.0, 108800.0, 110000.0, 113900.0, 120000.0, 125000.0};

std::string RandomScenario(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double start = kStarts[pick(0, std::size(kStarts) - 1)] + pick(0, 200);
    std::string t = "name = \"random-" + std::to_string(seed) + "\"\n[run]\nstart_position = " + std::to_string(start) +
                    "\nend_time = 90\n" + kTrain + "[route]\nsignal = " + std::to_string(pick(0, 6)) + "\n";
    static constexpr int kTypes[] = {1, 1, 1, 2, 2, 2, 5, 5, 6, 11, 11, 12, 12, 21, 3};
    for (int i = 0, n = pick(4, 14); i < n; ++i) {
        const int type = kTypes[pick(0, std::size(kTypes) - 1)];
        const double at = start + (i == 0 ? 0 : pick(0, 700));
        int data = 0, signal = 0;
        switch (type) {
            case 1: data = pick(-12, 12); break;
            case 2: {
                const int which = pick(0, 4);
                data = which < 3 ? which : (which == 3 ? pick(3, 20) : static_cast<int>(at) + pick(50, 1500));
                break;
            }
            case 5: data = pick(-1, 3); break;
            case 11: data = pick(0, 3) > 0 ? pick(20, 120) : pick(20, 90) * 1000000 + static_cast<int>(at) + pick(-100, 800); break;
            case 12: signal = pick(0, 6), data = static_cast<int>(at) + pick(50, 900); break;
            case 21: data = pick(0, 100); break;
            default: data = pick(0, 50); break;
        }
        t += "[[route.beacon]]\nat = " + std::to_string(at) + "\ntype = " + std::to_string(type) +
             "\nsignal = " + std::to_string(signal) + "\ndata = " + std::to_string(data) + "\n";
        if (pick(0, 5) == 0)
            t += "distance = 0\n";
        else if (pick(0, 1) == 0)
            t += "distance = " + std::to_string(pick(0, 1500)) + "\n";
        else
            t += "to = " + std::to_string(at + pick(-50, 1500)) + "\n";
    }
    for (int i = 0, n = pick(0, 3); i < n; ++i)
        t += "[[route.signal_change]]\nat = " + std::to_string(start + pick(0, 700)) + "\naspect = " +
             std::to_string(pick(0, 6)) + "\n";
    t += "[driver]\nreverser = 1\n";
    auto action = [&](const std::string& body) { t += "[[driver.action]]\n" + body + "\n"; };
    // Keys at random moments: the restricted request, releases, the ATO's select and start.
    for (int key : {4, 4, 3, 7, 0, 8})
        if (pick(0, 1) == 0) action("time = " + std::to_string(pick(1, 60)) + "\nkey = " + std::to_string(key));
    action("time = " + std::to_string(pick(1, 5)) + "\npower = " + std::to_string(pick(1, 4)));
    action("when = \"speed > " + std::to_string(pick(20, 60)) + " and driver_power > 0\"\nrepeat = true\npower = 0");
    action("when = \"speed < 10 and driver_power == 0\"\nrepeat = true\npower = 2");
    action("when = \"mode == 10 and speed == 0\"\nrepeat = true\ndelay = 1\nkey = 3");
    return t;
}

TEST(BeaconModelAgainstLibrary, EveryEffectTheCabShowsIsTheOneTheTableStates) {
    int effectsSeen = 0;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        const std::string text = RandomScenario(seed);
        const Scenario s = ReadScenarioText(text, "random-" + std::to_string(seed) + ".toml");
        Results res;
        std::string error;
        ASSERT_TRUE(RunOnBuiltLibrary(s, res, error)) << error;
        for (const BeaconRead& b : res.beacons) {
            for (const BeaconEffect& e : b.effects) effectsSeen += e.seen == BeaconEffect::Seen::Seen;
            if (b.agrees) continue;
            // The scenario is kept, so that `cabsim` can run it again with a trace.
            const std::string kept = ::testing::TempDir() + "random-" + std::to_string(seed) + ".toml";
            if (std::FILE* f = std::fopen(kept.c_str(), "wb")) std::fputs(text.c_str(), f), std::fclose(f);
            FAIL() << kept << ": at " << b.time << " s, " << b.position << " m, type " << b.type << " signal " << b.signal << " data " << b.data << " distance "
                   << b.distance << ", mode " << b.modeBefore << " before:\n  " << b.reading;
        }
    }
    // Random routes that never let the cab show anything would hold nothing against it.
    EXPECT_GT(effectsSeen, 400);
}

}  // namespace
}  // namespace cabsim
