// The train as a host moves it: what a vehicle is (traction, brakes, resistance, gradient) and the
// model that moves it in fixed steps under the handles a plug-in returns. No wall clock, no
// allocation per step, so every run is repeatable. The scenario runner, the validator's sessions,
// the fuzzer and the benchmarks all move their train with this one model.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace cabsim {

struct Vehicle {
    int brakeNotches = 8;  // service notches; the next notch up is the emergency brake
    int powerNotches = 5;
    std::vector<double> tractionSpeeds;             // km/h, ascending
    std::vector<std::vector<double>> traction;      // m/s^2 per power notch, over tractionSpeeds
    std::vector<double> brakeDecel;                 // m/s^2 for notches 1..brakeNotches
    double emergencyDecel = 1.2;                    // m/s^2
    std::vector<double> brakePressure;              // cylinder pressure for notches 1..brakeNotches, rising
    double emergencyPressure = 440000.0;            // above every service notch's
    double pressureRise = 400000.0;                 // per second
    double pressureFall = 300000.0;                 // per second
    double resistA = 0.0, resistB = 0.0, resistC = 0.0;  // m/s^2 = a + b v + c v^2, v in km/h
    std::vector<double> gradientFrom;               // m, ascending
    std::vector<double> gradient;                   // per mille, positive uphill
    // What a builder's vehicle file adds to the tables; the defaults are the tables' own train.
    double brakeDelay = 0.0;  // s from a brake notch change to the cylinders starting to follow it
    double adhesion = 0.0;    // m/s^2 the rail takes through the wheels, traction and brake; 0: no limit
    double load = 1.0;        // the train's mass over the mass the traction and brake tables hold for
};

// A level-line vehicle whose power notch n of N gives n/N of `topAccel` at any speed and whose
// brake notch n (the emergency notch being N + 1) gives n/(N+1) of `emergencyDecel`, the
// cylinders following the handle within a step. The train of generated host sessions, which need
// a train that moves plausibly, not a particular one.
Vehicle UniformVehicle(int brakeNotches, int powerNotches, double topAccel, double emergencyDecel,
                       double resistance = 0.0);

// The train of the generated host sessions (the validator's, the fuzzer's): 1.25 m/s^2 at full
// power, 1.26 m/s^2 under the emergency brake, enough to reach line speed and stop within a session.
inline Vehicle SessionTrain(int brakeNotches, int powerNotches) {
    return UniformVehicle(brakeNotches, powerNotches, 1.25, 1.26);
}

class VehicleModel {
public:
    // The train starts at rest with its cylinders at the pressure of the brake notch given.
    VehicleModel(const Vehicle& v, double position, int brake);

    // Advances by dt seconds under the returned handle commands and the driver's reverser. Handles
    // outside the vehicle's ranges act as the nearest notch, as a host's handles would. Defined
    // below, so that a host loop moves its train without a call.
    void Step(double dt, int brake, int power, int reverser);
    // The host puts the train at `position` moving at `kmh` (negative backwards), as after a jump
    // of the host's own; the cylinders keep their pressure.
    void Place(double position, double kmh) {
        x_ = position;
        v_ = kmh / 3.6;
        shown_ = static_cast<float>(v_ * 3.6);
        held_ = false;
    }

    double Position() const { return x_; }
    // The speed as the host reports it: float32 km/h, exactly 0 at standstill.
    float Speed() const { return shown_; }
    float Pressure() const { return pressure_; }
    double Gradient() const {
        if (!InSection()) NewSection();
        return section_.gradient;
    }

private:
    static constexpr double kGravity = 9.81;
    double Traction(int notch, double kmh);
    double BrakeDecel();
    double TargetPressure(int brake) const;
    int ActingBrake(double dt, int brake) { return delayed_ ? DelayedBrake(dt, brake) : brake; }
    int DelayedBrake(double dt, int brake);
    bool InSection() const { return x_ >= section_.from && x_ < section_.to; }
    // Finds the section the train is in now, having left the one it was in (or being in none yet).
    void NewSection() const;

