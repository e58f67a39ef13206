/*
 * Turns the text of a TOML scenario into a checked Scenario, or throws ScenarioError at the first
 * fault it meets. ReadScenario loads the file and passes it to ReadScenarioText, which checks
 * encoding and nesting, parses, applies the field settings and hands the tree to FromTable.
 * FromTable goes through the sections with one Reader, whose getters check names, types and ranges
 * and do not return after a fault. The vehicle has to be read before the driver, whose handles are
 * checked against its notch counts. Beacon and station tables named by the route are read along
 * the way and joined to the entries written in the scenario.
 */
#include "sim/scenario/scenario.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <toml++/toml.h>
#include <vector>

#include "sim/host/platform.h"
#include "sim/scenario/ranges.h"
#include "sim/scenario/beacon_table.h"
#include "sim/scenario/text_check.h"
#include "sim/scenario/vehicle_fields.h"
#include "sim/scenario/fields_apply.h"

namespace cabsim {

namespace {

// Why a table named by the scenario cannot be read, when it is no regular file: ": it is a pipe".
std::string WhyNot(const std::string& path) {
    // An empty answer means that the kind of file is no reason, and then nothing is added to the
    // message.
    const char* what = NotARegularFile(path);
    return *what == '\0' ? std::string() : std::string(": it is ") + what + ", not a table";
}


// Used for both outcomes of a stray backslash: "tables\table.csv" parses, with a tab in it, and is
// caught by TableName, while "tables\quiet.csv" is no valid escape and ends up in ThrowParseError.
constexpr const char* kBackslashHint =
    "a backslash starts an escape in a TOML \"string\" (\\t is a tab): write a Windows path in single quotes, "
    "'tables\\table.csv', or with forward slashes, \"tables/table.csv\"";

// Completes "expected ..., got ...". Integers and floating-point numbers have names of their own,
// so that 8.0 in an integer field reads "expected an integer, got a number".
const char* TypeName(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return "a date or time";
        default: return "nothing";
    }
}

// Getters over one scenario's tables. Each takes the table, the table's path for messages, and the
// key. A getter that returns has a value of the right type, since every fault leaves through Fail
// as an exception. Where an optional field is left out its default comes back unchecked, which
// callers use to mark "not given" with a value the file itself could not hold.
class Reader {
public:
    Reader(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

    // Marked noreturn, so that callers may go on to dereference a pointer after `if (p == nullptr)
    // Fail(...)`. A message reads like "a.toml:12:5: field 'run.step': must lie between ...".
    [[noreturn]] void Fail(const toml::source_region& where, const std::string& field, const std::string& what) const {
        std::ostringstream m;
        // A value set from outside the file (fields.h) has no place in it.
        if (where.begin.line == 0) {
            m << file_ << ": ";
        } else {
            m << file_ << ":" << where.begin.line << ":" << where.begin.column << ": ";
        }
        if (!field.empty()) m << "field '" << field << "': ";
        m << what;
        if (where.begin.line == 0) m << " (as set from outside the file)";
        throw ScenarioError(m.str());
    }

    // Refuses unknown keys, because a misspelt optional field would otherwise quietly leave its
    // default in force. A field newly read anywhere has to be added to the list passed here as
    // well.
    void CheckKeys(const toml::table& t, const std::string& path, const std::vector<const char*>& allowed) const {
        for (auto&& [k, v] : t) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || k.str() == a;
            if (!ok) {
                std::string list;
                for (const char* a : allowed) list += list.empty() ? a : std::string(", ") + a;
                // Points at the key rather than at its value, since the key is what is wrong.
                Fail(k.source(), Join(path, std::string(k.str())), "unknown field (expected one of: " + list + ")");
            }
        }
    }

    static std::string Join(const std::string& path, const std::string& key) {
        // Top-level keys have an empty path, and without this case would show as ".name".
        return path.empty() ? key : path + "." + key;
    }

    // Returns null only for an optional field that is absent; with `required` set the result can
    // be dereferenced at once.
    const toml::node* Get(const toml::table& t, const std::string& path, const char* key, bool required) const {
        const toml::node* n = t.get(key);
        // There is no node to point at, so the message gives the place of the table that lacks the
        // field.
        if (n == nullptr && required) Fail(t.source(), Join(path, key), "missing required field");
        return n;
    }

    double Number(const toml::node& n, const std::string& field) const {
        // Whole numbers may be written without a decimal point, as in end_time = 600.
        if (n.is_integer()) return static_cast<double>(n.as_integer()->get());
        if (n.is_floating_point()) {
            double v = n.as_floating_point()->get();
            // TOML has literals for inf and nan, so a floating-point value that parsed need not be
            // finite.
            if (!std::isfinite(v)) Fail(n.source(), field, "expected a finite number");
            return v;
        }
        Fail(n.source(), field, std::string("expected a number, got ") + TypeName(n));
    }

    // `def` counts only for an optional field: with `required` set, Get fails before it would be
    // used.
    double Num(const toml::table& t, const std::string& path, const char* key, bool required, double def) const {
        const toml::node* n = Get(t, path, key, required);
        return n == nullptr ? def : Number(*n, Join(path, key));
    }

    // A number within [low, high] (`unit` for the message, may be empty).
    double InRange(const toml::node& n, const std::string& field, double low, double high, const char* unit) const {
        double v = Number(n, field);
        // Both ends are allowed values.
        if (!(v >= low && v <= high))
            Fail(n.source(), field, "must lie between " + ShowNumber(low) + " and " + ShowNumber(high) + (*unit ? " " : "") + unit +
                                        ", got " + ShowNumber(v));
        return v;
    }

    // The default is returned without a range check. vehicle.adhesion relies on this: its default
    // 0 lies below the least value the file may give, so 0 can only mean that the field was left
    // out.
    double NumIn(const toml::table& t, const std::string& path, const char* key, bool required, double def, double low,
                 double high, const char* unit) const {
        const toml::node* n = Get(t, path, key, required);
        return n == nullptr ? def : InRange(*n, Join(path, key), low, high, unit);
    }

