#include "sim/vehicle/vehicle.h"

#include "sim/scenario/ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cabsim {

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
      loadedOrLimited_(loaded_ || limited_), graded_(!v.gradientFrom.empty()), commanded_(brake), acting_(brake) {
    p_ = TargetPressure(brake);
    pressure_ = static_cast<float>(p_);
    brakeP_.assign(1, 0.0);
    brakeD_.assign(1, 0.0);
    for (int n = 1; n <= veh_->brakeNotches + 1; ++n) {
        const bool emergency = n > veh_->brakeNotches;
        brakeP_.push_back(emergency ? veh_->emergencyPressure : veh_->brakePressure[static_cast<size_t>(n - 1)]);
        brakeD_.push_back(emergency ? veh_->emergencyDecel : veh_->brakeDecel[static_cast<size_t>(n - 1)]);
    }
    if (veh_->brakeDelay > 0.0) pending_.resize(static_cast<size_t>(std::ceil(veh_->brakeDelay / kMinStep)) + 2);
}

// The brake delay's ring: a change enters it when commanded and leaves it once due.
int VehicleModel::DelayedBrake(double dt, int brake) {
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

void VehicleModel::NewSection() const {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const std::vector<double>& from = veh_->gradientFrom;
    double lo = -kNone, hi = kNone, gradient = 0.0;
    if (from.empty()) {
        // A level line: one section all along it.
    } else if (x_ < from.front()) {
        hi = from.front();
    } else {
        // The train moves little per step, so the section index is found by walking from the last.
        while (gradIdx_ + 1 < from.size() && x_ >= from[gradIdx_ + 1]) ++gradIdx_;
        while (gradIdx_ > 0 && x_ < from[gradIdx_]) --gradIdx_;
        lo = from[gradIdx_];
        hi = gradIdx_ + 1 < from.size() ? from[gradIdx_ + 1] : kNone;
        gradient = veh_->gradient[gradIdx_];
    }
    section_ = {lo, hi, gradient, -kGravity * gradient / 1000.0};
}

}  // namespace cabsim
