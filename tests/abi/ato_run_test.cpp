// A whole station-to-station run under automatic train operation, driven only through the
// exports: a simple train answers the notches the library returns, the route passes beacons
// under it, and the driver only selects, starts and acknowledges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/abi/plugin.h"

namespace cabsignal::abi {
namespace {

constexpr int kGuard = 8;
constexpr int32_t kGuardValue = 0x5A5A5A5A;

struct HostArray {
    int32_t raw[kGuard + 256 + kGuard];
    HostArray() {
        std::fill(std::begin(raw), std::end(raw), kGuardValue);
        std::fill(raw + kGuard, raw + kGuard + 256, 0);
    }
    int32_t* data() { return raw + kGuard; }
    int32_t operator[](int i) const { return raw[kGuard + i]; }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (raw[i] != kGuardValue || raw[kGuard + 256 + i] != kGuardValue) return false;
        return true;
    }
};

// An electric multiple unit on level track. Power notch n accelerates at n * 0.25 m/s²; the
// brake acts through the cylinder pressure, which follows the brake notch at finite rates, so a
// released brake takes about a second to vent below the traction interlock.
struct Train {
    double location = 0.0;  // m
    double v = 0.0;         // m/s
    double pressure = 0.0;  // brake cylinder, Pa

    static double TargetPressure(int32_t notch) {
        if (notch >= 9) return 541667.0;  // emergency: 1.3 m/s²
        return notch > 0 ? 50000.0 * notch : 0.0;
    }
    void Step(const HandleOutput& h, double dt) {
        const double target = TargetPressure(h.brake);
        if (pressure < target) pressure = std::min(target, pressure + 250000.0 * dt);
        else pressure = std::max(target, pressure - 200000.0 * dt);
        const double brake = pressure * 2.4e-6;  // 50 kPa per 0.12 m/s²
        const double traction = 0.25 * std::clamp(h.power, 0, 5);
        const double resistance = v > 0.0 ? 0.015 + 0.00004 * v * v : 0.0;
        double a = traction - brake - resistance;
        if (v <= 0.0 && a < 0.0) a = 0.0;  // brakes and resistance hold a train at rest
        v = std::max(0.0, v + a * dt);
        location += v * dt;
    }
    float Kmh() const { return static_cast<float>(v * 3.6); }
};

struct RouteBeacon {
    double at;  // route position where the train passes it
    ATS_BEACONDATA data;
};

TEST(AtoRun, DrivesFromStationToStationWithinItsLimitsAndStopsAtTheMark) {
    constexpr double kStationA = 99250.0;
    constexpr double kStationB = 101730.0;
    constexpr double kStartingSignalB = kStationB + 50.0;  // the authority ends here
    constexpr double kReductionAt = 100900.0;
    constexpr int32_t kFrameMs = 20;
    constexpr double kDt = kFrameMs / 1000.0;

    Plugin p;
    p.Load();
    p.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    p.Initialize(0);

    HostArray panel, sound;
    Train train;
    train.location = kStationA;
    ATS_VEHICLESTATE state{};
    state.time = 10 * 3600 * 1000;
    HandleOutput out{};
    auto frame = [&] {
        state.location = train.location;
        state.speed = train.Kmh();
        state.brakeCylinderPressure = static_cast<float>(train.pressure);
        out = p.Elapse(state, panel.data(), sound.data());
        train.Step(out, kDt);
        state.time += kFrameMs;
    };
    auto pass = [&](int32_t type, double at, int32_t data) {
        p.SetBeaconData(ATS_BEACONDATA{type, 0, static_cast<float>(at - train.location), data});
    };

    // At platform A: driver's handles at rest, reverser forward, doors closed after boarding.
    p.SetReverser(1);
    p.SetPower(0);
    p.SetBrake(0);
    p.DoorClose();
    frame();
    pass(11, train.location, 90);                  // line speed in force
    pass(1, kStartingSignalB, 0);                  // authority to B's starting signal: cab signalling
    pass(2, kStartingSignalB, static_cast<int32_t>(kStationB));  // B announced as the next stop
    frame();
    ASSERT_EQ(panel[21], 6) << "cab signalling";
    p.KeyDown(7);
    p.KeyUp(7);
    p.DoorOpen();
    for (int i = 0; i < 1000; ++i) frame();  // 20 s dwell
    p.DoorClose();
    for (int i = 0; i < 100; ++i) frame();
    ASSERT_EQ(panel[67], 1) << "ATO selected";
    ASSERT_EQ(panel[33], 1) << "start-ready lamp";
    ASSERT_EQ(out.brake, 5) << "held on the standby brake";
    p.KeyDown(0);
    frame();
    p.KeyUp(0);

    // The run. Beacons on the way: the announced reduction to 60 km/h.
    RouteBeacon onTheWay[] = {{100400.0, {11, 0, 0.0f, 60 * 1000000 + static_cast<int32_t>(kReductionAt)}}};
    bool started = false;
    int32_t lastAck = state.time;
    float topSpeed = 0.0f;
    double worstOverPermitted = -1e9;  // against the pointer's upper bound of the permitted speed
    double worstAt = 0.0;
    int frames = 0;
    for (; frames < 30000; ++frames) {
        for (RouteBeacon& b : onTheWay) {
            if (b.at > 0.0 && train.location >= b.at) {
                p.SetBeaconData(b.data);
                b.at = -1.0;
            }
        }
        if (state.time - lastAck >= 30000) {  // the driver confirms vigilance every 30 s
            p.KeyDown(8);
            p.KeyUp(8);
            lastAck = state.time;
        }
        const float speed = train.Kmh();
        frame();
        const int32_t run = panel[201];
        if (run != 0) started = true;
        ASSERT_NE(panel[21], 10) << "overspeed intervention at " << train.location;
        ASSERT_NE(panel[21], 18) << "rollback intervention at " << train.location;
        ASSERT_NE(sound[2], 0) << "overspeed warning at " << train.location << " m, " << speed << " km/h";
        ASSERT_NE(run, 9) << "run interrupted at " << train.location;
        if (panel[21] == 6) {
            // Pointer = trunc(140 - permitted) - 5, so permitted lies in (134 - p, 135 - p].
            const double permittedLow = 134.0 - panel[11];
            const double permittedHigh = 135.0 - panel[11];
            ASSERT_LT(speed, permittedLow + 5.0) << "at " << train.location << " m";
            if (static_cast<double>(speed) - permittedHigh > worstOverPermitted) {
                worstOverPermitted = static_cast<double>(speed) - permittedHigh;
                worstAt = train.location;
            }
        }
        topSpeed = std::max(topSpeed, speed);
        if (started && run == 0 && speed == 0.0f) break;
    }
    ASSERT_TRUE(started);
    ASSERT_LT(frames, 30000) << "no stop within 10 minutes";

    const double stopError = train.location - kStationB;  // negative: short of the mark
    const double stopdis = kStationB - train.location - 0.2;
    EXPECT_LT(stopdis, 5.0);
    EXPECT_LE(train.location, kStationB) << "overran the stop position";
    // Held at the platform from the next frame.
    frame();
    frame();
    EXPECT_EQ(out.brake, 5);
    EXPECT_EQ(out.power, 0);
    EXPECT_TRUE(panel.GuardsIntact());
    EXPECT_TRUE(sound.GuardsIntact());

    char summary[240];
    std::snprintf(summary, sizeof summary,
                  "stop error %+.3f m, top speed %.2f km/h (line speed 90), at most %+.2f km/h over the "
                  "permitted speed (at %.0f m), run time %.1f s",
                  stopError, static_cast<double>(topSpeed), worstOverPermitted, worstAt, frames * kDt);
    std::printf("%s\n", summary);
    ::testing::Test::RecordProperty("stop_error_m", std::to_string(stopError));
    ::testing::Test::RecordProperty("top_speed_kmh", std::to_string(topSpeed));
    ::testing::Test::RecordProperty("max_over_permitted_kmh", std::to_string(worstOverPermitted));
    p.Dispose();
}

}  // namespace
}  // namespace cabsignal::abi
