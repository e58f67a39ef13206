#include "sim/scenario/condition.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {
struct Name {
    const char* text;
    int var;
};
}  // namespace

bool Condition::Parse(const std::string& text, std::string& error) {
    static constexpr Name kNames[] = {
        {"speed", 0}, {"position", 1}, {"time", 2}, {"pressure", 3}, {"brake", 4}, {"power", 5},
        {"driver_brake", 6}, {"driver_power", 7}, {"reverser", 8}, {"doors", 9}, {"station", 10},
        {"mode", 11}, {"permitted", 12}, {"drops", 13}, {"panel", 14}, {"sound", 15}};
    text_ = text;
    terms_.clear();
    // The parser reads up to a NUL; one inside the text would silently cut the rest off.
    if (size_t nul = text.find('\0'); nul != std::string::npos) {
        error = "a NUL character at column " + std::to_string(nul + 1);
        return false;
    }
    const char* s = text.c_str();
    const char* p = s;
    auto skip = [&] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    auto fail = [&](const std::string& what) {
        error = what + " at column " + std::to_string(p - s + 1) + " of \"" + text + "\"";
        return false;
    };
    for (;;) {
        skip();
        const char* start = p;
        while (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') ++p;
        std::string word(start, static_cast<size_t>(p - start));
        int var = -1;
        for (const Name& n : kNames)
            if (word == n.text) var = n.var;
        if (var < 0) {
            p = start;
            return fail(word.empty() ? "expected a quantity (speed, position, panel[i], ...)"
                                     : "unknown quantity '" + word + "'");
        }
        Term t{static_cast<Var>(var), Op::Eq, 0, 0.0};
        if (t.var == Var::Panel || t.var == Var::Sound) {
            if (*p != '[') return fail("expected [index] after " + word);
            ++p;
            char* end = nullptr;
            long idx = std::strtol(p, &end, 10);
            if (end == p || *end != ']' || idx < 0 || idx > 255) return fail("expected an index 0 to 255 and ]");
            t.index = static_cast<int>(idx);
            p = end + 1;
        }
        skip();
        static constexpr struct {
            const char* text;
            Op op;
        } kOps[] = {{"==", Op::Eq}, {"!=", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"<", Op::Lt}, {">", Op::Gt}};
        bool found = false;
        for (const auto& o : kOps) {
            size_t n = std::strlen(o.text);
            if (std::strncmp(p, o.text, n) == 0) {
                t.op = o.op;
                p += n;
                found = true;
                break;
            }
        }
        if (!found) return fail("expected ==, !=, <, <=, > or >=");
        skip();
        if (t.var == Var::Doors && (std::strncmp(p, "open", 4) == 0 || std::strncmp(p, "closed", 6) == 0)) {
            t.value = p[0] == 'o' ? 1.0 : 0.0;
            p += p[0] == 'o' ? 4 : 6;
        } else {
            char* end = nullptr;
            t.value = std::strtod(p, &end);
            if (end == p || !std::isfinite(t.value)) return fail("expected a number");
            p = end;
        }
        terms_.push_back(t);
        skip();
        if (*p == '\0') break;
        if (std::strncmp(p, "and", 3) == 0 && (p[3] == ' ' || p[3] == '\t')) {
            p += 3;
        } else if (std::strncmp(p, "&&", 2) == 0) {
            p += 2;
        } else {
            return fail("expected 'and' or the end");
        }
    }
    return true;
}

namespace {

// Inlined into the loops over a condition's terms, which run for several conditions every frame.
template <typename Term, typename Var>
[[gnu::always_inline]] inline double ValueOf(const Term& t, const Observation& o) {
    switch (t.var) {
        case Var::Speed: return o.speed;
        case Var::Position: return o.position;
        case Var::Time: return o.time;
        case Var::Pressure: return o.pressure;
        case Var::Brake: return o.brake;
        case Var::Power: return o.power;
        case Var::DriverBrake: return o.driverBrake;
        case Var::DriverPower: return o.driverPower;
        case Var::Reverser: return o.reverser;
        case Var::Doors: return o.doorsOpen ? 1.0 : 0.0;
        case Var::Station: return o.station;
        case Var::Mode: return o.mode;
        case Var::Permitted: return o.permitted;
        case Var::Drops: return o.drops;
        case Var::Panel: return o.panel != nullptr ? o.panel[t.index] : 0;
        case Var::Sound: return o.sound != nullptr ? o.sound[t.index] : 0;
    }
    return 0.0;
}

template <typename Term, typename Op>
[[gnu::always_inline]] inline bool TermHolds(const Term& t, double v) {
    // A quantity with no value (no permitted speed shown in this mode): every comparison with it
    // is false, != included.
    if (std::isnan(v)) return false;
    switch (t.op) {
        case Op::Eq: return v == t.value;
        case Op::Ne: return v != t.value;
        case Op::Lt: return v < t.value;
        case Op::Le: return v <= t.value;
        case Op::Gt: return v > t.value;
        case Op::Ge: return v >= t.value;
    }
    return false;
}

constexpr const char* kVarNames[] = {"speed", "position", "time", "pressure", "brake", "power", "driver_brake",
                                     "driver_power", "reverser", "doors", "station", "mode", "permitted", "drops",
                                     "panel", "sound"};

}  // namespace

bool Condition::Holds(const Observation& o) const {
    for (const Term& t : terms_)
        if (!TermHolds<Term, Op>(t, ValueOf<Term, Var>(t, o))) return false;
    return true;
}

Condition::Miss Condition::Distance(const Observation& o) const {
    Miss m;
    for (const Term& t : terms_) {
        const double v = ValueOf<Term, Var>(t, o);
        if (TermHolds<Term, Op>(t, v)) continue;
        ++m.failing;
        if (std::isfinite(v)) m.distance += std::fabs(v - t.value);
    }
    return m;
}

std::string Condition::Values(const Observation& o) const {
    std::string out;
    for (size_t i = 0; i < terms_.size(); ++i) {
        const Term& t = terms_[i];
        std::string name = kVarNames[static_cast<int>(t.var)];
        if (t.var == Var::Panel || t.var == Var::Sound) name += "[" + std::to_string(t.index) + "]";
        if (out.find(name + " = ") != std::string::npos) continue;  // named twice: once is enough
        const double v = ValueOf<Term, Var>(t, o);
        // to_chars: the same text on every platform.
        char b[48];
        std::string text;
        if (t.var == Var::Doors) text = v != 0.0 ? "open" : "closed";
        else if (std::isnan(v)) text = "none";
        else text.assign(b, compat::ToCharsFixed(b, b + sizeof b, v, v == std::floor(v) ? 0 : 2).ptr);
        out += (out.empty() ? "" : ", ") + name + " = " + text;
    }
    return out;
}

}  // namespace cabsim
