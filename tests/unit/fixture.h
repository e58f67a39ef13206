// A small host for the core: a clock, a vehicle state, host arrays with guard entries on both
// sides, and the driver's and the route's actions. Every test starts from the load-time state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "plugin/confload.h"
#include "protection/protection.h"
#include "sim/session/host_array.h"
#include "windshield/windshield.h"

namespace cabsignal::test {

// 256 host entries with guard entries before and after, to catch any write outside.
using cabsim::GuardedArray;

class Cab : public ::testing::Test {
protected:
    GuardedArray panel{0x11111111};  // the host's arrays hold garbage until the hand-over
    GuardedArray sound{0x22222222};
    ATS_VEHICLESTATE state{};
    HandleOutput out{};

    void SetUp() override { ResetAllModules(); }
    void TearDown() override {
        EXPECT_TRUE(panel.GuardsIntact()) << "a write landed outside the host's panel array";
        EXPECT_TRUE(sound.GuardsIntact()) << "a write landed outside the host's sound array";
    }

    // The host's start sequence: load, vehicle specification, initialisation.
    void Boot(int32_t initCode = 0) {
        Load();
        SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
        Initialize(initCode);
    }

    // One host frame at the current clock.
    HandleOutput Step() {
        out = Elapse(state, panel.data(), sound.data());
        return out;
    }
    // Advance the clock by ms, then run one frame.
    HandleOutput Step(int32_t ms) {
        state.time += ms;
        return Step();
    }
    // Run frames of `frameMs` until `ms` have passed, moving the train at its speed.
    void Run(int32_t ms, int32_t frameMs = 20) {
        for (int32_t t = 0; t < ms; t += frameMs) {
            state.location += static_cast<double>(state.speed) / 3.6 * frameMs / 1000.0;
            Step(frameMs);
        }
    }

    void Press(int32_t key) { KeyDown(key); }
    void Release(int32_t key) { KeyUp(key); }
    void Tap(int32_t key) {
        KeyDown(key);
        KeyUp(key);
    }
    void Beacon(int32_t type, int32_t signal, float distance, int32_t data) {
        SetBeaconData(ATS_BEACONDATA{type, signal, distance, data});
    }
    void Handles(int32_t powerNotch, int32_t brakeNotch, int32_t reverser) {
        SetPower(powerNotch);
        SetBrake(brakeNotch);
        SetReverser(reverser);
    }
};

}  // namespace cabsignal::test