    int IntIn(const toml::table& t, const std::string& path, const char* key, bool required, int def, int low,
              int high) const {
        int v = Int(t, path, key, required, def);
        const toml::node* n = t.get(key);
        // Tested only when the field is present, so a default outside the range passes, such as -1
        // for expect.interventions with its range from 0.
        if (n != nullptr && (v < low || v > high))
            Fail(n->source(), Join(path, key),
                 "must be " + std::to_string(low) + " to " + std::to_string(high) + ", got " + std::to_string(v));
        return v;
    }

    // Names, notes and conditions are one line of text: a control character (NUL included) would
    // cut or garble what is checked and shown. A description may hold tabs and line breaks.
    void CheckText(const toml::node& n, const std::string& field, std::string_view text, bool lines) const {
        for (size_t i = 0; i < text.size(); ++i) {
            // Read as unsigned, or the bytes of a multi-byte UTF-8 character could be negative and
            // pass for control characters below 0x20.
            unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 || c == 0x7f) && !(lines && (c == '\n' || c == '\t' || c == '\r'))) {
                char b[8];
                std::snprintf(b, sizeof b, "U+%04X", c);
                Fail(n.source(), field,
                     std::string("contains the control character ") + b + " at character " + std::to_string(i + 1) +
                         (lines ? "; only tabs and line breaks may appear here" : "; use plain text on one line"));
            }
        }
    }

    // An integer the table may leave out: none where it does.
    std::optional<int> MaybeInt(const toml::table& t, const std::string& path, const char* key) const {
        if (t.get(key) == nullptr) return std::nullopt;
        // The field is known to be present, so the default 0 is never returned.
        return Int(t, path, key, true, 0);
    }
    std::optional<int> MaybeIntIn(const toml::table& t, const std::string& path, const char* key, int low,
                                  int high) const {
        if (t.get(key) == nullptr) return std::nullopt;
        return IntIn(t, path, key, true, 0, low, high);
    }

    int Int(const toml::table& t, const std::string& path, const char* key, bool required, int def) const {
        const toml::node* n = Get(t, path, key, required);
        if (n == nullptr) return def;
        // 8.0 is refused as well. This is why a field setting writes whole values into integer
        // nodes as integers.
        if (!n->is_integer()) Fail(n->source(), Join(path, key), std::string("expected an integer, got ") + TypeName(*n));
        int64_t v = n->as_integer()->get();
        // TOML integers have 64 bits; testing before the cast keeps a large value from wrapping
        // into a plausible small one.
        if (v < INT32_MIN || v > INT32_MAX) Fail(n->source(), Join(path, key), "integer out of the 32-bit range");
        return static_cast<int>(v);
    }

    // The name of a table the route reads. In a TOML "string" a backslash starts an escape, so a
    // Windows path written in one ("tables\table.csv", whose \t is a tab) names another file.
    std::string TableName(const toml::table& t, const char* key) const {
        const toml::node* n = t.get(key);
        // Refuses every backslash in a double-quoted name, even one that is escaped properly. Once
        // parsed, the string no longer shows how it was written, so the raw text is looked at. A
        // name in single quotes passes, because TOML takes backslashes there as they are.
        if (n != nullptr && n->is_string() && RawText(n->source()).find('\\') != std::string_view::npos &&
            RawText(n->source()).substr(0, 1) == "\"")
            Fail(n->source(), Join("route", key), kBackslashHint);
        return Str(t, "route", key, true, "");
    }

    // The text of a value on one line, as the file has it.
    std::string_view RawText(const toml::source_region& where) const {
        size_t at = 0;
        for (size_t line = 1; line < where.begin.line && at != std::string_view::npos; ++line) {
            at = text_.find('\n', at);
            if (at != std::string_view::npos) ++at;
        }
        // A value spread over several lines gives empty text, in which TableName finds no
        // backslash.
        if (at == std::string_view::npos || where.end.line != where.begin.line || where.end.column < where.begin.column)
            return {};
        // Columns count from 1: a line that starts at offset 40 and a value at column 10 give 40 +
        // 10 - 1 = 49. The min keeps substr from throwing when the place lies past the end.
        return text_.substr(std::min(text_.size(), at + where.begin.column - 1), where.end.column - where.begin.column);
    }

    std::string Str(const toml::table& t, const std::string& path, const char* key, bool required,
                    const std::string& def) const {
        const toml::node* n = Get(t, path, key, required);
        if (n == nullptr) return def;
        if (!n->is_string()) Fail(n->source(), Join(path, key), std::string("expected a string, got ") + TypeName(*n));
        // The one key whose text may hold tabs and line breaks is chosen by name here, whatever
        // table it is in.
        CheckText(*n, Join(path, key), n->as_string()->get(), std::string_view(key) == "description");
        return std::string(n->as_string()->get());
    }

    bool Bool(const toml::table& t, const std::string& path, const char* key, bool def) const {
        const toml::node* n = Get(t, path, key, false);
        if (n == nullptr) return def;
        if (!n->is_boolean()) Fail(n->source(), Join(path, key), std::string("expected true or false, got ") + TypeName(*n));
        return n->as_boolean()->get();
    }

    // An optional list that is absent and one that is empty both come back empty; a caller that
    // must tell them apart looks the key up itself, as ReadVehicle does for the resistance.
    std::vector<double> Numbers(const toml::table& t, const std::string& path, const char* key, bool required) const {
        std::vector<double> out;
        const toml::node* n = Get(t, path, key, required);
        if (n == nullptr) return out;
        const toml::array* a = n->as_array();
        if (a == nullptr) Fail(n->source(), Join(path, key), std::string("expected an array of numbers, got ") + TypeName(*n));
        for (size_t i = 0; i < a->size(); ++i)
            out.push_back(Number(*a->get(i), Join(path, key) + "[" + std::to_string(i) + "]"));
        return out;
    }

    std::vector<double> NumbersIn(const toml::table& t, const std::string& path, const char* key, bool required,
                                  double low, double high, const char* unit) const {
        std::vector<double> out = Numbers(t, path, key, required);
        // The second lookup of the key cannot fail: `out` has entries only if Numbers found an
        // array there, and it has the array's length.
        for (size_t i = 0; i < out.size(); ++i)
            (void)InRange(*t.get(key)->as_array()->get(i), Join(path, key) + "[" + std::to_string(i) + "]", low, high,
                          unit);
        return out;
    }

    // Null only for an optional section that is absent, so callers dereference a required one
    // directly.
    const toml::table* SubTable(const toml::table& t, const std::string& path, const char* key, bool required) const {
        const toml::node* n = Get(t, path, key, required);
        if (n == nullptr) return nullptr;
        if (!n->is_table()) Fail(n->source(), Join(path, key), std::string("expected a table, got ") + TypeName(*n));
        return n->as_table();
    }

    // [[path.key]] entries; a single table is not accepted, so a typo in the brackets shows.
    std::vector<const toml::table*> Tables(const toml::table& t, const std::string& path, const char* key) const {
        std::vector<const toml::table*> out;
        const toml::node* n = Get(t, path, key, false);
        if (n == nullptr) return out;
        const toml::array* a = n->as_array();
        if (a == nullptr) Fail(n->source(), Join(path, key), std::string("expected [[") + Join(path, key) + "]] entries, got " + TypeName(*n));
        for (size_t i = 0; i < a->size(); ++i) {
            const toml::node* e = a->get(i);
            // A TOML array may mix types, so each entry is checked, not just the first.
            if (!e->is_table()) Fail(e->source(), Join(path, key) + "[" + std::to_string(i) + "]", std::string("expected a table, got ") + TypeName(*e));
            out.push_back(e->as_table());
        }
        return out;
    }

    Condition Cond(const toml::node& n, const std::string& field) const {
        if (!n.is_string()) Fail(n.source(), field, std::string("expected a condition string, got ") + TypeName(n));
        CheckText(n, field, n.as_string()->get(), false);
        Condition c;
        std::string err;
        // Parsed now, so that a fault in the condition is reported at its string in the file and
        // not when it is first evaluated.
        if (!c.Parse(std::string(n.as_string()->get()), err)) Fail(n.source(), field, err);
        return c;
    }

    std::vector<Condition> Conds(const toml::table& t, const std::string& path, const char* key) const {
        std::vector<Condition> out;
        const toml::node* n = Get(t, path, key, false);
        if (n == nullptr) return out;
        const toml::array* a = n->as_array();
        if (a == nullptr) Fail(n->source(), Join(path, key), std::string("expected an array of condition strings, got ") + TypeName(*n));
        for (size_t i = 0; i < a->size(); ++i)
            out.push_back(Cond(*a->get(i), Join(path, key) + "[" + std::to_string(i) + "]"));
        return out;
    }

    SourceLoc Loc(const toml::node& n) const {
        return SourceLoc{file_, static_cast<int>(n.source().begin.line), static_cast<int>(n.source().begin.column)};
    }

    // The arguments are evaluated even when `ok` holds, so the node must exist: callers pass
    // *t.get(key) only for required fields or after they have found the key.
    void Require(bool ok, const toml::node& n, const std::string& field, const std::string& what) const {
        if (!ok) Fail(n.source(), field, what);
    }

