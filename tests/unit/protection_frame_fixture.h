// A booted cab with its doors closed, standing at 1000 m, its host arrays handed over, and the
// route's and the driver's actions the protection's frame reacts to.
#pragma once

#include <cmath>

#include "tests/unit/fixture.h"

namespace cabsignal::test {

inline constexpr int32_t kSilence = 0x7777;  // a sound value nothing in the library writes

class ProtectionCab : public Cab {
protected:
    void SetUp() override {
        Cab::SetUp();
        state.time = 100000;
        state.location = 1000.0;
        Boot();
        DoorClose();
        Step();
        Hush();
    }

    // Marks every sound channel the protection writes, so a write in the next frame shows.
    void Hush() {
        for (int ch : {kSoundChime, kSoundOverspeed, kSoundApproach, kSoundRelayPickUp, kSoundRelayDrop,
                       kSoundBrakeClick})
            sound[ch] = kSilence;
    }
    bool Chimed() {
        const bool chimed = sound[kSoundChime] == kSoundPlayOnce;
        sound[kSoundChime] = kSilence;
        return chimed;
    }

    void StandAt(double location) {
        state.location = location;
        state.speed = 0.0f;
        Step();
    }
    // One frame at `location`, moving at `speed`.
    void PassAt(double location, float speed) {
        state.location = location;
        state.speed = speed;
        Step();
    }
    // Frames of 20 ms at a constant speed, the train moving with it.
    void Drive(float speed, int32_t ms) {
        state.speed = speed;
        Run(ms);
    }

    // The route.
    void LineSpeed(int32_t kmh) { Beacon(kBeaconLineSpeed, 0, 0.0f, kmh); }
    void LineChange(int32_t kmh, int32_t at) { Beacon(kBeaconLineSpeed, 0, 0.0f, kmh * 1000000 + at); }
    void AuthorityAhead(float metres) { Beacon(kBeaconAuthority, 0, metres, 0); }
    // From standby or restricted: a line speed in force, an authority end ahead, then the frame
    // that selects the governing limit.
    void EnterCabSignalling(int32_t lineKmh, float authorityAhead) {
        LineSpeed(lineKmh);
        AuthorityAhead(authorityAhead);
        Step();
    }

    int32_t P(int ch) { return panel[ch]; }
    int32_t S(int ch) { return sound[ch]; }
};

// The value, rounded to float32 as the curves store it.
inline bool IsFloat32(double v) { return std::isnan(v) || v == static_cast<double>(static_cast<float>(v)); }

}  // namespace cabsignal::test
