// A run of the protection as a host drives it, through the exports only: standby, the start-up
// self-test, the ready sequence, cab signalling entered by an authority beacon, a line-speed
// reduction that the driver overruns, the intervention, and its release at standstill.
#include <gtest/gtest.h>

#include <cstdint>

#include "plugin/channels.h"
#include "tests/abi/plugin.h"

namespace cabsignal::abi {
namespace {

constexpr int kGuard = 16;
constexpr int32_t kGuardValue = 0x5A5A5A5A;
constexpr int32_t kHeard = 0x7777;  // the host has played a sound and marks the entry

// The host's side: the vehicle, the clock, and its two arrays with guard entries around them.
class Host {
public:
    Plugin p;
    ATS_VEHICLESTATE state{};
    HandleOutput out{};
    int chimes = 0;

    Host() {
        for (int32_t& v : panelRaw_) v = kGuardValue;
        for (int32_t& v : soundRaw_) v = kGuardValue;
        for (int i = 0; i < kChannelCount; ++i) panelRaw_[kGuard + i] = soundRaw_[kGuard + i] = 0;
        state.time = 100000;
        state.location = 1000.0;
    }

    int32_t Panel(int ch) const { return panelRaw_[kGuard + ch]; }
    int32_t Sound(int ch) const { return soundRaw_[kGuard + ch]; }
    void MarkSound(int ch) { soundRaw_[kGuard + ch] = kHeard; }

    // One frame 20 ms after the last, at the given position and speed. The host plays each
    // chime it finds and counts it.
    void FrameAt(double location, float speed) {
        state.time += 20;
        state.location = location;
        state.speed = speed;
        out = p.Elapse(state, panelRaw_ + kGuard, soundRaw_ + kGuard);
        if (Sound(kSoundChime) == kSoundPlayOnce) {
            ++chimes;
            MarkSound(kSoundChime);
        }
    }
    void Frame() { FrameAt(state.location, state.speed); }
    // Frames of 20 ms for `ms`, the train moving at its speed.
    void RunFor(int32_t ms) {
        for (int32_t t = 0; t < ms; t += 20)
            FrameAt(state.location + static_cast<double>(state.speed) / 3.6 * 0.02, state.speed);
    }
    int TakeChimes() {
        const int n = chimes;
        chimes = 0;
        return n;
    }
    int32_t ModeShown() const { return Panel(kPanelMode); }
    void ExpectTargetDigits(int32_t h, int32_t t, int32_t u) const {
        EXPECT_EQ(Panel(kPanelTargetHundreds), h);
        EXPECT_EQ(Panel(kPanelTargetTens), t);
        EXPECT_EQ(Panel(kPanelTargetUnits), u);
    }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (panelRaw_[i] != kGuardValue || panelRaw_[kGuard + kChannelCount + i] != kGuardValue ||
                soundRaw_[i] != kGuardValue || soundRaw_[kGuard + kChannelCount + i] != kGuardValue)
                return false;
        return true;
    }

private:
    int32_t panelRaw_[kGuard + kChannelCount + kGuard];
    int32_t soundRaw_[kGuard + kChannelCount + kGuard];
};

TEST(ProtectionRun, FromStandbyThroughTestsIntoCabSignallingAnInterventionAndItsRelease) {
    Host h;
    h.p.Load();
    h.p.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    h.p.Initialize(0);
    h.p.DoorClose();
    h.p.SetReverser(1);
    h.p.SetPower(0);
    h.p.SetBrake(0);

    // Standby at load.
    h.Frame();
    EXPECT_EQ(h.ModeShown(), 16);
    EXPECT_EQ(h.Panel(kPanelModeHundreds), 1);
    EXPECT_EQ(h.Panel(kPanelModeTens), 6);
    h.ExpectTargetDigits(10, 10, 10);
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 0);
    EXPECT_EQ(h.out.brake, 0);

    // Self-test: both test keys held 6 s, one let go: brake test, then indicator test.
    h.p.KeyDown(kKeyTestA);
    h.p.KeyDown(kKeyTestB);
    h.RunFor(6000);
    EXPECT_EQ(h.ModeShown(), 16);
    EXPECT_EQ(h.TakeChimes(), 0);
    h.p.KeyUp(kKeyTestB);
    h.Frame();
    h.p.KeyUp(kKeyTestA);
    EXPECT_EQ(h.ModeShown(), 3);
    EXPECT_EQ(h.out.brake, 9);
    EXPECT_EQ(h.TakeChimes(), 1);