private:
    std::string file_;
    // Only a view: the text passed to the constructor has to outlive the Reader.
    std::string_view text_;  // the scenario as the parser read it, for what it cannot tell apart
};

// Reads the two notch counts first, since the lengths of the traction, deceleration and pressure
// lists are checked against them. The lists of `v` are appended to, so it must come in fresh.
void ReadVehicle(const Reader& r, const toml::table& t, Vehicle& v) {
    const std::string p = "vehicle";
    std::vector<const char*> fields;
    // The allowed names come from kVehicleFields, so a field read below but missing in that list
    // is refused as unknown.
    for (const VehicleField& f : kVehicleFields) fields.push_back(f.name);
    r.CheckKeys(t, p, fields);
    // The defaults passed with required fields here and below do not take effect, as a missing one
    // already fails in Get.
    v.brakeNotches = r.Int(t, p, "brake_notches", true, 8);
    v.powerNotches = r.Int(t, p, "power_notches", true, 5);
    r.Require(v.brakeNotches >= 1 && v.brakeNotches <= 8, *t.get("brake_notches"), "vehicle.brake_notches",
              "must be 1 to 8 (the notch above is the emergency brake, which the library commands as 9)");
    r.Require(v.powerNotches >= 1 && v.powerNotches <= 16, *t.get("power_notches"), "vehicle.power_notches",
              "must be 1 to 16");

    const toml::table* tr = r.SubTable(t, p, "traction", true);
    r.CheckKeys(*tr, "vehicle.traction", {"speeds", "notches"});
    v.tractionSpeeds = r.NumbersIn(*tr, "vehicle.traction", "speeds", true, 0.0, kMaxSpeed, "km/h");
    // Strictly ascending: a speed given twice is refused too. With an empty list the loop does
    // nothing, and the check after it reports that.
    for (size_t i = 1; i < v.tractionSpeeds.size(); ++i)
        r.Require(v.tractionSpeeds[i] > v.tractionSpeeds[i - 1], *tr->get("speeds"), "vehicle.traction.speeds",
                  "speeds must be ascending");
    r.Require(!v.tractionSpeeds.empty(), *tr->get("speeds"), "vehicle.traction.speeds", "needs at least one speed");
    const toml::node* nn = r.Get(*tr, "vehicle.traction", "notches", true);
    const toml::array* rows = nn->as_array();
    r.Require(rows != nullptr, *nn, "vehicle.traction.notches", "expected an array with one row per power notch");
    // Notch 0 has no row: with power_notches = 5 the array has 5 rows, while the handle goes from
    // 0 to 5.
    r.Require(rows->size() == static_cast<size_t>(v.powerNotches), *nn, "vehicle.traction.notches",
              "needs one row per power notch (" + std::to_string(v.powerNotches) + ")");
    for (size_t i = 0; i < rows->size(); ++i) {
        const std::string f = "vehicle.traction.notches[" + std::to_string(i) + "]";
        const toml::array* row = rows->get(i)->as_array();
        r.Require(row != nullptr, *rows->get(i), f, "expected an array of accelerations");
        // Together with the check on the rows this makes the table rectangular, so traction[i][j]
        // exists for each row i and each index j into tractionSpeeds.
        r.Require(row->size() == v.tractionSpeeds.size(), *rows->get(i), f,
                  "needs one acceleration per entry of vehicle.traction.speeds");
        std::vector<double> acc;
        for (size_t j = 0; j < row->size(); ++j)
            acc.push_back(r.InRange(*row->get(j), f + "[" + std::to_string(j) + "]", 0.0, kMaxAcceleration, "m/s^2"));
        v.traction.push_back(std::move(acc));
    }

    v.brakeDecel = r.NumbersIn(t, p, "brake_decel", true, 0.0, kMaxAcceleration, "m/s^2");
    // As with the power notches, notch 0 has no entry, and the emergency brake has a field of its
    // own.
    r.Require(v.brakeDecel.size() == static_cast<size_t>(v.brakeNotches), *t.get("brake_decel"), "vehicle.brake_decel",
              "needs one deceleration per service brake notch (" + std::to_string(v.brakeNotches) + ")");
    v.emergencyDecel = r.NumIn(t, p, "emergency_decel", true, 1.2, 0.0, kMaxAcceleration, "m/s^2");
    v.brakePressure = r.NumbersIn(t, p, "brake_pressure", true, 0.0, kMaxPressure, "");
    r.Require(v.brakePressure.size() == static_cast<size_t>(v.brakeNotches), *t.get("brake_pressure"),
              "vehicle.brake_pressure", "needs one pressure per service brake notch");
    v.emergencyPressure = r.NumIn(t, p, "emergency_pressure", true, 440000.0, 0.0, kMaxPressure, "");
    // Starting from 0 also refuses a first pressure of 0. After the loop `last` is the highest
    // service pressure, which the emergency pressure must exceed: 100, 200, 300 need an emergency
    // pressure above 300.
    double last = 0.0;
    for (double x : v.brakePressure) {
        r.Require(x > last, *t.get("brake_pressure"), "vehicle.brake_pressure", "pressures must rise with the notch");
        last = x;
    }
    r.Require(v.emergencyPressure > last, *t.get("emergency_pressure"), "vehicle.emergency_pressure",
              "must be above the highest service pressure");
    v.pressureRise = r.NumIn(t, p, "pressure_rise", false, 400000.0, 0.0, kMaxPressureRate, "per s");
    v.pressureFall = r.NumIn(t, p, "pressure_fall", false, 300000.0, 0.0, kMaxPressureRate, "per s");
    // The range above lets 0 through, so it is refused separately. The check needs the node for
    // its message and can be left out for the defaults, which are positive.
    if (const toml::node* n = t.get("pressure_rise")) r.Require(v.pressureRise > 0, *n, "vehicle.pressure_rise", "must be positive");
    if (const toml::node* n = t.get("pressure_fall")) r.Require(v.pressureFall > 0, *n, "vehicle.pressure_fall", "must be positive");

    v.brakeDelay = r.NumIn(t, p, "brake_delay", false, 0.0, 0.0, kMaxBrakeDelay, "s");
    // The default lies outside the permitted range on purpose of the check in NumIn, so a stored 0
    // stands for a field that was not given.
    v.adhesion = r.NumIn(t, p, "adhesion", false, 0.0, kMinAdhesion, kMaxAcceleration, "m/s^2");
    v.load = r.NumIn(t, p, "load", false, 1.0, kMinLoad, kMaxLoad, "");

    std::vector<double> res = r.NumbersIn(t, p, "resistance", false, 0.0, kMaxResistance, "");
    if (const toml::node* n = t.get("resistance")) {
        // Must come before the three reads below, which index `res` without a check. Without the
        // field the coefficients in `v` stay as they were.
        r.Require(res.size() == 3, *n, "vehicle.resistance", "expected [a, b, c] for a + b*v + c*v^2");
        v.resistA = res[0];
        v.resistB = res[1];
        v.resistC = res[2];
    }
    if (const toml::node* n = t.get("gradient")) {
        const toml::array* a = n->as_array();
        r.Require(a != nullptr, *n, "vehicle.gradient", "expected an array of [position, per mille] pairs");
        for (size_t i = 0; i < a->size(); ++i) {
            const std::string f = "vehicle.gradient[" + std::to_string(i) + "]";
            const toml::array* pair = a->get(i)->as_array();
            // The size is tested before the two entries are fetched, so neither pointer can be
            // null.
            r.Require(pair != nullptr && pair->size() == 2, *a->get(i), f, "expected [position, per mille]");
            double from = r.InRange(*pair->get(0), f + "[0]", -kMaxPosition, kMaxPosition, "m");
            double g = r.InRange(*pair->get(1), f + "[1]", -kMaxGradient, kMaxGradient, "per mille");
            // The first pair has nothing to be compared with. Later ones must lie strictly beyond
            // the one before, so two gradients cannot start at the same place.
            r.Require(v.gradientFrom.empty() || from > v.gradientFrom.back(), *a->get(i), f, "positions must be ascending");
            // The pairs are split into two lists of equal length: gradient[i] belongs to
            // gradientFrom[i].
            v.gradientFrom.push_back(from);
            v.gradient.push_back(g);
        }
    }
}

