// The ranges a scenario's numbers must lie in, named once for the reader and its documentation.
// They keep every accepted scenario meaningful (brakes never push, a station's dwell ends within
// the run) and every computation cabsim makes from it well inside the types it uses: the host
// clock is 32-bit milliseconds, beacon distances reach the library as float32.
#pragma once

#include <cstdio>
#include <string>

namespace cabsim {

inline constexpr double kMaxScenarioSeconds = 2000000.0;  // the host clock's bound, s: times, delays, holds, dwells
inline constexpr double kMaxPosition = 1.0e9;             // |position| along the line, m; beacon distances too
inline constexpr double kMaxAcceleration = 20.0;          // m/s^2: traction, brake and emergency deceleration
inline constexpr double kMaxPressure = 1.0e7;             // brake-cylinder pressures
inline constexpr double kMaxPressureRate = 1.0e9;         // pressure rise and fall per s
inline constexpr double kMaxResistance = 20.0;            // each of a, b, c in a + b v + c v^2
inline constexpr double kMaxGradient = 1000.0;            // per mille, either way
inline constexpr double kMaxBrakeDelay = 10.0;            // s from a brake notch change to the cylinders following it
inline constexpr double kMinAdhesion = 0.05;              // m/s^2: the least grip a rail gives (below: no train moves)
inline constexpr double kMinLoad = 0.25, kMaxLoad = 4.0;  // the train's mass over the mass of its tables
inline constexpr double kMinStep = 0.001;                 // s: the shortest frame a scenario may have (run.step)
inline constexpr double kMaxSpeed = 10000.0;              // km/h: traction speeds, speed expectations
inline constexpr int kMaxKey = 15;                        // the host's keys are 0 to 15
inline constexpr int kMaxHorn = 2;                        // horn types 0 to 2
inline constexpr int kMaxMode = 99;                       // a two-digit mode code

// A number as the range messages show it: 2000000, 1e+09, 0.001.
inline std::string ShowNumber(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.12g", v);
    return b;
}

}  // namespace cabsim