    const Vehicle* veh_;  // a pointer, so that a host holding a model stays copyable
    double x_;
    // What the vehicle adds to the tables: a brake delay, a load other than 1, an adhesion limit;
    // and whether its line has a gradient at all.
    bool delayed_, loaded_, limited_, loadedOrLimited_, graded_;
    double v_ = 0.0;  // m/s, negative backwards
    float shown_ = 0.0f;  // v_ as Speed() reports it, worked out once per step
    double p_ = 0.0;  // brake-cylinder pressure
    float pressure_ = 0.0f;  // p_ as Pressure() reports it, worked out when p_ changes
    mutable size_t gradIdx_ = 0;
    // The gradient section the train was in, [from, to); none at first. Its slope is what the
    // gradient adds to the force along the line, worked out when the train enters the section.
    struct Section {
        double from, to, gradient, slope;
    };
    mutable Section section_{1.0, 0.0, 0.0, 0.0};
    // The tables' segments the train was in at the last step: speed and pressure change little
    // per step, so each is found by walking from the last. The brake table runs from no pressure
    // (entry 0) through every notch to the emergency brake, so that one walk covers all of it.
    size_t tractionSeg_ = 1;  // tractionSpeeds[seg - 1] < kmh <= tractionSpeeds[seg]
    size_t brakeSeg_ = 1;     // brakeP_[seg - 1] < p_ <= brakeP_[seg]; brakeP_.size(): above them all
    std::vector<double> brakeP_, brakeD_;
    // Brake notch changes on their way to the cylinders (brakeDelay): a ring of (time due, notch),
    // sized when the model is made for one change a frame, so a step allocates nothing.
    std::vector<std::pair<double, int>> pending_;
    size_t head_ = 0, count_ = 0;
    double clock_ = 0.0;
    int commanded_ = 0, acting_ = 0;
    // The last step held the train at rest, its cylinders at the handle's pressure and the brakes
    // and resistance stronger than what pulls it: under the same handles the next step works out
    // the very same forces again and holds it again, so it is skipped (a train standing at a
    // station). Never with a brake delay, whose clock moves every step.
    bool held_ = false;
    int heldBrake_ = 0, heldPower_ = 0, heldReverser_ = 0;
};

inline double VehicleModel::Traction(int notch, double kmh) {
    if (notch <= 0) return 0.0;
    const std::vector<double>& row = veh_->traction[static_cast<size_t>(std::min(notch, veh_->powerNotches) - 1)];
    const std::vector<double>& sp = veh_->tractionSpeeds;
    if (kmh <= sp.front()) return row.front();
    if (kmh >= sp.back()) return row.back();
    // Strictly between the first speed and the last, so both walks stop inside the table.
    // Walked in a local, stored once: a store per step of the walk would go through the model.
    size_t i = tractionSeg_;
    while (sp[i - 1] >= kmh) --i;
    while (sp[i] < kmh) ++i;
    tractionSeg_ = i;
    double f = (kmh - sp[i - 1]) / (sp[i] - sp[i - 1]);
    return row[i - 1] + f * (row[i] - row[i - 1]);
}

inline double VehicleModel::TargetPressure(int brake) const {
    if (brake <= 0) return 0.0;
    if (brake > veh_->brakeNotches) return veh_->emergencyPressure;
    return veh_->brakePressure[static_cast<size_t>(brake - 1)];
}

// The brake acts through the cylinder pressure, so an application builds up and a release
// fades out; at each notch's own pressure the deceleration is that notch's.
inline double VehicleModel::BrakeDecel() {
    const double p = p_;
    if (p <= 0.0) return 0.0;
    // Above no pressure, so the walk down stops at the first segment.
    const double* const bp = brakeP_.data();
    const size_t n = brakeP_.size();
    size_t i = brakeSeg_;
    while (i > 1 && p <= bp[i - 1]) --i;
    while (i < n && p > bp[i]) ++i;
    brakeSeg_ = i;
    const double* const bd = brakeD_.data();
    if (i == n) return bd[n - 1];
    return bd[i - 1] + (p - bp[i - 1]) / (bp[i] - bp[i - 1]) * (bd[i] - bd[i - 1]);
}