// Beacons may be listed in any order and are sorted at the end, while stations out of order are an
// error. In both cases the entries written in the scenario come before those of the external
// table.
void ReadRoute(const Reader& r, const toml::table& t, Scenario& s) {
    r.CheckKeys(t, "route", {"signal", "beacon", "beacons", "signal_change", "station", "stations"});
    s.initialSignal = r.Int(t, "route", "signal", false, 0);
    auto beacons = r.Tables(t, "route", "beacon");
    for (size_t i = 0; i < beacons.size(); ++i) {
        const toml::table& b = *beacons[i];
        const std::string p = "route.beacon[" + std::to_string(i) + "]";
        r.CheckKeys(b, p, {"at", "type", "signal", "distance", "to", "data", "note"});
        Beacon x;
        x.at = r.NumIn(b, p, "at", true, 0.0, -kMaxPosition, kMaxPosition, "m");
        x.type = r.Int(b, p, "type", true, 0);
        x.signal = r.Int(b, p, "signal", false, 0);
        x.data = r.Int(b, p, "data", false, 0);
        if (b.get("to") != nullptr) {
            // Each of the two would fix where the beacon points; refusing both avoids a silent
            // choice. `absolute` then tells which one is in force, and with neither the distance
            // is 0.
            if (b.get("distance") != nullptr) r.Fail(b.get("to")->source(), p + ".to", "give either distance or to, not both");
            x.absolute = true;
            x.to = r.NumIn(b, p, "to", true, 0.0, -kMaxPosition, kMaxPosition, "m");
        } else {
            // float32 holds whole metres exactly only up to 16777216, so a distance of 16777217 is
            // stored as 16777216.
            x.distance = static_cast<float>(r.NumIn(b, p, "distance", false, 0.0, -kMaxPosition, kMaxPosition, "m"));
        }
        x.note = r.Str(b, p, "note", false, "");
        x.where = r.Loc(b);
        // Findings about a field point at the field itself.
        auto field = [&](const char* key) { return b.get(key) != nullptr ? r.Loc(*b.get(key)) : x.where; };
        x.whereAt = field("at");
        x.whereType = field("type");
        x.whereSignal = field("signal");
        x.whereData = field("data");
        // Points at whichever of the two was given, or at the beacon when neither was.
        x.whereTo = b.get("to") != nullptr ? field("to") : field("distance");
        // The place in reading order, noted before the sort below moves the beacons.
        x.order = static_cast<int>(s.beacons.size());
        s.beacons.push_back(x);
    }
    if (const toml::node* n = t.get("beacons")) {
        // A table next to the scenario, as a spreadsheet exports it; its own faults name its lines.
        const std::string written = r.TableName(t, "beacons");
        // Kept as the path it was found at, which outputs are checked against.
        s.beaconTable = TablePath(s.file, written);
        s.inputs.push_back({written, s.beaconTable});
        const std::string& table = s.beaconTable;
        std::string err;
        std::vector<Beacon> rows;
        // There are two ways to fail. An empty `err` means the table could not be read at all, so
        // the message points at the field that names it; otherwise `err` already names the place
        // in the table and is thrown as it is.
        if (!ReadBeaconTable(table, rows, err)) {
            if (err.empty()) r.Fail(n->source(), "route.beacons", "cannot read " + table + WhyNot(table));
            throw ScenarioError(err);
        }
        for (Beacon& b : rows) {
            // The numbering goes on from the beacons in the scenario: after three of them the
            // first row gets 3.
            b.order = static_cast<int>(s.beacons.size());
            s.beacons.push_back(std::move(b));
        }
    }
    // Stable, so beacons at the same position keep their reading order, those of the scenario
    // ahead of those of the table.
    std::stable_sort(s.beacons.begin(), s.beacons.end(), [](const Beacon& a, const Beacon& b) { return a.at < b.at; });

    auto sigs = r.Tables(t, "route", "signal_change");
    for (size_t i = 0; i < sigs.size(); ++i) {
        const toml::table& g = *sigs[i];
        const std::string p = "route.signal_change[" + std::to_string(i) + "]";
        r.CheckKeys(g, p, {"at", "time", "when", "aspect", "note"});
        SignalChange c;
        // Adds up the three presence tests: 0 means no trigger and 2 or 3 an ambiguous one, and
        // both are refused.
        int triggers = (g.get("at") != nullptr) + (g.get("time") != nullptr) + (g.get("when") != nullptr);
        if (triggers != 1) r.Fail(g.source(), p, "needs exactly one of at (position), time or when (condition)");
        if (g.get("time") != nullptr) {
            // The trigger decides the unit of `at`: seconds here, metres for a position. For a
            // condition `at` is not set and `when` takes its place.
            c.trigger = Trigger::Time;
            c.at = r.NumIn(g, p, "time", true, 0.0, 0.0, kMaxScenarioSeconds, "s");
        } else if (g.get("at") != nullptr) {
            c.trigger = Trigger::Position;
            c.at = r.NumIn(g, p, "at", true, 0.0, -kMaxPosition, kMaxPosition, "m");
        } else {
            c.trigger = Trigger::Condition;
            c.when = r.Cond(*g.get("when"), p + ".when");
        }
        c.aspect = r.Int(g, p, "aspect", true, 0);
        (void)r.Str(g, p, "note", false, "");
        // The note was only checked as text and is not kept. The changes stay in the order of the
        // file, unlike the beacons.
        s.signals.push_back(c);
    }

    auto stations = r.Tables(t, "route", "station");
    for (size_t i = 0; i < stations.size(); ++i) {
        const toml::table& st = *stations[i];
        const std::string p = "route.station[" + std::to_string(i) + "]";
        r.CheckKeys(st, p, {"name", "stop", "dwell", "doors", "window", "pass"});
        Station x;
        x.name = r.Str(st, p, "name", true, "");
        x.stop = r.NumIn(st, p, "stop", true, 0.0, -kMaxPosition, kMaxPosition, "m");
        x.dwell = r.NumIn(st, p, "dwell", false, 30.0, 0.0, kMaxScenarioSeconds, "s");
        x.doors = r.Str(st, p, "doors", false, "left");
        x.window = r.NumIn(st, p, "window", false, 5.0, 0.0, kMaxPosition, "m");
        x.pass = r.Bool(st, p, "pass", false);
        x.where = r.Loc(st);
        // The default "left" passes, so a failure here means that the field is present and its
        // node can be dereferenced. The same holds for the window below.
        if (x.doors != "left" && x.doors != "right" && x.doors != "both")
            r.Fail(st.get("doors")->source(), p + ".doors", "expected \"left\", \"right\" or \"both\"");
        // The range check allows 0, which is refused here.
        if (x.window <= 0) r.Fail(st.get("window")->source(), p + ".window", "must be positive");
        // Two stations at the same stop are refused too.
        if (!s.stations.empty() && x.stop <= s.stations.back().stop)
            r.Fail(st.get("stop")->source(), p + ".stop", "stations must be listed in the order the train reaches them");
        s.stations.push_back(x);
    }
    if (const toml::node* n = t.get("stations")) {
        const std::string written = r.TableName(t, "stations");
        // Kept as the path it was found at, which outputs are checked against.
        s.stationTable = TablePath(s.file, written);
        s.inputs.push_back({written, s.stationTable});
        const std::string& table = s.stationTable;
        std::string err;
        std::vector<Station> rows;
        // Tells an unreadable table from a faulty one by `err`, as for the beacons.
        if (!ReadStationTable(table, rows, err)) {
            if (err.empty()) r.Fail(n->source(), "route.stations", "cannot read " + table + WhyNot(table));
            throw ScenarioError(err);
        }
        // Joins the two lists: with a last written station at 1200 m, the first row must stop
        // beyond 1200 m. Only the first row is compared here.
        if (!rows.empty() && !s.stations.empty() && rows.front().stop <= s.stations.back().stop)
            r.Fail(n->source(), "route.stations", "the table's stations must come after those of [[route.station]]");
        for (Station& st : rows) s.stations.push_back(std::move(st));
    }
}

