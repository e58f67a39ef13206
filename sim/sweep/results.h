// A sweep's results: each variant's figures (sweep/figures.h) as its child run wrote them, the
// metrics read from them, the region where every expectation holds said in words, the worst
// variants, and the CSV and JSON forms. Everything here depends only on the variants and their
// figures, never on how many ran at once or in which order they ended.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/sweep/plan.h"

namespace cabsim::sweep {

struct VariantResult {
    Variant variant;
    bool ran = false;             // the child wrote its figures
    std::string problem;          // otherwise what happened: "crashed: signal 11 (SIGSEGV): ..."
    nlohmann::ordered_json figures;
    std::string command;          // reruns this variant alone
    std::string report;           // its run report, relative to the sweep's folder, or empty
    bool Ok() const { return ran && figures.value("ok", false); }
};

struct Sweep {
    std::string scenario;  // its name
    std::string file;      // as given
    std::vector<Axis> axes;
    std::string method;    // "grid" or "Latin hypercube, 200 samples, seed 1"
    bool grid = true;
    std::vector<VariantResult> variants;
};

struct Metric {
    std::string id;     // worst_stop_error, stop_error:Harbour, ...
    std::string label;  // for people: "worst stop error"
    std::string unit;   // m, s, km/h or empty
    bool absolute = false;  // the worst is the largest magnitude (a signed error), else the largest value
};

// The metrics the variants have: the sweep-wide ones, then per station that the train stops at.
std::vector<Metric> Metrics(const Sweep& s);
// NaN where the variant has none (did not run, never reached that station).
double MetricValue(const VariantResult& v, const Metric& m);

// Where every expectation holds, in words, over the grid's axes (for a sampled sweep: which of
// the points hold and the box they lie in, since samples draw no exact region).
std::string Region(const Sweep& s);
// The worst variant of each metric (index into s.variants); -1 where no variant is worse than another.
std::vector<int> WorstOf(const Sweep& s, const std::vector<Metric>& metrics);

std::string Csv(const Sweep& s);
nlohmann::ordered_json Document(const Sweep& s);

// Reads one variant's figures file (`cabsim SCENARIO --json FILE`), for --merge; false with a
// message.
bool ReadFigures(const std::string& path, VariantResult& out, std::string& error);

// A value as every output shows it: up to 6 significant digits.
std::string Show(double v);

}  // namespace cabsim::sweep
