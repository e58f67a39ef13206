/*
 * Turns the figures of the single runs into the findings of a sweep. ReadFigures loads one run's
 * JSON into a VariantResult and marks it as ran; Metrics lists what can be compared, and
 * MetricValue looks up one such metric for one variant. Region, WorstOf, Csv and Document build on
 * these. NaN stands for \"no value\" all the way through: it is skipped when looking for the
 * worst, shown as an empty cell in the CSV and written as null in the JSON.
 */
#include "sim/sweep/results.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "sim/host/platform.h"

namespace cabsim::sweep {

namespace {

using json = nlohmann::ordered_json;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An absent key, a null and a value of another type all become NaN, so callers need only one test.
double Num(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : kNaN;
}

// The pointer leads into the variant's own figures and is valid only as long as these are not
// changed. The first station with the name is taken.
const json* StationOf(const VariantResult& v, const std::string& name) {
    if (!v.ran) return nullptr;
    for (const json& st : v.figures["stations"])
        if (st.value("name", "") == name) return &st;
    return nullptr;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a\"b becomes \"a\"\"b\".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Range(double a, double b) { return a == b ? Show(a) : Show(a) + "–" + Show(b); }

// The runs of consecutive grid points of `ok` that hold, as "0.85–1.25 and 1.4".
std::string Runs(const std::vector<double>& values, const std::vector<bool>& ok) {
    // With values 0.7, 0.8, 0.9, 1 of which only 0.9 fails, the result is \"0.7–0.8 and 1\". Both
    // lists must be equally long; if nothing holds, the text is empty, which Region uses to skip a
    // row.
    std::string out;
    for (size_t i = 0; i < values.size();) {
        if (!ok[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < values.size() && ok[j + 1]) ++j;
        out += (out.empty() ? "" : " and ") + Range(values[i], values[j]);
        i = j + 1;
    }
    return out;
}

// The distinct grid values of axis `a`, in grid order.
std::vector<double> Points(const Axis& a) {
    // Repeats the formula of Grid and passes each number through MakeFieldSetting as Grid does, so
    // the values named in the text are those the variants ran with. Change the two together.
    std::vector<double> out;
    for (int i = 0; i < a.steps; ++i)
        out.push_back(MakeFieldSetting(a.field, a.scale, a.steps == 1 ? a.from : a.from + (a.to - a.from) * i / (a.steps - 1)).value);
    return out;
}

}  // namespace

// Six significant digits hide rounding noise such as 0.30000000000000004, which shows as 0.3.
std::string Show(double v) {
    if (std::isnan(v)) return "";
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The ids before the colon are the ones MetricValue knows; a new metric needs a branch there, or
// it reads as NaN. If no variant ran, the metrics for single stations are missing. Only the stop
// error at a station is marked absolute, since its sign gives a direction and its size is what
// counts.
std::vector<Metric> Metrics(const Sweep& s) {
    std::vector<Metric> m = {
        {"failed_expectations", "expectations failed", "", false},
        {"worst_stop_error", "largest stop error (either way)", "m", false},
        {"stops_missed", "stops not reached", "", false},
        {"interventions", "interventions", "", false},
        {"max_over_permitted", "largest excess over the permitted speed", "km/h", false},
        {"vigilance_warnings", "vigilance warnings", "", false},
        {"vigilance_alarms", "vigilance alarms", "", false},
        {"top_speed", "top speed", "km/h", false},
    };
    // Stations from the first variant that ran: every variant has the same route.
    for (const VariantResult& v : s.variants) {
        if (!v.ran) continue;
        for (const json& st : v.figures["stations"]) {
            // The train is not meant to stop here, so there is no stop to measure.
            if (st.value("pass", false)) continue;
            const std::string n = st.value("name", "");
            m.push_back({"stop_error:" + n, "stop error at " + n, "m", true});
            m.push_back({"arrival:" + n, "arrival at " + n, "s", false});
            m.push_back({"dwell:" + n, "dwell at " + n, "s", false});
        }
        break;
    }
    return m;
}

// Yields NaN for a variant that did not run, which also protects the lookups below from empty
// figures.
double MetricValue(const VariantResult& v, const Metric& m) {
    if (!v.ran) return kNaN;
    const json& f = v.figures;
    if (m.id == "failed_expectations") {
        int n = 0;
        // An expectation without an ok key counts as failed.
        for (const json& e : f["expectations"]) n += !e.value("ok", false);
        return n;
    }
    if (m.id == "worst_stop_error" || m.id == "stops_missed") {
        double worst = kNaN;
        int missed = 0;
        for (const json& st : f["stations"]) {
            if (st.value("pass", false)) continue;
            if (!st.value("arrived", false)) {
                ++missed;
                continue;
            }
            const double e = std::fabs(Num(st, "stop_error"));
            // The isnan test lets the first error in, because any comparison with NaN is false.
            // Errors of 0.3 and -0.5 give 0.5; a route without stops leaves NaN.
            if (std::isnan(worst) || e > worst) worst = e;
        }
        // A stop not reached has no error to compare: the worst of the others would show the
        // variant as good, so it has no value here (stops_missed counts it).
        if (m.id == "stops_missed") return missed;
        return missed > 0 ? kNaN : worst;
    }
    if (m.id == "interventions") return static_cast<double>(f["interventions"].size());
    if (m.id == "max_over_permitted") return Num(f, "max_over_permitted");
    if (m.id == "vigilance_warnings") return Num(f["vigilance"], "warnings");
    if (m.id == "vigilance_alarms") return Num(f["vigilance"], "alarms");
    if (m.id == "top_speed") return Num(f, "top_speed");
    const size_t colon = m.id.find(':');
    // Splits at the first colon, so a station name may itself contain one.
    if (colon != std::string::npos) {
        const json* st = StationOf(v, m.id.substr(colon + 1));
        if (st == nullptr) return kNaN;
        const std::string what = m.id.substr(0, colon);
        return Num(*st, what == "stop_error" ? "stop_error" : what == "arrival" ? "arrival" : "dwell");
    }
    return kNaN;
}

// The order of the cases matters: once none and all are dealt with, the later ones can count on at
// least one variant that holds. Grids of one or two axes are described exactly; anything else gets
// only a bounding box.
std::string Region(const Sweep& s) {
    size_t ok = 0;
    for (const VariantResult& v : s.variants) ok += v.Ok();
    const size_t n = s.variants.size();
    if (ok == 0) return "no variant meets every expectation";
    auto whole = [&] {
        std::string out;
        for (const Axis& a : s.axes) out += (out.empty() ? "" : " at ") + a.Label() + " " + Range(a.from, a.to);
        return out;
    };
    if (ok == n) return "every expectation holds over the whole sweep: " + whole();
    if (s.grid && s.axes.size() == 1) {
        std::vector<bool> holds;
        for (const VariantResult& v : s.variants) holds.push_back(v.Ok());
        return "every expectation holds for " + s.axes[0].Label() + " " + Runs(Points(s.axes[0]), holds) +
               " (" + std::to_string(ok) + " of " + std::to_string(n) + " variants)";
    }
    if (s.grid && s.axes.size() == 2) {
        // Row by row of the second axis, the runs of the first that hold; equal rows side by side merge.
        const std::vector<double> xs = Points(s.axes[0]), ys = Points(s.axes[1]);
        std::vector<std::string> rows(ys.size());
        for (size_t y = 0; y < ys.size(); ++y) {
            std::vector<bool> holds(xs.size());
            // Relies on the order of Grid, in which the second axis varies fastest. With 3 by 4
            // points, x = 2 and y = 1 is variant 9.
            for (size_t x = 0; x < xs.size(); ++x) holds[x] = s.variants[x * ys.size() + y].Ok();
            rows[y] = Runs(xs, holds);
        }
        std::string out;
        for (size_t y = 0; y < ys.size();) {
            // Compares the finished texts of the rows: if the rows for 10, 20 and 30 all read
            // \"0.8–1.2\", they become one entry at 10–30.
            size_t z = y;
            while (z + 1 < ys.size() && rows[z + 1] == rows[y]) ++z;
            if (!rows[y].empty())
                out += std::string(out.empty() ? "every expectation holds for " : "; for ") + s.axes[0].Label() + " " +
                       rows[y] + " at " + s.axes[1].Label() + " " + Range(ys[y], ys[z]);
            y = z + 1;
        }
        return out + " (" + std::to_string(ok) + " of " + std::to_string(n) + " variants)";
    }
    std::string box;
    for (size_t a = 0; a < s.axes.size(); ++a) {
        // The infinities never reach the text, since some variant is ok by now and replaces both.
        double lo = INFINITY, hi = -INFINITY;
        for (const VariantResult& v : s.variants) {
            if (!v.Ok()) continue;
            lo = std::min(lo, v.variant.values[a]);
            hi = std::max(hi, v.variant.values[a]);
        }
        box += (box.empty() ? "" : ", ") + s.axes[a].Label() + " " + Range(lo, hi);
    }
    return std::to_string(ok) + " of " + std::to_string(n) + " variants meet every expectation; they lie within " + box +
           (s.grid ? "" : " (sampled points: the box bounds them, it is no proven region)");
}

// Returns one entry per metric, in the same order: an index into the variants, or -1 for none. The
// largest value counts as the worst.
std::vector<int> WorstOf(const Sweep& s, const std::vector<Metric>& metrics) {
    std::vector<int> out;
    for (const Metric& m : metrics) {
        int worst = -1;
        double value = 0.0, best = 0.0;
        for (size_t i = 0; i < s.variants.size(); ++i) {
            double x = MetricValue(s.variants[i], m);
            if (std::isnan(x)) continue;
            if (m.absolute) x = std::fabs(x);
            // Tracks the smallest value too, only to tell at the end whether the variants differ.
            // Sizes 0.2, 0.5, 0.5 give index 1; 0.5 throughout gives -1.
            if (worst < 0 || x < best) best = x;
            if (worst < 0 || x > value) {  // the first of equals: the same on every run
                worst = static_cast<int>(i);
                value = x;
            }
        }
        // A figure the same in every variant has no worst one to name.
        out.push_back(worst >= 0 && value > best ? worst : -1);
    }
    return out;
}

// Header and rows are put together separately, so a new column has to be added at the same place
// in both. A variant that did not run still fills its row, with empty cells for the metrics, so
// the columns stay aligned.
std::string Csv(const Sweep& s) {
    const std::vector<Metric> metrics = Metrics(s);
    std::string out = "variant";
    for (const Axis& a : s.axes) out += "," + CsvField(a.field + (a.scale ? "*" : ""));
    out += ",ok";
    for (const Metric& m : metrics) out += "," + CsvField(m.id + (m.unit.empty() ? "" : " (" + m.unit + ")"));
    out += ",interventions_why,failed,problem,command\n";
    for (size_t i = 0; i < s.variants.size(); ++i) {
        const VariantResult& v = s.variants[i];
        // Variants are numbered from 1 for the reader, here and in Document, while WorstOf counts
        // from 0.
        out += std::to_string(i + 1);
        for (double x : v.variant.values) out += "," + Show(x);
        out += v.Ok() ? ",1" : ",0";
        for (const Metric& m : metrics) out += "," + Show(MetricValue(v, m));
        std::string why, failed;
        if (v.ran) {
            for (const json& iv : v.figures["interventions"])
                why += (why.empty() ? "" : "; ") + Show(Num(iv, "time")) + " s: " + iv.value("why", "");
            for (const json& e : v.figures["expectations"])
                if (!e.value("ok", false)) failed += (failed.empty() ? "" : "; ") + e.value("text", "");
        }
        out += "," + CsvField(why) + "," + CsvField(failed) + "," + CsvField(v.problem) + "," + CsvField(v.command) + "\n";
    }
    return out;
}

json Document(const Sweep& s) {
    const std::vector<Metric> metrics = Metrics(s);
    json doc;
    doc["scenario"] = s.scenario;
    doc["file"] = s.file;
    doc["method"] = s.method;
    json axes = json::array();
    for (const Axis& a : s.axes)
        axes.push_back({{"field", a.field}, {"scale", a.scale}, {"from", a.from}, {"to", a.to}, {"steps", a.steps},
                        {"label", a.Label()}});
    doc["axes"] = axes;
    doc["grid"] = s.grid;
    size_t ok = 0;
    for (const VariantResult& v : s.variants) ok += v.Ok();
    doc["variants_ok"] = ok;
    doc["region"] = Region(s);
    json ms = json::array();
    for (const Metric& m : metrics) ms.push_back({{"id", m.id}, {"label", m.label}, {"unit", m.unit}, {"absolute", m.absolute}});
    doc["metrics"] = ms;
    const std::vector<int> worst = WorstOf(s, metrics);
    json w = json::array();
    // Metrics without a worst variant are left out of the list instead of carrying a -1.
    for (size_t i = 0; i < metrics.size(); ++i)
        if (worst[i] >= 0) w.push_back({{"metric", metrics[i].id}, {"variant", worst[i] + 1}});
    doc["worst"] = w;
    json vs = json::array();
    for (size_t i = 0; i < s.variants.size(); ++i) {
        const VariantResult& v = s.variants[i];
        json m = json::object();
        for (const Metric& x : metrics) {
            const double val = MetricValue(v, x);
            // JSON has no NaN, so a missing value is written as null; the key itself stays for
            // each metric.
            m[x.id] = std::isnan(val) ? json(nullptr) : json(val);
        }
        json o = {{"variant", i + 1}, {"values", v.variant.values}, {"ok", v.Ok()}, {"command", v.command}};
        if (!v.problem.empty()) o["problem"] = v.problem;
        if (!v.report.empty()) o["report"] = v.report;
        o["metrics"] = m;
        o["figures"] = v.ran ? v.figures : json(nullptr);
        vs.push_back(o);
    }
    doc["variants"] = vs;
    return doc;
}

// On failure error gives the reason and ran is left as it was, though the figures may already have
// been replaced by what was parsed.
bool ReadFigures(const std::string& path, VariantResult& out, std::string& error) {
    std::string text, why;
    if (!ReadWholeFile(path, text, why)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    try {
        out.figures = json::parse(text);
    } catch (const json::exception& e) {
        error = path + ": not a figures file of cabsim --json (" + e.what() + ")";
        return false;
    }
    const json& f = out.figures;
    // The tests go from the outside in: a const lookup of a key that is absent is undefined in
    // this JSON library, so contains has to come first.
    if (!f.is_object() || !f.contains("settings") || !f.contains("expectations") || !f.contains("stations") ||
        !f["settings"].is_array()) {
        error = path + ": not a figures file of cabsim --json (no settings, stations or expectations)";
        return false;
    }
    // Set only after the checks above, because the functions that look into the figures take it as
    // leave to do so.
    out.ran = true;
    out.command = f.value("command", "");
    // Starts afresh, so that the settings the run itself recorded replace any planned ones and are
    // not added to them.
    out.variant = Variant{};
    for (const json& set : f["settings"]) {
        FieldSetting fs;
        fs.field = set.value("field", "");
        fs.scale = set.value("scale", false);
        fs.value = set.value("value", 0.0);
        fs.text = set.value("text", "");
        out.variant.settings.push_back(fs);
        out.variant.values.push_back(fs.value);
    }
    return true;
}

}  // namespace cabsim::sweep