// Needs s.vehicle filled in, because the limits of the handles come from its notch counts.
void ReadDriver(const Reader& r, const toml::table& t, Scenario& s) {
    r.CheckKeys(t, "driver", {"reverser", "power", "brake", "action"});
    s.initialReverser = r.IntIn(t, "driver", "reverser", false, 0, -1, 1);
    s.initialPower = r.IntIn(t, "driver", "power", false, 0, 0, s.vehicle.powerNotches);
    // One notch above the service brakes is the emergency brake: with 8 service notches the handle
    // goes up to 9.
    s.initialBrake = r.IntIn(t, "driver", "brake", false, 0, 0, s.vehicle.brakeNotches + 1);
    auto actions = r.Tables(t, "driver", "action");
    for (size_t i = 0; i < actions.size(); ++i) {
        const toml::table& a = *actions[i];
        const std::string p = "driver.action[" + std::to_string(i) + "]";
        r.CheckKeys(a, p, {"time", "at", "when", "delay", "repeat", "reverser", "power", "brake", "key_down",
                           "key_up", "key", "hold", "door", "horn", "note"});
        Action x;
        x.line = static_cast<int>(a.source().begin.line);
        int triggers = (a.get("time") != nullptr) + (a.get("at") != nullptr) + (a.get("when") != nullptr);
        // Exactly one trigger, so that the branches below need no order of precedence.
        if (triggers != 1) r.Fail(a.source(), p, "needs exactly one of time, at (position) or when (condition)");
        if (a.get("time") != nullptr) {
            x.trigger = Trigger::Time;
            x.at = r.NumIn(a, p, "time", true, 0.0, 0.0, kMaxScenarioSeconds, "s");
        } else if (a.get("at") != nullptr) {
            x.trigger = Trigger::Position;
            x.at = r.NumIn(a, p, "at", true, 0.0, -kMaxPosition, kMaxPosition, "m");
        } else {
            x.trigger = Trigger::Condition;
            x.when = r.Cond(*a.get("when"), p + ".when");
        }
        x.delay = r.NumIn(a, p, "delay", false, 0.0, 0.0, kMaxScenarioSeconds, "s");
        x.repeat = r.Bool(a, p, "repeat", false);
        // `repeat` is false by default, so the node exists whenever this fails.
        if (x.repeat && x.trigger != Trigger::Condition)
            r.Fail(a.get("repeat")->source(), p + ".repeat", "only an action with a condition (when) can repeat");
        // The handles are read without a range here and checked further down, where the messages
        // can name the notches of this vehicle.
        x.reverser = r.MaybeInt(a, p, "reverser");
        x.power = r.MaybeInt(a, p, "power");
        x.brake = r.MaybeInt(a, p, "brake");
        x.keyDown = r.MaybeIntIn(a, p, "key_down", 0, kMaxKey);
        x.keyUp = r.MaybeIntIn(a, p, "key_up", 0, kMaxKey);
        x.key = r.MaybeIntIn(a, p, "key", 0, kMaxKey);
        // Filled with its default even when no key is given, which is why it does not count as
        // doing something below.
        x.hold = r.NumIn(a, p, "hold", false, 0.2, 0.0, kMaxScenarioSeconds, "s");
        x.horn = r.MaybeIntIn(a, p, "horn", 0, kMaxHorn);
        std::string door = r.Str(a, p, "door", false, "");
        if (!door.empty()) {
            if (door != "open" && door != "close")
                r.Fail(a.get("door")->source(), p + ".door", "expected \"open\" or \"close\"");
            x.door = door == "open";
        }
        x.note = r.Str(a, p, "note", false, "");
        // Presence is tested before the value, since dereferencing an empty optional is undefined.
        if (x.reverser && (*x.reverser < -1 || *x.reverser > 1))
            r.Fail(a.get("reverser")->source(), p + ".reverser", "expected -1, 0 or 1");
        if (x.power && (*x.power < 0 || *x.power > s.vehicle.powerNotches))
            r.Fail(a.get("power")->source(), p + ".power", "expected a notch from 0 to " + std::to_string(s.vehicle.powerNotches));
        if (x.brake && (*x.brake < 0 || *x.brake > s.vehicle.brakeNotches + 1))
            r.Fail(a.get("brake")->source(), p + ".brake", "expected a notch from 0 to " + std::to_string(s.vehicle.brakeNotches + 1));
        // Asks whether the fields are present, not what they hold, so power = 0 is an action.
        // Delay, hold and note alone are not.
        bool any = x.reverser || x.power || x.brake || x.keyDown || x.keyUp || x.key || x.horn || x.door;
        if (!any) r.Fail(a.source(), p, "does nothing: give reverser, power, brake, key, key_down, key_up, door or horn");
        s.actions.push_back(std::move(x));
    }
}