[[gnu::always_inline]] inline void VehicleModel::Step(double dt, int brake, int power, int reverser) {
    // Held, the step would move the train by 0 * dt: exactly nothing for a finite dt >= 0, the
    // position not being -0.0.
    if (held_ && brake == heldBrake_ && power == heldPower_ && reverser == heldReverser_ && dt >= 0.0 &&
        dt <= std::numeric_limits<double>::max())
        return;
    double target = TargetPressure(ActingBrake(dt, brake));
    if (p_ < target) {
        p_ = std::min(target, p_ + veh_->pressureRise * dt);
        pressure_ = static_cast<float>(p_);
    } else if (p_ > target) {
        p_ = std::max(target, p_ - veh_->pressureFall * dt);
        pressure_ = static_cast<float>(p_);
    }

    double kmh = std::fabs(v_) * 3.6;
    // No traction while a brake notch is commanded: the power circuit is interlocked with it.
    double drive = 0.0;
    if (brake <= 0) {
        const int direction = reverser > 0 ? 1 : (reverser < 0 ? -1 : 0);
        if (power > 0) drive = Traction(power, kmh) * direction;
        else if (direction < 0) drive = -0.0;  // no notch pulls with 0.0 * -1
    }
    double braking = BrakeDecel();
    // A heavier train gets less from the same forces; the rail takes no more than its adhesion.
    // At the defaults (load 1, no adhesion limit) neither changes a bit of the result.
    if (loadedOrLimited_) {
        if (loaded_) {
            drive /= veh_->load;
            braking /= veh_->load;
        }
        if (limited_) {
            drive = std::clamp(drive, -veh_->adhesion, veh_->adhesion);
            braking = std::min(braking, veh_->adhesion);
        }
    }
    // m/s^2 along the line, before friction. Without a gradient the slope is -0.0, which changes
    // no sum: skipped.
    double force = drive;
    if (graded_) {
        if (!InSection()) NewSection();
        force += section_.slope;
    }
    double friction = braking + veh_->resistA + veh_->resistB * kmh + veh_->resistC * kmh * kmh;

    double v0 = v_;
    double v1;
    // Ahead first, the commonest; what is neither ahead nor at rest (NaN too) is backwards.
    if (v0 > 0.0) {
        // Friction against the motion: copysign(friction, v0) is |friction| ahead and -|friction|
        // backwards, and taking away -|friction| is adding |friction|, to the bit.
        v1 = v0 + (force - std::fabs(friction)) * dt;
        // Crossing zero within the step means the train came to rest; whether it then starts to
        // roll the other way is decided from rest in the next step.
        if (v1 < 0.0) v1 = 0.0;
    } else if (v0 == 0.0) {
        // At rest the brakes and the rolling resistance hold the train unless the rest overcomes them.
        const bool holds = std::fabs(force) <= friction;
        double a0 = holds ? 0.0 : force - std::copysign(friction, force);
        v1 = a0 * dt;
        // The cylinders at their target, the next step works out these very forces. A step of
        // dt > 0 adds +0.0 to the position, so that it is never -0.0 while held. Only a train at
        // rest is ever held, so a moving one has nothing to let go.
        held_ = holds && p_ == target && !delayed_ && dt > 0.0 && dt <= std::numeric_limits<double>::max();
        if (held_) {
            heldBrake_ = brake;
            heldPower_ = power;
            heldReverser_ = reverser;
        }
    } else {
        v1 = v0 + (force + std::fabs(friction)) * dt;
        if (v1 > 0.0) v1 = 0.0;
    }
    // Below what a float32 km/h can tell from zero the train is at rest.
    shown_ = static_cast<float>(v1 * 3.6);
    if (shown_ == 0.0f) {
        v1 = 0.0;
        shown_ = 0.0f;  // not -0.0
    }
    x_ += 0.5 * (v0 + v1) * dt;
    v_ = v1;
}

}  // namespace cabsim
