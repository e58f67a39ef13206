// The ATO on its own: the host's arrays attached, the vehicle state handed over, and the
// protection's part of a frame played by the test, which chooses the values the protection
// would pass (permitted speed, target distance, mode, push-button) and the handle commands it
// would have written before the ATO runs.
#pragma once

#include <cstdint>

#include "tests/unit/fixture.h"

namespace cabsignal::test {

struct Route {
    float permitspd = 80.0f;
    double targetdis = 1000.0;
    int32_t trainmode = kModeCabLineSpeed;
    bool ebpb = false;
    // What the protection wrote before the ATO: the driver's notches, passed through.
    int32_t protPower = 0;
    int32_t protBrake = 0;
};

class AtoCab : public Cab {
protected:
    Route route;

    void SetUp() override {
        Cab::SetUp();
        Boot();
        route = Route{};
        state = ATS_VEHICLESTATE{};
        frame.gPanel = panel.data();
        frame.gSound = sound.data();
        state.time = 100000;  // well clear of the clock's unstarted value 0
        frame.gState = state;
    }

    // One frame of the ATO at the clock advanced by ms.
    HandleOutput Frame(int32_t ms = 20) {
        state.time += ms;
        frame.gState = state;
        frame.gHandles.power = route.protPower;
        frame.gHandles.brake = route.protBrake;
        AutomaticTrainOperation(route.permitspd, route.targetdis, route.trainmode, 0.0, route.ebpb);
        out = frame.gHandles;
        return out;
    }
    void Frames(int32_t count, int32_t ms = 20) {
        for (int32_t i = 0; i < count; ++i) Frame(ms);
    }

    // The vehicle state as events between frames see it.
    void SetSpeed(float kmh) {
        state.speed = kmh;
        frame.gState.speed = kmh;
    }
    void SetLocation(double m) {
        state.location = m;
        frame.gState.location = m;
    }

    // Driver at notch 0 on both handles, reverser forward: what the ATO needs to drive.
    void HandsOff() { Handles(0, 0, 1); }

    // At a standstill at a platform: ATO selected, the next stop announced, the doors opened
    // and closed, one frame for the ATO to find itself available and one standing on its brake.
    // Key 0 then starts a run.
    void ReadyAtStation(int32_t nextStop) {
        SetSpeed(0.0f);
        HandsOff();
        if (!ato.atomode) Tap(kKeyAtoSelect);
        Beacon(kBeaconSection, 0, 0.0f, nextStop);
        DoorOpen();
        DoorClose();
        Frame();
        Frame();
    }
    // A run under way: ready at a platform with the stop `ahead` metres on, started, one frame.
    void Running(double ahead = 2000.0) {
        SetLocation(1000.0);
        ReadyAtStation(static_cast<int32_t>(1000.0 + ahead));
        Release(kKeyAtoStart);
        Frame();
    }
};

}  // namespace cabsignal::test