void ReadExpect(const Reader& r, const toml::table& t, Expectations& e) {
    const std::string p = "expect";
    r.CheckKeys(t, p, {"max_stop_error", "no_intervention", "interventions", "final_mode", "max_speed",
                       "max_over_permitted", "min_position", "seen", "never", "final"});
    // A flag of its own is needed because 0 is a limit that a scenario may ask for.
    if (t.get("max_stop_error") != nullptr) {
        e.checkStopError = true;
        e.maxStopError = r.NumIn(t, p, "max_stop_error", true, 0.0, 0.0, kMaxPosition, "m");
    }
    e.noIntervention = r.Bool(t, p, "no_intervention", false);
    // Here and in the next two, -1 stands for "not set". It cannot come from the file, whose
    // values must be at least 0.
    e.interventions = r.IntIn(t, p, "interventions", false, -1, 0, INT32_MAX);
    e.finalMode = r.IntIn(t, p, "final_mode", false, -1, 0, kMaxMode);
    e.maxSpeed = r.NumIn(t, p, "max_speed", false, -1.0, 0.0, kMaxSpeed, "km/h");
    // These two can be negative, so "not set" is their absence, kept as NaN.
    e.maxOverPermitted = r.NumIn(t, p, "max_over_permitted", false, std::nan(""), -kMaxSpeed, kMaxSpeed, "km/h");
    e.minPosition = r.NumIn(t, p, "min_position", false, std::nan(""), -kMaxPosition, kMaxPosition, "m");
    // The three lists are empty where the scenario gives none, so they then ask for nothing.
    e.seen = r.Conds(t, p, "seen");
    e.never = r.Conds(t, p, "never");
    e.final = r.Conds(t, p, "final");
}

}  // namespace

