/*
 * Turns condition text such as "speed > 30 and doors == open" into a list of terms that must all
 * hold, and tests those terms against an observation. Condition does this directly and can also
 * tell how far it is from holding and which values it saw. ConditionWatch serves many conditions
 * at once: Add flattens their terms into shared tests and gives each distinct quantity one slot,
 * Begin marks the quantities whose values changed, and Evaluate remembers a failing test for each
 * condition. Drop retires a condition without moving the indices of the others.
 */
#include "sim/scenario/condition.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {
struct Name {
    const char* text;
    int var;
};
}  // namespace

bool Condition::Parse(const std::string& text, std::string& error) {
    // The numbers are cast straight to Var and also index kVarNames, so the enum and both lists
    // must keep the same order: 9 is doors in each.
    static constexpr Name kNames[] = {
        {"speed", 0}, {"position", 1}, {"time", 2}, {"pressure", 3}, {"brake", 4}, {"power", 5},
        {"driver_brake", 6}, {"driver_power", 7}, {"reverser", 8}, {"doors", 9}, {"station", 10},
        {"mode", 11}, {"permitted", 12}, {"drops", 13}, {"panel", 14}, {"sound", 15}};
    text_ = text;
    // After a fault the terms read before it are still here, so a condition whose Parse returned
    // false must not be used.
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
    // The column comes from p, so p must stand at the fault when this is called.
    auto fail = [&](const std::string& what) {
        error = what + " at column " + std::to_string(p - s + 1) + " of \"" + text + "\"";
        return false;
    };
    for (;;) {
        skip();
        // Only letters and underscores make up a word, so "speed>5" needs no spaces and "panel[3]"
        // stops at the bracket. The bracket must follow the word directly.
        const char* start = p;
        while (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') ++p;
        std::string word(start, static_cast<size_t>(p - start));
        int var = -1;
        for (const Name& n : kNames)
            if (word == n.text) var = n.var;
        if (var < 0) {
            // Back to the start of the word: "sped > 3" is reported at column 1, not at column 5
            // where the scan stopped.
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
            // A number too large for long comes back from strtol as the largest long, so the upper
            // bound turns it down as well.
            if (end == p || *end != ']' || idx < 0 || idx > 255) return fail("expected an index 0 to 255 and ]");
            t.index = static_cast<int>(idx);
            p = end + 1;
        }
        skip();
        // The two-character operators come first. Were "<" tried before "<=", "speed <= 5" would
        // match "<" and then fail on "= 5" as a number.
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
        // The words stand for 1 and 0, so "doors == 1" means the same as "doors == open". Letters
        // after the word, as in "opened", are turned down below where 'and' or the end is
        // expected.
        if (t.var == Var::Doors && (std::strncmp(p, "open", 4) == 0 || std::strncmp(p, "closed", 6) == 0)) {
            t.value = p[0] == 'o' ? 1.0 : 0.0;
            p += p[0] == 'o' ? 4 : 6;
        } else {
            char* end = nullptr;
            t.value = std::strtod(p, &end);
            // The finite check turns down "inf" and "nan", which strtod reads, and numbers such as
            // 1e999 that overflow to infinity.
            if (end == p || !std::isfinite(t.value)) return fail("expected a number");
            p = end;
        }
        terms_.push_back(t);
        skip();
        // The end is accepted only after a complete term, so a successful parse gives at least
        // one, and a trailing "&&" goes round again and fails for want of a quantity.
        if (*p == '\0') break;
        // The blank after the word is required: "and" run together with the next quantity is a
        // fault, while "&&" may touch it.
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

// Stops at the first term that fails; a condition without terms holds.
bool Condition::Holds(const Observation& o) const {
    for (const Term& t : terms_)
        if (!TermHolds<Term, Op>(t, Value(t, o))) return false;
    return true;
}

// Adds up the gaps of the failing terms whatever their units: for "speed > 30 and brake == 2" at
// speed 24 and brake 5, failing is 2 and distance 6 + 3 = 9. A term without a value counts as
// failing but adds no distance. So does "speed > 30" at exactly 30, which is why a distance of 0
// does not mean that the condition holds.
Condition::Miss Condition::Distance(const Observation& o) const {
    Miss m;
    for (const Term& t : terms_) {
        const double v = Value(t, o);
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
        const double v = Value(t, o);
        // to_chars: the same text on every platform.
        char b[48];
        std::string text;
        // Doors read as words and a missing value as "none"; whole numbers get no decimals, others
        // two, so 12.5 becomes 12.50.
        if (t.var == Var::Doors) text = v != 0.0 ? "open" : "closed";
        else if (std::isnan(v)) text = "none";
        else text.assign(b, compat::ToCharsFixed(b, b + sizeof b, v, v == std::floor(v) ? 0 : 2).ptr);
        out += (out.empty() ? "" : ", ") + name + " = " + text;
    }
    return out;
}

// Returns the slot of a quantity, making one if it is new, so that conditions naming the same
// quantity share one reading. A panel or sound quantity is told apart by its index too. The slot
// number k is the common index of quantities_, values_ and uses_, so the three must grow together.
size_t ConditionWatch::QuantityOf(Quantity q) {
    for (size_t k = 0; k < quantities_.size(); ++k)
        if (quantities_[k] == q) return k;
    const auto k = static_cast<uint32_t>(quantities_.size());
    const uint64_t bit = BitOf(k);
    quantities_.push_back(q);
    values_.push_back(0);
    uses_.push_back(0);
    using V = Condition::Var;
    // Each new quantity goes into exactly one list, chosen by how it is read, so Begin can run
    // through plain loops without a switch for each quantity.
    switch (q.var) {
        case V::Speed: doubles_.push_back({&Observation::speed, k, bit}); break;
        case V::Position: doubles_.push_back({&Observation::position, k, bit}); break;
        case V::Time: doubles_.push_back({&Observation::time, k, bit}); break;
        case V::Pressure: doubles_.push_back({&Observation::pressure, k, bit}); break;
        case V::Permitted: doubles_.push_back({&Observation::permitted, k, bit}); break;
        case V::Brake: ints_.push_back({&Observation::brake, k, bit}); break;
        case V::Power: ints_.push_back({&Observation::power, k, bit}); break;
        case V::DriverBrake: ints_.push_back({&Observation::driverBrake, k, bit}); break;
        case V::DriverPower: ints_.push_back({&Observation::driverPower, k, bit}); break;
        case V::Reverser: ints_.push_back({&Observation::reverser, k, bit}); break;
        case V::Station: ints_.push_back({&Observation::station, k, bit}); break;
        case V::Mode: ints_.push_back({&Observation::mode, k, bit}); break;
        case V::Drops: ints_.push_back({&Observation::drops, k, bit}); break;
        case V::Doors: doors_.push_back({0, k, bit}); break;
        case V::Panel: panel_.push_back({q.index, k, bit}); break;
        case V::Sound: sound_.push_back({q.index, k, bit}); break;
    }
    return k;
}

// Returns the condition's index, counted from 0 in the order of the calls; SignalFeed relies on
// this to match its changes to their conditions.
size_t ConditionWatch::Add(const Condition& c) {
    Entry e;
    e.first = static_cast<uint32_t>(tests_.size());
    for (const Condition::Term& t : c.terms_) {
        const size_t k = QuantityOf(Quantity{t.var, t.index});
        constexpr double kInf = std::numeric_limits<double>::infinity();
        Test test{t, -kInf, kInf, false, false, static_cast<uint32_t>(k), BitOf(k)};
        using O = Condition::Op;
        // Each comparison becomes a range with both ends included. A strict one moves its end to
        // the neighbouring double: "speed < 30" gets the largest double below 30 as high and minus
        // infinity as low. "brake != 2" gets 2 to 2 with outside set.
        switch (t.op) {
            case O::Eq: test.low = test.high = t.value; break;
            case O::Ne: test.low = test.high = t.value, test.outside = true; break;
            case O::Lt: test.high = std::nextafter(t.value, -kInf); break;
            case O::Le: test.high = t.value; break;
            case O::Gt: test.low = std::nextafter(t.value, kInf); break;
            case O::Ge: test.low = t.value; break;
        }
        using V = Condition::Var;
        // These tend to change with every frame while the train runs, so Evaluate prefers to
        // remember a failing test over another quantity.
        test.continual = t.var == V::Speed || t.var == V::Position || t.var == V::Time || t.var == V::Pressure;
        tests_.push_back(test);
        // Counted per term, not per condition: "speed > 5 and speed < 10" adds 2, and Drop takes
        // off 2 again.
        ++uses_[k];
        e.names |= test.bit;
    }
    e.end = static_cast<uint32_t>(tests_.size());
    // No terms: it names nothing that could change, so it is given the bit that always does.
    if (e.names == 0) e.names = kShared;
    entries_.push_back(e);
    Forget();
    return entries_.size() - 1;
}

// Stops the reading of quantities that no remaining test uses. Slots and entries stay in place, so
// the other indices remain valid.
void ConditionWatch::Drop(size_t i) {
    Entry& e = entries_[i];
    auto forget = [](auto& reads, uint32_t k) {
        for (size_t r = 0; r < reads.size(); ++r) {
            if (reads[r].quantity != k) continue;
            reads.erase(reads.begin() + static_cast<std::ptrdiff_t>(r));
            return;
        }
    };
    for (uint32_t t = e.first; t < e.end; ++t) {
        const uint32_t k = tests_[t].quantity;
        if (--uses_[k] != 0) continue;
        // The quantity sits in one of the five lists; the other calls find nothing.
        forget(doubles_, k), forget(ints_, k), forget(doors_, k), forget(panel_, k), forget(sound_, k);
    }
    // The empty range keeps a second Drop from lowering the counts again. Evaluate would find no
    // failing test in it and report that it holds, so callers must stop asking about a dropped
    // condition, as SignalFeed::Act does by leaving it out of its open list.
    e.first = e.end;
    e.failed = kNone;
}

void ConditionWatch::Begin(const Observation& o) {
    // Starting from kShared makes entries that carry this bit count as changed each time.
    uint64_t changed = kShared;
    auto note = [&](uint32_t k, uint64_t bit, uint64_t v) {
        changed |= v == values_[k] ? 0 : bit;
        values_[k] = v;
    };
    // Doubles are compared by bit pattern: a NaN that stays the same counts as unchanged, where a
    // comparison with == would report a change each time.
    for (const auto& [field, k, bit] : doubles_) note(k, bit, compat::BitCast<uint64_t>(o.*field));
    for (const auto& [field, k, bit] : ints_) note(k, bit, static_cast<uint32_t>(o.*field));
    for (const auto& [unused, k, bit] : doors_) note(k, bit, o.doorsOpen ? 1 : 0);
    // A missing panel reads as 0 here, and so does a missing sound array.
    for (const auto& [index, k, bit] : panel_) note(k, bit, o.panel != nullptr ? static_cast<uint32_t>(o.panel[index]) : 0);
    for (const auto& [index, k, bit] : sound_) note(k, bit, o.sound != nullptr ? static_cast<uint32_t>(o.sound[index]) : 0);
    // A new slot holds 0 before anything was read, so a first real value of 0 would look
    // unchanged; with forgotten_ set, everything counts as changed once.
    changed_ = forgotten_ ? kAll : changed;
    forgotten_ = false;
}

bool ConditionWatch::Evaluate(Entry& e, const Observation& o) {
    // The test to try first next time: one over a quantity that does not change with every frame
    // where one fails, since it is likely to go on failing the longest.
    e.failed = kNone;
    for (uint32_t k = e.first; k < e.end; ++k) {
        if (Passes(tests_[k], o)) continue;
        // With speed and doors both failing in "speed > 30 and doors == open", the speed test is
        // noted first, then replaced by the doors test, which ends the search. If only continual
        // tests fail, the first of them is kept.
        if (e.failed == kNone || !tests_[k].continual) e.failed = k;
        if (!tests_[k].continual) break;
    }
    // While the quantity behind this bit keeps its value, the noted test goes on failing and the
    // whole condition with it.
    e.failedBit = e.failed != kNone ? tests_[e.failed].bit : 0;
    return e.failed == kNone;
}

}  // namespace cabsim
