// A host for measuring the core: the host's guarded arrays, a uniform train (sim/vehicle) that moves
// under the handles the plug-in returns by the generated sessions' own host step
// (sim/session/host_step.h), and the driver's and the route's actions. Shared by the
// benchmarks and by the instruction-count driver run under callgrind.
#pragma once

#include <cstdint>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "plugin/confload.h"
#include "protection/protection.h"
#include "sim/session/host_array.h"
#include "sim/session/host_step.h"
#include "sim/vehicle/vehicle.h"
#include "windshield/windshield.h"

namespace cabsignal::bench {

// The whole state of the core, to replay a stretch of a run from the same start.
struct CoreSnapshot {
    Frame f;
    Protection p;
    Autodrive a;
    Windshield w;
    OptionTable o;
    void Take() {
        f = frame;
        p = prot;
        a = ato;
        w = shield;
        o = gOpts;
    }
    void Restore() const {
        frame = f;
        prot = p;
        ato = a;
        shield = w;
        gOpts = o;
    }
};

using ElapseFn = HandleOutput (*)(const ATS_VEHICLESTATE&, int32_t*, int32_t*);

class Session {
public:
    cabsim::GuardedArray panel;
    cabsim::GuardedArray sound;
    ATS_VEHICLESTATE st{};
    HandleOutput out{};
    int32_t driverReverser = 0;

    // The host's start: load, vehicle specification, initialise, handles to neutral with the reverser
    // forward, one frame at rest.
    void Boot() {
        ResetAllModules();
        panel.Fill(0);
        sound.Fill(0);
        st = ATS_VEHICLESTATE{};
        st.time = 8 * 3600 * 1000;  // 08:00
        st.location = 1000.0;
        train_ = cabsim::VehicleModel(Train(), st.location, 0);
        out = HandleOutput{};
        Load();
        SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
        Initialize(1);
        driverPower_ = driverBrake_ = driverReverser = -1;
        Handles(0, 0, 1);
        Frame(20);
    }

    // The host reports a handle when it moves.
    void Handles(int32_t power, int32_t brake, int32_t reverser) {
        if (power != driverPower_) SetPower(driverPower_ = power);
        if (brake != driverBrake_) SetBrake(driverBrake_ = brake);
        if (reverser != driverReverser) SetReverser(driverReverser = reverser);
    }

    // The train moves for `gap` ms under the handles returned by the last frame, then the host
    // runs the next frame through `elapse`.
    HandleOutput Frame(int32_t gap, ElapseFn elapse = &Elapse) {
        Move(gap);
        out = elapse(st, panel.data(), sound.data());
        return out;
    }

    void Move(int32_t gap) { cabsim::HostStep(train_, st, gap, out, driverReverser); }

    // ---- the route ----
    void Beacon(int32_t type, int32_t signal, float distance, int32_t data) {
        SetBeaconData(ATS_BEACONDATA{type, signal, distance, data});
    }
    // Line speed and a movement authority `authority` m ahead; from restricted driving or
    // standby this enters cab signalling.
    void CabSignalling(int32_t lineSpeed, float authority) {
        SetSignal(6);
        Beacon(kBeaconLineSpeed, 0, 0.0f, lineSpeed);
        Beacon(kBeaconAuthority, 0, authority, 0);
    }
    // The next station's stop `ahead` m on; the same beacon ends the authority `overrun` m past it.
    void Station(double ahead, float overrun = 150.0f) {
        Beacon(kBeaconSection, 0, static_cast<float>(ahead) + overrun, static_cast<int32_t>(st.location + ahead));
    }
    void Rain(int32_t intensity) { Beacon(kBeaconRain, 0, 0.0f, intensity); }

    // ---- the driver ----
    void Tap(int32_t key) {
        KeyDown(key);
        KeyUp(key);
    }
    void WiperTo(int32_t mode) {
        for (int i = 0; i < 2 && shield.wiperMode < mode; ++i) Tap(gOpts[optWiperUpKey]);
        for (int i = 0; i < 2 && shield.wiperMode > mode; ++i) Tap(gOpts[optWiperDownKey]);
    }
    void SelectAto(bool on) {
        if (ato.atomode != on && st.speed == 0.0f) Tap(kKeyAtoSelect);
    }
    void Doors() {
        DoorOpen();
        DoorClose();
    }
    void StartAto() { Tap(kKeyAtoStart); }
    void Acknowledge() { Tap(kKeyDvsAck); }
    bool AtoDriving() const { return ato.atorun >= 1 && ato.atorun <= 4; }

private:
    // A level line; 1.0 m/s^2 at full power, 1.08 m/s^2 under the emergency brake and 0.02 m/s^2
    // of running resistance, the rates the measured sessions were scripted for.
    static const cabsim::Vehicle& Train() {
        static const cabsim::Vehicle train = cabsim::UniformVehicle(8, 5, 1.0, 1.08, 0.02);
        return train;
    }

    cabsim::VehicleModel train_{Train(), 0.0, 0};
    int32_t driverPower_ = 0;
    int32_t driverBrake_ = 0;
};

}  // namespace cabsignal::bench