namespace {

// A scenario is a regular file; anything else gets a message that says what it is.
void CheckScenarioFile(const std::string& path) {
    if (const char* what = NotARegularFile(path); *what != '\0')
        throw ScenarioError("cannot read " + path + ": is " + what + ", not a scenario file (give a .toml file)");
}

Scenario FromTable(const toml::table& root, const std::string& path, std::string_view text);

// Always throws, which ReadScenarioText relies on: it goes on with the parsed tree right after the
// catch block.
void ThrowParseError(const toml::parse_error& err, const std::string& path) {
    std::ostringstream m;
    const auto& src = err.source();
    // Without a line the error has no place in the text, so no position is printed.
    if (src.begin.line == 0) {
        m << "cannot read " << path << ": " << err.description();
    } else {
        m << path << ":" << src.begin.line << ":" << src.begin.column << ": not valid TOML: " << err.description();
        // Goes by the parser's wording. If that changes, the hint is lost but the error is still
        // reported.
        if (err.description().find("escape sequence") != std::string_view::npos) m << "; " << kBackslashHint;
    }
    throw ScenarioError(m.str());
}

}  // namespace

// A name is taken relative to the scenario's directory: runs/a.toml with tables/b.csv gives
// runs/tables/b.csv. An absolute name replaces the directory altogether, as the path operator /
// does.
std::string TablePath(const std::string& scenarioFile, const std::string& written) {
    return Utf8Of(PathOf(scenarioFile).parent_path() / PathOf(written));
}

Scenario ReadScenario(const std::string& path, const std::vector<FieldSetting>& settings) {
    // Comes before the read, because opening something like a pipe could wait for a writer instead
    // of failing.
    CheckScenarioFile(path);
    // Read as bytes by UTF-8 name, so that any file name opens on every platform.
    std::string text, why;
    if (!ReadWholeFile(path, text, why)) throw ScenarioError("cannot read " + path + ": " + why);
    return ReadScenarioText(text, path, settings);
}

// The checks run in a fixed order: encoding, control characters, nesting, syntax, settings,
// fields. `name` appears in the messages and is also what table names are resolved against, so it
// should be the scenario's path even when the text comes from elsewhere.
Scenario ReadScenarioText(std::string_view raw, const std::string& name, const std::vector<FieldSetting>& settings) {
    std::string what;
    // Asked first, because the NUL bytes or the mark of such a file would otherwise be reported as
    // a control character or as bad UTF-8, which helps nobody to save it properly.
    if (IsUtf16(raw))
        throw ScenarioError(name + ": the file is UTF-16 (Notepad's \"Unicode\"): save it as UTF-8 (Save as, Encoding: UTF-8)");
    const std::string_view text = WithoutWindowsMarks(raw);
    if (size_t line = 0, column = 0, at = 0; !PlainUtf8(text, line, column, at)) {
        // The offending byte picks the message: from 0x80 on it is a fault of encoding, below that
        // a control character, shown by its code.
        const auto c = static_cast<unsigned char>(text[at]);
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", c);
        throw ScenarioError(name + ":" + std::to_string(line) + ":" + std::to_string(column) +
                            (c >= 0x80 ? ": not UTF-8: save the scenario as UTF-8 (Save as, Encoding: UTF-8)"
                                       : std::string(": the control character ") + code + ": a scenario is plain text"));
    }
    // Done ahead of the parser, so that a document nested too deep is refused with its place
    // before toml::parse has to descend into it.
    if (size_t line = 0, column = 0; !WithinTomlDepth(text, line, column, what)) {
        throw ScenarioError(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what +
                            "; cabsim reads no scenario nested that deep");
    }
    // Declared outside the try block because the settings and FromTable still need it.
    toml::table root;
    try {
        root = toml::parse(text, name);
    } catch (const toml::parse_error& err) {
        ThrowParseError(err, name);
    }
    std::string why;
    // Has to stand between parsing and FromTable: it changes the tree, and the checks in FromTable
    // then see the changed numbers.
    if (!ApplyFieldSettings(root, settings, why)) throw ScenarioError(name + ": " + why);
    // `text` must be the same text that was parsed, since the Reader finds values in it by line
    // and column.
    Scenario s = FromTable(root, name, text);
    s.settings = settings;
    return s;
}

