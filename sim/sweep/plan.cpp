/*
 * Turns the axis texts of a sweep into the list of variants to run. ParseAxis reads one axis; Grid
 * or LatinHypercube then chooses raw numbers for every axis, and both hand them to Make, which
 * turns them into field settings. GridSize gives the count without building anything, so a caller
 * can refuse a grid that is too large before asking for it. The order of the variants matters,
 * because the analysis of a grid finds them by index.
 */
#include "sim/sweep/plan.h"

#include <charconv>
#include <cmath>

#include "sim/compat/numbers.h"

namespace cabsim::sweep {

namespace {

// A leading plus is removed first because from_chars does not accept one. The whole text must be
// used up, so \"1.3x\" is rejected, and so are infinities and NaN.
bool Number(std::string_view t, double& v) {
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return false;
    auto [p, ec] = compat::FromChars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size() && std::isfinite(v);
}

// SplitMix64: a tiny generator whose output is fixed by its definition, so a seed gives the same
// points with every compiler and standard library.
struct SplitMix {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The shift keeps 53 bits, as many as a double holds exactly, so the largest result is still
    // below 1.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
    // Draws at or above the largest multiple of n that fits are thrown away, so each remainder is
    // equally likely. For n = 10 the limit ends in 610, and the six values ending in 610 to 615
    // are drawn again. n must not be 0.
    uint64_t Below(uint64_t n) {  // uniform in [0, n), without modulo bias
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t x;
        do x = Next();
        while (x >= limit);
        return x % n;
    }
};

// Needs one raw number per axis, in the order of the axes; values and settings keep that order.
Variant Make(const std::vector<Axis>& axes, const std::vector<double>& raw) {
    Variant v;
    for (size_t a = 0; a < axes.size(); ++a) {
        v.settings.push_back(MakeFieldSetting(axes[a].field, axes[a].scale, raw[a]));
        v.values.push_back(v.settings.back().value);  // the value as the command line gives it
    }
    return v;
}

}  // namespace

bool ParseAxis(const std::string& text, bool needSteps, Axis& out, std::string& error) {
    const std::string form = "expected FIELD=FROM..TO:STEPS or FIELD*=FROM..TO:STEPS, as in vehicle.brake_decel*=0.7..1.3:13";
    out = Axis{};
    out.text = text;
    const size_t eq = text.find('=');
    // The search starts at the equals sign, so dots in the field name cannot be taken for the
    // range.
    const size_t dots = text.find("..", eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || eq == 0 || dots == std::string::npos) {
        error = "'" + text + "': " + form;
        return false;
    }
    // For \"vehicle.brake_decel*=0.7..1.3:13\" the star sets scale and is cut from the name, which
    // leaves 0.7, 1.3 and 13 points spaced 0.05 apart. Looking one character back is possible
    // because an equals sign at position 0 was refused above.
    out.scale = text[eq - 1] == '*';
    out.field = text.substr(0, out.scale ? eq - 1 : eq);
    // The field's name is checked the way --set checks it.
    FieldSetting probe;
    if (!ParseFieldSetting(out.field + "=0", probe, error)) return false;
    const size_t colon = text.find(':', dots);
    const std::string from = text.substr(eq + 1, dots - eq - 1);
    const std::string to = text.substr(dots + 2, colon == std::string::npos ? std::string::npos : colon - dots - 2);
    if (!Number(from, out.from) || !Number(to, out.to)) {
        error = "'" + text + "': the range is two numbers, FROM..TO";
        return false;
    }
    if (colon == std::string::npos) {
        if (needSteps) {
            error = "'" + text + "': give the number of grid points, as in " + out.field + (out.scale ? "*=" : "=") + from +
                    ".." + to + ":5 (or use --samples N)";
            return false;
        }
        out.steps = 1;
    } else {
        const std::string steps = text.substr(colon + 1);
        auto [p, ec] = std::from_chars(steps.data(), steps.data() + steps.size(), out.steps);
        // Comparing the end pointer catches trailing characters, as in \"5x\", which from_chars
        // alone would read as 5.
        if (steps.empty() || ec != std::errc() || p != steps.data() + steps.size() || out.steps < 1 || out.steps > 100000) {
            error = "'" + text + "': STEPS is the number of grid points, 1 to 100000";
            return false;
        }
    }
    if (out.steps > 1 && out.from == out.to) {
        error = "'" + text + "': FROM and TO are the same, so every step is the same value";
        return false;
    }
    return true;
}

// With a cap of 1000, axes of 50 and 40 steps give 2000 and so return 1001. The cap must stay
// below UINT64_MAX, or adding 1 wraps to 0.
uint64_t GridSize(const std::vector<Axis>& axes, uint64_t cap) {
    uint64_t n = 1;
    for (const Axis& a : axes) {
        n *= static_cast<uint64_t>(a.steps);
        if (n > cap) return cap + 1;
    }
    return n;
}

std::vector<Variant> Grid(const std::vector<Axis>& axes) {
    std::vector<Variant> out;
    std::vector<int> at(axes.size(), 0);
    // The largest cap that still leaves room for the extra 1, so in effect no limit; callers
    // should have checked the size.
    const uint64_t n = GridSize(axes, UINT64_MAX - 1);
    std::vector<double> raw(axes.size());
    for (uint64_t i = 0; i < n; ++i) {
        for (size_t a = 0; a < axes.size(); ++a) {
            const Axis& x = axes[a];
            // Each point from the ends, not by adding steps, so the last one is TO exactly.
            raw[a] = x.steps == 1 ? x.from : x.from + (x.to - x.from) * at[a] / (x.steps - 1);
        }
        out.push_back(Make(axes, raw));
        // Counts like an odometer, the last axis fastest: with 2 and 3 steps the indices run 00,
        // 01, 02, 10, 11, 12. Region in the results code relies on this order.
        for (size_t a = axes.size(); a-- > 0;) {
            if (++at[a] < axes[a].steps) break;
            at[a] = 0;
        }
    }
    return out;
}

// samples must not be negative; zero gives an empty list. The steps of the axes are ignored. The
// random draws are used up axis by axis, so changing the order of the loops or of the draws
// changes the points that a given seed yields.
std::vector<Variant> LatinHypercube(const std::vector<Axis>& axes, int samples, uint64_t seed) {
    SplitMix rng{seed};
    const size_t n = static_cast<size_t>(samples);
    std::vector<std::vector<double>> column(axes.size(), std::vector<double>(n));
    for (size_t a = 0; a < axes.size(); ++a) {
        std::vector<size_t> slice(n);
        for (size_t i = 0; i < n; ++i) slice[i] = i;
        for (size_t i = n; i > 1; --i) std::swap(slice[i - 1], slice[static_cast<size_t>(rng.Below(i))]);  // Fisher-Yates
        for (size_t i = 0; i < n; ++i) {
            // Places the point at random inside its slice. With 4 samples, slice 2 and a draw of
            // 0.5, u is 0.625, which on an axis from 0.7 to 1.3 gives 1.075.
            const double u = (static_cast<double>(slice[i]) + rng.Unit()) / static_cast<double>(n);
            column[a][i] = axes[a].from + (axes[a].to - axes[a].from) * u;
        }
    }
    std::vector<Variant> out;
    std::vector<double> raw(axes.size());
    for (size_t i = 0; i < n; ++i) {
        for (size_t a = 0; a < axes.size(); ++a) raw[a] = column[a][i];
        out.push_back(Make(axes, raw));
    }
    return out;
}

}  // namespace cabsim::sweep
