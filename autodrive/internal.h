// Pieces of the ATO shared between its event handlers, its driving law and its status steps.
#pragma once

#include <cstdint>

#include "autodrive/autodrive.h"

namespace cabsignal {

// Type-2 beacon data up to this value are section codes; above it, an absolute stop position.
inline constexpr int32_t kMinStopPosition = 20;

// The nine conditions under which releasing the start key starts a run; the start-ready lamp
// shows the same list.
bool StartConditionsHold() noexcept;

// Switches the vigilance cycle off. A looping alarm would otherwise keep sounding with nothing
// left that could stop it (the acknowledgement key only acts while the cycle runs).
void SwitchDvsOff() noexcept;

// The speeds one call regulates to, formed afresh every frame.
struct ControlSpeeds {
    float atolimitspd;     // km/h, permitted + 2
    double stopdis;        // m to the point 0.2 m short of the stop
    float stopcurvespd;    // km/h
    float atocontrolspd;   // km/h, the lower of the two
};

ControlSpeeds FormControlSpeeds(float permitspd, double targetdis, int32_t trainmode) noexcept;
void DrivingStep(const ControlSpeeds& c, int32_t trainmode) noexcept;
void StatusSteps(double stopdis, int32_t trainmode, bool ebpb) noexcept;

}  // namespace cabsignal
