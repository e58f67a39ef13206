// What a sweep runs: the fields it varies and the variants, each a list of field settings that a
// plain `cabsim SCENARIO --set ...` run takes. A grid walks every combination of the steps; a
// Latin hypercube draws N points so that each field's range is cut into N slices and every slice
// is hit once, from a seed, the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/fields.h"

namespace cabsim::sweep {

struct Axis {
    std::string field;  // vehicle.brake_decel
    bool scale = false;  // *=
    double from = 0.0, to = 0.0;
    int steps = 1;       // grid points from `from` to `to`, both included
    std::string text;    // as written
    std::string Label() const { return field + (scale ? " ×" : ""); }
};

// FIELD=FROM..TO:STEPS or FIELD*=FROM..TO:STEPS (`:STEPS` may be left out for --samples); false
// with a message naming what to change.
bool ParseAxis(const std::string& text, bool needSteps, Axis& out, std::string& error);

struct Variant {
    std::vector<double> values;         // one per axis
    std::vector<FieldSetting> settings;  // the same, as --set takes them
};

// Every combination, the first axis varying slowest.
std::vector<Variant> Grid(const std::vector<Axis>& axes);
// `samples` points, the same for the same seed on every platform.
std::vector<Variant> LatinHypercube(const std::vector<Axis>& axes, int samples, uint64_t seed);

// How many variants a grid of these axes has (without building it), saturating at `cap` + 1.
uint64_t GridSize(const std::vector<Axis>& axes, uint64_t cap);

}  // namespace cabsim::sweep
