#include "sim/vehicle/vehicle.h"

#include "sim/scenario/ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cabsim {

namespace {
constexpr double kGravity = 9.81;
}

Vehicle UniformVehicle(int brakeNotches, int powerNotches, double topAccel, double emergencyDecel,
                       double resistance) {
    Vehicle v;
    v.brakeNotches = brakeNotches;
    v.powerNotches = powerNotches;
    v.tractionSpeeds = {0.0};
    for (int n = 1; n <= powerNotches; ++n) v.traction.push_back({topAccel * n / powerNotches});
    const int emergency = brakeNotches + 1;
    for (int n = 1; n <= brakeNotches; ++n) {
        v.brakeDecel.push_back(emergencyDecel * n / emergency);
        v.brakePressure.push_back(v.emergencyPressure * n / emergency);
    }
    v.emergencyDecel = emergencyDecel;
    // Far faster than any step: the cylinders are at the handle's pressure by the next frame.
    v.pressureRise = v.pressureFall = v.emergencyPressure * 1e6;
    v.resistA = resistance;
    return v;
}

VehicleModel::VehicleModel(const Vehicle& v, double position, int brake)
    : veh_(&v), x_(position), delayed_(!(v.brakeDelay <= 0.0)), loaded_(v.load != 1.0), limited_(v.adhesion > 0.0),
      commanded_(brake), acting_(brake) {
    p_ = TargetPressure(brake);
    brakeP_.assign(1, 0.0);
    brakeD_.assign(1, 0.0);
    for (int n = 1; n <= veh_->brakeNotches + 1; ++n) {
        const bool emergency = n > veh_->brakeNotches;
        brakeP_.push_back(emergency ? veh_->emergencyPressure : veh_->brakePressure[static_cast<size_t>(n - 1)]);
        brakeD_.push_back(emergency ? veh_->emergencyDecel : veh_->brakeDecel[static_cast<size_t>(n - 1)]);
    }
    if (veh_->brakeDelay > 0.0) pending_.resize(static_cast<size_t>(std::ceil(veh_->brakeDelay / kMinStep)) + 2);
}

// The notch the cylinders follow: the one commanded brakeDelay seconds ago. Without a delay it is
// the one commanded now, and nothing here runs.
int VehicleModel::ActingBrake(double dt, int brake) {
    if (!delayed_) return brake;
    clock_ += dt;
    if (brake != commanded_ && count_ < pending_.size()) {
        pending_[(head_ + count_) % pending_.size()] = {clock_ + veh_->brakeDelay, brake};
        ++count_;
        commanded_ = brake;
    }
    // A change is due once the clock has reached it; the margin absorbs the rounding of the sum of steps.
    while (count_ > 0 && pending_[head_].first <= clock_ + 1e-9) {
        acting_ = pending_[head_].second;
        head_ = (head_ + 1) % pending_.size();
        --count_;
    }
    return acting_;
}

double VehicleModel::Traction(int notch, double kmh) {
    if (notch <= 0) return 0.0;
    const std::vector<double>& row = veh_->traction[static_cast<size_t>(std::min(notch, veh_->powerNotches) - 1)];
    const std::vector<double>& sp = veh_->tractionSpeeds;
    if (kmh <= sp.front()) return row.front();
    if (kmh >= sp.back()) return row.back();
    // Strictly between the first speed and the last, so both walks stop inside the table.
    size_t& i = tractionSeg_;
    while (sp[i - 1] >= kmh) --i;
    while (sp[i] < kmh) ++i;
    double f = (kmh - sp[i - 1]) / (sp[i] - sp[i - 1]);
    return row[i - 1] + f * (row[i] - row[i - 1]);
}

double VehicleModel::TargetPressure(int brake) const {
    if (brake <= 0) return 0.0;
    if (brake > veh_->brakeNotches) return veh_->emergencyPressure;
    return veh_->brakePressure[static_cast<size_t>(brake - 1)];
}

// The brake acts through the cylinder pressure, so an application builds up and a release
// fades out; at each notch's own pressure the deceleration is that notch's.
double VehicleModel::BrakeDecel() {
    if (p_ <= 0.0) return 0.0;
    // Above no pressure, so the walk down stops at the first segment.
    size_t& i = brakeSeg_;
    while (i > 1 && p_ <= brakeP_[i - 1]) --i;
    while (i < brakeP_.size() && p_ > brakeP_[i]) ++i;
    if (i == brakeP_.size()) return brakeD_.back();
    return brakeD_[i - 1] + (p_ - brakeP_[i - 1]) / (brakeP_[i] - brakeP_[i - 1]) * (brakeD_[i] - brakeD_[i - 1]);
}

double VehicleModel::Gradient() const {
    if (x_ >= section_.from && x_ < section_.to) return section_.gradient;
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const std::vector<double>& from = veh_->gradientFrom;
    if (from.empty()) return 0.0;
    if (x_ < from.front()) {
        section_ = {-kNone, from.front(), 0.0};
        return 0.0;
    }
    // The train moves little per step, so the section index is found by walking from the last.
    while (gradIdx_ + 1 < from.size() && x_ >= from[gradIdx_ + 1]) ++gradIdx_;
    while (gradIdx_ > 0 && x_ < from[gradIdx_]) --gradIdx_;
    section_ = {from[gradIdx_], gradIdx_ + 1 < from.size() ? from[gradIdx_ + 1] : kNone, veh_->gradient[gradIdx_]};
    return section_.gradient;
}

void VehicleModel::Step(double dt, int brake, int power, int reverser) {
    double target = TargetPressure(ActingBrake(dt, brake));
    if (p_ < target) p_ = std::min(target, p_ + veh_->pressureRise * dt);
    else if (p_ > target) p_ = std::max(target, p_ - veh_->pressureFall * dt);

    double kmh = std::fabs(v_) * 3.6;
    // No traction while a brake notch is commanded: the power circuit is interlocked with it.
    double drive = 0.0;
    if (brake <= 0) {
        const int direction = reverser > 0 ? 1 : (reverser < 0 ? -1 : 0);
        drive = Traction(power, kmh) * direction;
    }
    double braking = BrakeDecel();
    // A heavier train gets less from the same forces; the rail takes no more than its adhesion.
    // At the defaults (load 1, no adhesion limit) neither changes a bit of the result.
    if (loaded_) {
        drive /= veh_->load;
        braking /= veh_->load;
    }
    if (limited_) {
        drive = std::clamp(drive, -veh_->adhesion, veh_->adhesion);
        braking = std::min(braking, veh_->adhesion);
    }
    // m/s^2 along the line, before friction. Without a gradient the slope is -0.0, which changes
    // no sum: skipped.
    double force = drive;
    if (!veh_->gradientFrom.empty()) force += -kGravity * Gradient() / 1000.0;
    double friction = braking + veh_->resistA + veh_->resistB * kmh + veh_->resistC * kmh * kmh;

    double v0 = v_;
    double v1;
    if (v0 == 0.0) {
        // At rest the brakes and the rolling resistance hold the train unless the rest overcomes them.
        double a0 = std::fabs(force) <= friction ? 0.0 : force - std::copysign(friction, force);
        v1 = a0 * dt;
    } else {
        v1 = v0 + (force - std::copysign(friction, v0)) * dt;
        // Crossing zero within the step means the train came to rest; whether it then starts to
        // roll the other way is decided from rest in the next step.
        if ((v0 > 0.0 && v1 < 0.0) || (v0 < 0.0 && v1 > 0.0)) v1 = 0.0;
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
