#include "sim/scenario/condition.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

bool Condition::Holds(const Observation& o) const {
    for (const Term& t : terms_) {
        double v = 0.0;
        switch (t.var) {
            case Var::Speed: v = o.speed; break;
            case Var::Position: v = o.position; break;
            case Var::Time: v = o.time; break;
            case Var::Pressure: v = o.pressure; break;
            case Var::Brake: v = o.brake; break;
            case Var::Power: v = o.power; break;
            case Var::DriverBrake: v = o.driverBrake; break;
            case Var::DriverPower: v = o.driverPower; break;
            case Var::Reverser: v = o.reverser; break;
            case Var::Doors: v = o.doorsOpen ? 1.0 : 0.0; break;
            case Var::Station: v = o.station; break;
            case Var::Mode: v = o.mode; break;
            case Var::Permitted:
                // No permitted speed shown in this mode: every comparison with it is false, != included.
                if (std::isnan(o.permitted)) return false;
                v = o.permitted;
                break;
            case Var::Drops: v = o.drops; break;
            case Var::Panel: v = o.panel != nullptr ? o.panel[t.index] : 0; break;
            case Var::Sound: v = o.sound != nullptr ? o.sound[t.index] : 0; break;
        }
        bool ok = false;
        switch (t.op) {
            case Op::Eq: ok = v == t.value; break;
            case Op::Ne: ok = v != t.value; break;
            case Op::Lt: ok = v < t.value; break;
            case Op::Le: ok = v <= t.value; break;
            case Op::Gt: ok = v > t.value; break;
            case Op::Ge: ok = v >= t.value; break;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace cabsim
