// The train as the host moves it: fixed steps, no wall clock, so every run is repeatable.
#pragma once

#include <utility>
#include <vector>

#include "sim/scenario/scenario.h"

namespace cabsim {

class VehicleModel {
public:
    // The train starts at rest with its cylinders at the pressure of the brake notch given.
    VehicleModel(const Vehicle& v, double position, int brake);

    // Advances by dt seconds under the returned handle commands and the driver's reverser.
    void Step(double dt, int brake, int power, int reverser);

    double Position() const { return x_; }
    // The speed as the host reports it: float32 km/h, exactly 0 at standstill.
    float Speed() const { return static_cast<float>(v_ * 3.6); }
    float Pressure() const { return static_cast<float>(p_); }
    double Gradient() const;

private:
    int ActingBrake(double dt, int brake);
    double Traction(int notch, double kmh) const;
    double BrakeDecel() const;
    double TargetPressure(int brake) const;

    const Vehicle& veh_;
    double x_;
    double v_ = 0.0;  // m/s, negative backwards
    double p_ = 0.0;  // brake-cylinder pressure
    mutable size_t gradIdx_ = 0;
    // Brake notch changes on their way to the cylinders (vehicle.brake_delay): a ring of (time
    // due, notch), sized when the model is made for one change a frame, so a step allocates nothing.
    std::vector<std::pair<double, int>> pending_;
    size_t head_ = 0, count_ = 0;
    double clock_ = 0.0;
    int commanded_ = 0, acting_ = 0;
};

}  // namespace cabsim