    h.RunFor(5000);
    EXPECT_EQ(h.out.brake, 3) << "second phase of the brake test";
    h.RunFor(5000);
    EXPECT_EQ(h.ModeShown(), 4);
    EXPECT_EQ(h.out.brake, 9);
    EXPECT_EQ(h.TakeChimes(), 1);
    h.ExpectTargetDigits(8, 8, 8);
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 140);
    EXPECT_EQ(h.Panel(kPanelDistanceBarHigh), 16);
    EXPECT_EQ(h.Panel(kPanelDistanceBarLow), 16);
    for (int ch = kPanelTestLamp1; ch <= kPanelExtensionArmed; ++ch) EXPECT_EQ(h.Panel(ch), 1) << "panel " << ch;

    h.RunFor(10000);
    EXPECT_EQ(h.ModeShown(), 5);
    EXPECT_EQ(h.TakeChimes(), 1);
    h.ExpectTargetDigits(10, 10, 10);
    EXPECT_EQ(h.out.brake, 9) << "the frame that ends the test still holds the brake";
    h.Frame();
    EXPECT_EQ(h.out.brake, 0) << "the driver's brake again";

    // Ready sequence: key 6 held alone 5 s, released, and standby 7 s later under an aspect.
    h.p.SetSignal(3);
    h.p.KeyDown(kKeyTestB);
    h.RunFor(5100);
    EXPECT_EQ(h.ModeShown(), 15);
    EXPECT_EQ(h.TakeChimes(), 0);
    h.p.KeyUp(kKeyTestB);
    h.Frame();
    EXPECT_EQ(h.ModeShown(), 5);
    EXPECT_EQ(h.TakeChimes(), 1);
    h.RunFor(7000);
    EXPECT_EQ(h.ModeShown(), 16);
    EXPECT_EQ(h.TakeChimes(), 1);

    // Cab signalling: a line speed, then an authority end 2000 m ahead.
    h.p.SetBeaconData(ATS_BEACONDATA{kBeaconLineSpeed, 0, 0.0f, 80});
    h.p.SetBeaconData(ATS_BEACONDATA{kBeaconAuthority, 0, 2000.0f, 0});
    EXPECT_EQ(h.Sound(kSoundChime), kSoundPlayOnce) << "entry chimes at the beacon";
    h.MarkSound(kSoundChime);
    h.Frame();
    EXPECT_EQ(h.ModeShown(), 6);
    EXPECT_EQ(h.TakeChimes(), 1) << "the line speed governs";
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 55);
    h.ExpectTargetDigits(11, 11, 11);
    EXPECT_EQ(h.Panel(kPanelDistanceBarLow), 0);

    // Away under power.
    h.MarkSound(kSoundRelayPickUp);
    h.p.SetPower(4);
    h.FrameAt(1000.5, 60.0f);
    EXPECT_EQ(h.out.power, 4);
    EXPECT_EQ(h.Sound(kSoundRelayPickUp), kSoundPlayOnce);

    // 40 km/h from 1600 m: the reduction's curve takes over 200 m before it.
    h.p.SetBeaconData(ATS_BEACONDATA{kBeaconLineSpeed, 0, 0.0f, 40001600});
    h.FrameAt(1001.0, 60.0f);
    EXPECT_EQ(h.TakeChimes(), 0);
    h.MarkSound(kSoundOverspeed);
    h.FrameAt(1400.0, 60.0f);
    EXPECT_EQ(h.ModeShown(), 6);
    EXPECT_EQ(h.TakeChimes(), 1);
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 68);  // curve at 66.7 km/h
    h.ExpectTargetDigits(0, 4, 0);
    EXPECT_EQ(h.Panel(kPanelDistanceBarLow), 6);
    EXPECT_EQ(h.Sound(kSoundOverspeed), kHeard);

    // The driver keeps 60 km/h: warning within 5 km/h of the curve, the trip within 10.
    h.FrameAt(1510.0, 60.0f);
    EXPECT_EQ(h.Sound(kSoundOverspeed), kSoundLoop);
    EXPECT_EQ(h.out.brake, 0);
    h.FrameAt(1545.0, 60.0f);
    EXPECT_EQ(h.out.brake, 9);
    EXPECT_EQ(h.ModeShown(), 6);
    EXPECT_EQ(h.Panel(kPanelModeHundreds), 1);
    EXPECT_EQ(h.Panel(kPanelModeTens), 0);
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 0);
    EXPECT_EQ(h.Panel(kPanelBrakeLamp), 1);
    h.ExpectTargetDigits(0, 4, 0);

    // Shutting off changes nothing the host receives until the release.
    h.p.SetPower(0);
    h.FrameAt(1552.0, 30.0f);
    EXPECT_EQ(h.out.power, 4);
    EXPECT_EQ(h.out.brake, 9);
    h.FrameAt(1555.0, 0.0f);
    EXPECT_EQ(h.Panel(kPanelBrakeLamp), 0) << "flashing at standstill, dark first";
    h.RunFor(600);
    EXPECT_EQ(h.Panel(kPanelBrakeLamp), 1);
    EXPECT_EQ(h.Sound(kSoundOverspeed), kSoundLoop);
    EXPECT_EQ(h.out.brake, 9);

    // Release at standstill: the warning stops at once; the next frame supervises the curve again.
    h.p.KeyDown(kKeyRelease);
    h.p.KeyUp(kKeyRelease);
    EXPECT_EQ(h.Sound(kSoundOverspeed), kSoundStop);
    h.Frame();
    EXPECT_EQ(h.ModeShown(), 6);
    EXPECT_EQ(h.Panel(kPanelModeHundreds), 0);
    EXPECT_EQ(h.Panel(kPanelBrakeLamp), 0);
    EXPECT_EQ(h.out.brake, 0);
    EXPECT_EQ(h.out.power, 0);
    EXPECT_EQ(h.Sound(kSoundOverspeed), kSoundStop);
    h.ExpectTargetDigits(0, 4, 0);

    // Past the reduction the new line speed governs.
    h.TakeChimes();
    h.FrameAt(1600.5, 30.0f);
    EXPECT_EQ(h.ModeShown(), 6);
    EXPECT_EQ(h.TakeChimes(), 1);
    EXPECT_EQ(h.Panel(kPanelPermitPointer), 95);
    h.ExpectTargetDigits(11, 11, 11);
    EXPECT_EQ(h.Panel(kPanelDistanceBarLow), 0);

    EXPECT_TRUE(h.GuardsIntact());
    h.p.Dispose();
}

}  // namespace
}  // namespace cabsignal::abi