namespace {

// Reads the sections in a fixed order, so with several faults the first in this order is reported,
// not the first in the file.
Scenario FromTable(const toml::table& root, const std::string& path, std::string_view text) {
    Reader r(path, text);
    Scenario s;
    s.file = path;
    r.CheckKeys(root, "", {"name", "description", "run", "vehicle", "route", "driver", "expect", "lint", "sweep"});
    s.name = r.Str(root, "", "name", true, "");
    s.description = r.Str(root, "", "description", false, "");

    const toml::table* run = r.SubTable(root, "", "run", true);
    r.CheckKeys(*run, "run", {"step", "start_time", "end_time", "end_position", "start_position", "initialize",
                             "report_doors"});
    // Read without a range, so that the check below can word its own message; it applies only to a
    // step that was given.
    s.step = r.Num(*run, "run", "step", false, 1.0 / 60.0);
    if (run->get("step") != nullptr && !(s.step >= kMinStep && s.step <= 1.0))
        r.Fail(run->get("step")->source(), "run.step", "must lie between 0.001 and 1 s");
    s.startTime = r.Num(*run, "run", "start_time", false, 0.0);
    if (run->get("start_time") != nullptr && !(s.startTime >= 0 && s.startTime < kMaxScenarioSeconds))
        r.Fail(run->get("start_time")->source(), "run.start_time", "must lie between 0 and 2000000 s (the clock is 32-bit milliseconds)");
    s.endTime = r.Num(*run, "run", "end_time", true, 600.0);
    // The sum has to fit the clock as well: start_time = 1999500 with end_time = 600 comes to
    // 2000100 and is refused, although each would pass alone.
    if (!(s.endTime > 0 && s.startTime + s.endTime < kMaxScenarioSeconds))
        r.Fail(run->get("end_time")->source(), "run.end_time", "must be positive and keep the clock below 2000000 s");
    s.endPosition = r.NumIn(*run, "run", "end_position", false, 0.0, 0.0, kMaxPosition, "m");
    s.startPosition = r.NumIn(*run, "run", "start_position", true, 0.0, -kMaxPosition, kMaxPosition, "m");
    s.initializeCode = r.Int(*run, "run", "initialize", false, 0);
    s.reportDoors = r.Bool(*run, "run", "report_doors", true);

    ReadVehicle(r, *r.SubTable(root, "", "vehicle", true), s.vehicle);
    // The route and the sections after it are optional; without one, the Scenario keeps the
    // defaults of its members.
    if (const toml::table* route = r.SubTable(root, "", "route", false)) ReadRoute(r, *route, s);
    if (const toml::table* driver = r.SubTable(root, "", "driver", false)) ReadDriver(r, *driver, s);
    if (const toml::table* expect = r.SubTable(root, "", "expect", false)) ReadExpect(r, *expect, s.expect);
    if (const toml::table* lint = r.SubTable(root, "", "lint", false)) {
        r.CheckKeys(*lint, "lint", {"allow"});
        if (const toml::node* n = lint->get("allow")) {
            const toml::array* a = n->as_array();
            if (a == nullptr) r.Fail(n->source(), "lint.allow", "expected an array of rule ids or names");
            for (size_t i = 0; i < a->size(); ++i) {
                const toml::node* e = a->get(i);
                if (!e->is_string()) r.Fail(e->source(), "lint.allow[" + std::to_string(i) + "]", "expected a rule id or name");
                // lintAllow and lintAllowAt are filled together, so that entry i of one belongs to
                // entry i of the other. Whether a rule of that name exists is not checked here.
                s.lintAllow.emplace_back(e->as_string()->get());
                s.lintAllowAt.push_back(r.Loc(*e));
            }
        }
    }
    if (const toml::table* sw = r.SubTable(root, "", "sweep", false)) {
        r.CheckKeys(*sw, "sweep", {"vary", "samples", "seed"});
        // Set even for an empty [sweep], which differs from a scenario without the section.
        s.sweep.given = true;
        s.sweep.where = r.Loc(*sw);
        if (const toml::node* n = sw->get("vary")) {
            const toml::array* a = n->as_array();
            if (a == nullptr) r.Fail(n->source(), "sweep.vary", "expected an array of \"FIELD=FROM..TO:STEPS\" strings");
            for (size_t i = 0; i < a->size(); ++i) {
                const toml::node* e = a->get(i);
                const std::string f = "sweep.vary[" + std::to_string(i) + "]";
                if (!e->is_string()) r.Fail(e->source(), f, "expected a string such as \"vehicle.brake_decel*=0.8..1.2:5\"");
                r.CheckText(*e, f, e->as_string()->get(), false);
                // Kept as text: only its type and its characters are checked here, not the form
                // FIELD=FROM..TO:STEPS. varyAt holds the place of each entry for later messages.
                s.sweep.vary.emplace_back(e->as_string()->get());
                s.sweep.varyAt.push_back(r.Loc(*e));
            }
        }
        s.sweep.samples = r.IntIn(*sw, "sweep", "samples", false, 0, 0, 1000000);
        const int seed = r.IntIn(*sw, "sweep", "seed", false, 1, 0, INT32_MAX);
        // The range from 0 makes the conversion harmless to the value: a -1 would otherwise become
        // 18446744073709551615.
        s.sweep.seed = static_cast<uint64_t>(seed);
    }
    return s;
}

}  // namespace

}  // namespace cabsim
