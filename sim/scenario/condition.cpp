/*
 * Turns condition text into terms joined by "and", and evaluates them against an observation
 * either directly or through a watch that remembers earlier verdicts. Parse fills the terms that
 * Holds, Distance, Values and CopyEntries walk. A watch copies those terms into tests, and terms
 * over the same quantity share one record of it. An evaluation leaves guards on tests, Settle
 * intersects them per quantity into compact reads, and Begin compares the observation with these.
 * A crossed read sets the bit of its quantity, which makes the conditions guarded on it stale, so
 * that the next Holds evaluates them again.
 */
#include "sim/scenario/condition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {
struct Name {
    const char* text;
    int var;
};
}  // namespace

// Reads one term per turn of the loop and succeeds only at the end of the text, so a condition
// that parsed has at least one term. After a failure the text and the terms read so far stay
// behind, so only the error is then meaningful.
bool Condition::Parse(const std::string& text, std::string& error) {
    // The numbers are cast straight to Var below, so they must follow the order of its
    // enumerators.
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
    // The column is counted from p, starting at 1, so p has to stand at the fault before this is
    // called. That is why an unknown word first moves p back to its start.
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
            // The bracket must follow the name directly, as no blanks are skipped here: "panel[3]"
            // parses, "panel [3]" does not.
            if (*p != '[') return fail("expected [index] after " + word);
            ++p;
            char* end = nullptr;
            long idx = std::strtol(p, &end, 10);
            // The limit of 255 lets Value and CopyEntries index arrays of 256 entries without a
            // check of their own. A number too large for long comes back from strtol as its
            // largest value and is refused here too.
            if (end == p || *end != ']' || idx < 0 || idx > 255) return fail("expected an index 0 to 255 and ]");
            t.index = static_cast<int>(idx);
            p = end + 1;
        }
        skip();
        // The two-character operators come first because the first match wins. With "<" ahead of
        // "<=", "speed <= 5" would match "<" and leave "= 5" to be read as the number.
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
        // The words only stand for 1 and 0, so either works with each operator: "doors != open"
        // becomes Ne with 1.0. Only the prefix is compared; with "opening" the leftover "ing"
        // fails below as neither "and" nor the end.
        if (t.var == Var::Doors && (std::strncmp(p, "open", 4) == 0 || std::strncmp(p, "closed", 6) == 0)) {
            t.value = p[0] == 'o' ? 1.0 : 0.0;
            p += p[0] == 'o' ? 4 : 6;
        } else {
            char* end = nullptr;
            t.value = std::strtod(p, &end);
            // strtod also accepts "inf" and "nan" and returns infinity on overflow. Refusing these
            // keeps each bound finite, which the distances and the neighbouring doubles in the
            // watch build on.
            if (end == p || !std::isfinite(t.value)) return fail("expected a number");
            p = end;
        }
        terms_.push_back(t);
        skip();
        if (*p == '\0') break;
        // "and" needs a blank after it, while "&&" may touch the next name. After either one the
        // loop expects another term, so a text that ends in a connective is a fault.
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

// A template because Term and Op are private to Condition: a free function can't name them, but
// the member functions can pass them in.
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

// Indexed by Var, so it must keep the order of the enumerators, as the numbers in Parse do.
constexpr const char* kVarNames[] = {"speed", "position", "time", "pressure", "brake", "power", "driver_brake",
                                     "driver_power", "reverser", "doors", "station", "mode", "permitted", "drops",
                                     "panel", "sound"};

}  // namespace

bool Condition::Holds(const Observation& o) const {
    for (const Term& t : terms_)
        if (!TermHolds<Term, Op>(t, Value(t, o))) return false;
    return true;
}

// With "speed <= 30 and position >= 100", speed 42 and position 90 give two failing terms and a
// distance of 12 + 10 = 22. A term can fail at distance 0, as "speed < 30" does at exactly 30, so
// the count is needed beside the sum. A quantity without a value counts as failing but adds no
// distance.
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
        if (t.var == Var::Doors) text = v != 0.0 ? "open" : "closed";
        else if (std::isnan(v)) text = "none";
        else text.assign(b, compat::ToCharsFixed(b, b + sizeof b, v, v == std::floor(v) ? 0 : 2).ptr);
        out += (out.empty() ? "" : ", ") + name + " = " + text;
    }
    return out;
}

// Writes only the named entries and leaves the rest of both arrays as they were. Without a source
// array it writes 0, the value the condition itself reads in that case.
void Condition::CopyEntries(const Observation& o, int32_t* panel, int32_t* sound) const {
    for (const Term& t : terms_) {
        if (t.var == Var::Panel) panel[t.index] = o.panel != nullptr ? o.panel[t.index] : 0;
        if (t.var == Var::Sound) sound[t.index] = o.sound != nullptr ? o.sound[t.index] : 0;
    }
}

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

ConditionWatch::ConditionWatch(const Observation& o) : o_(o) {}

// Records are never removed, so the index, and with it the bit that BitOf derives from it, stays
// valid for the life of the watch.
size_t ConditionWatch::QuantityOf(Quantity q) {
    for (size_t k = 0; k < quantities_.size(); ++k)
        if (quantities_[k].q == q) return k;
    quantities_.push_back(Watched{q, 0, false, {}, kNone, {}});
    // Settle then never allocates: each kind has a read for each quantity, and its end.
    const size_t reads = quantities_.size() + 1;
    // The dirty flag lets a quantity into this list once at most, so one slot for each is enough.
    dirty_.reserve(quantities_.size());
    intReads_.reserve(reads), doubleReads_.reserve(reads);
    intBits_.reserve(reads), doubleBits_.reserve(reads);
    return quantities_.size() - 1;
}

// Copies the terms, so the watch doesn't refer to c afterwards. The tests of an entry lie next to
// each other, from first up to but not including end.
size_t ConditionWatch::Add(const Condition& c) {
    Entry e;
    e.first = static_cast<uint32_t>(tests_.size());
    for (const Condition::Term& t : c.terms_) {
        const auto k = static_cast<uint32_t>(QuantityOf(Quantity{t.var, t.index}));
        using V = Condition::Var;
        // Guarded first where a failing test is likely to go on failing the longest: a quantity
        // that changes in steps, then one that moves steadily one way (once past a bound it
        // rarely comes back), then one that goes up and down with nearly every frame.
        const uint8_t rank = t.var == V::Time || t.var == V::Position                               ? 1
                             : t.var == V::Speed || t.var == V::Pressure || t.var == V::Permitted ? 2
                                                                                                   : 0;
        Test test{t, -kInf, kInf, false, rank, false, k, {}};
        using O = Condition::Op;
        // Turns each comparison into a closed interval. For "speed < 30" high is the largest
        // double below 30, so v <= high says the same as v < 30. Ne takes the interval of Eq and
        // inverts the result through outside.
        switch (t.op) {
            case O::Eq: test.low = test.high = t.value; break;
            case O::Ne: test.low = test.high = t.value, test.outside = true; break;
            case O::Lt: test.high = std::nextafter(t.value, -kInf); break;
            case O::Le: test.high = t.value; break;
            case O::Gt: test.low = std::nextafter(t.value, kInf); break;
            case O::Ge: test.low = t.value; break;
        }
        quantities_[k].tests.push_back(static_cast<uint32_t>(tests_.size()));
        tests_.push_back(test);
    }
    e.end = static_cast<uint32_t>(tests_.size());
    entries_.push_back(e);
    ++unevaluated_;
    // Needed even though no guard changed: the reserve calls in QuantityOf may have moved the
    // reads that Begin's pointers refer to.
    Unsettle();
    return entries_.size() - 1;
}

// The test must not be guarded already, or its quantity would count it twice; the callers lift the
// guards of the entry first. For "speed <= 30" failing at 42, the guard runs from the next double
// above 30 to infinity: a fall to 35 goes unnoticed, a fall to 30 crosses it.
void ConditionWatch::Guard(Entry& e, uint32_t k, double v, bool exactly) {
    Test& t = tests_[k];
    if (v != v) {
        // No number lies in this empty range, so the guard lasts just as long as the quantity
        // stays without a value.
        t.guard = {kInf, -kInf, true};
    } else if (exactly) {
        t.guard = {v, v, false};
    } else if (v < t.low) {
        t.guard = {-kInf, std::nextafter(t.low, -kInf), false};
    } else if (v > t.high) {
        t.guard = {std::nextafter(t.high, kInf), kInf, false};
    } else {
        t.guard = {t.low, t.high, false};
    }
    t.guarded = true;
    Watched& w = quantities_[t.quantity];
    ++w.guards;
    if (!w.dirty) w.dirty = true, dirty_.push_back(t.quantity);
    Unsettle();
    // Quantities that share a bit can make an entry stale without need, but a crossing is never
    // missed.
    e.guardBits |= BitOf(t.quantity);
}

void ConditionWatch::Unguard(Entry& e) {
    for (uint32_t k = e.first; k < e.end; ++k) {
        Test& t = tests_[k];
        if (!t.guarded) continue;
        t.guarded = false;
        Watched& w = quantities_[t.quantity];
        --w.guards;
        if (!w.dirty) w.dirty = true, dirty_.push_back(t.quantity);
        Unsettle();
    }
    // Clearing the bits right after this keeps a second call from counting the same entry down
    // again. With no bits left the entry can't be stale until a new guard is set.
    if ((e.guardBits & kFresh) != 0) --unevaluated_, Unsettle();
    e.guardBits = 0;
}

// The entry and its tests keep their places, so the numbers Add gave out stay valid. The guards
// are lifted before first moves to end, because Unguard walks that range; afterwards the range is
// empty and dropping again does nothing.
void ConditionWatch::Drop(size_t i) {
    Entry& e = entries_[i];
    Unguard(e);
    for (uint32_t k = e.first; k < e.end; ++k) std::erase(quantities_[tests_[k].quantity].tests, k);
    e.first = e.end;
}

void ConditionWatch::Settle() {
    unsettled_ = false;
    fresh_ = unevaluated_ != 0 ? kFresh : 0;
    for (const uint32_t q : dirty_) {
        Watched& w = quantities_[q];
        w.dirty = false;
        // Starts with every value, NaN included, and narrows from there: guards up to 30 and from
        // 20 leave 20 to 30. NaN stays inside only if each guard allows it.
        w.range = {-kInf, kInf, true};
        for (const uint32_t k : w.tests) {
            const Test& t = tests_[k];
            if (!t.guarded) continue;
            w.range.low = std::max(w.range.low, t.guard.low);
            w.range.high = std::min(w.range.high, t.guard.high);
            w.range.none = w.range.none && t.guard.none;
        }
        // Guarded or not as when the reads were laid out (it may have been both since).
        const bool placed = w.read != kNone;
        // The reads are laid out anew only when a quantity gained its first guard or lost its
        // last. Otherwise the new range goes into the existing slot, unless a layout is already
        // due, which places every guarded quantity anyway.
        if ((w.guards != 0) != placed) relayout_ = true;
        else if (placed && !relayout_) Place(q, false);
    }
    dirty_.clear();
    if (!relayout_) return;
    relayout_ = false;
    intReads_.clear(), doubleReads_.clear();
    intBits_.clear(), doubleBits_.clear();
    // Quantities that weren't dirty are placed with the range they already have, which still holds
    // since their guards didn't change.
    for (uint32_t q = 0; q < quantities_.size(); ++q) {
        quantities_[q].read = kNone;
        if (quantities_[q].guards != 0) Place(q, true);
    }
    intReads_.push_back(kStop), intBits_.push_back(0);
}

void ConditionWatch::Aim() {
    // kStop here is the static one, not the copy at the end of the vector, so Begin stops at an
    // address other than intsEnd_ and has to call Cross.
    ints_ = fresh_ != 0 ? &kStop : intReads_.data();
    intsEnd_ = &intReads_.back();
    doubles_ = doubleReads_.data(), doublesEnd_ = doubles_ + doubleReads_.size();
}

// Walks all the reads again instead of going on from the one that stopped Begin, since others may
// have crossed in the same frame. It can still return false: after settling alone, or when a NaN
// stopped Begin but the range allows it.
bool ConditionWatch::Cross() {
    if (unsettled_) Settle();
    uint64_t crossed = fresh_;
    // The integers' last read is their end.
    for (size_t k = 0; k + 1 < intReads_.size(); ++k) crossed |= intReads_[k].Passes() ? 0 : intBits_[k];
    for (size_t k = 0; k < doubleReads_.size(); ++k)
        crossed |= doubleReads_[k].range.Contains(*doubleReads_[k].at) ? 0 : doubleBits_[k];
    crossed_ = crossed;
    Aim();
    return crossed != 0;
}

void ConditionWatch::Place(uint32_t q, bool append) {
    Watched& w = quantities_[q];
    auto place = [&](auto& reads, std::vector<uint64_t>& bits, const auto& read) {
        if (!append) {
            reads[w.read] = read;
            return;
        }
        w.read = static_cast<uint32_t>(reads.size());
        reads.push_back(read);
        bits.push_back(BitOf(q));
    };
    // The ints in the range; where there are none, a read of a value outside it.
    constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // For "brake > 3" passing, low becomes 4 and high 2147483647, so span is 2147483643. A brake
    // of 3 gives 3 - 4, which wraps to 4294967295, above span, so one unsigned comparison checks
    // both ends.
    const double low = std::max(std::ceil(w.range.low), kMin), high = std::min(std::floor(w.range.high), kMax);
    const bool some = low <= high;
    // Goes through int32_t because converting a negative double directly to an unsigned type is
    // undefined.
    const auto lowest = static_cast<uint32_t>(static_cast<int32_t>(some ? low : 0.0));
    const auto span = static_cast<uint32_t>(some ? high - low : 0.0);
    auto ints = [&](const int32_t* at) { return IntRead{some ? at : &kNoInt, some ? lowest : 1, span}; };
    auto doubles = [&](const double* at) { return DoubleRead{at, w.range}; };
    const Observation& o = o_;
    const int i = w.q.index;
    // The address is taken when the read is placed, not at each Begin, so the arrays must stay
    // where they are. A missing array reads as 0, as in Value.
    auto entry = [i](const int32_t* array) { return array != nullptr ? array + i : &kNoArray; };
    using V = Condition::Var;
    switch (w.q.var) {
        case V::Speed: place(doubleReads_, doubleBits_, doubles(&o.speed)); break;
        case V::Position: place(doubleReads_, doubleBits_, doubles(&o.position)); break;
        case V::Time: place(doubleReads_, doubleBits_, doubles(&o.time)); break;
        case V::Pressure: place(doubleReads_, doubleBits_, doubles(&o.pressure)); break;
        case V::Permitted: place(doubleReads_, doubleBits_, doubles(&o.permitted)); break;
        case V::Brake: place(intReads_, intBits_, ints(&o.brake)); break;
        case V::Power: place(intReads_, intBits_, ints(&o.power)); break;
        case V::DriverBrake: place(intReads_, intBits_, ints(&o.driverBrake)); break;
        case V::DriverPower: place(intReads_, intBits_, ints(&o.driverPower)); break;
        case V::Reverser: place(intReads_, intBits_, ints(&o.reverser)); break;
        case V::Station: place(intReads_, intBits_, ints(&o.station)); break;
        case V::Mode: place(intReads_, intBits_, ints(&o.mode)); break;
        case V::Drops: place(intReads_, intBits_, ints(&o.drops)); break;
        case V::Panel: place(intReads_, intBits_, ints(entry(o.panel))); break;
        case V::Sound: place(intReads_, intBits_, ints(entry(o.sound))); break;
        // Reads the field as it is, while Value turns any nonzero into 1. The two agree only as
        // long as the field holds 0 or 1.
        case V::Doors: place(intReads_, intBits_, ints(&o.doorsOpen)); break;
    }
}

bool ConditionWatch::Reckon(Entry& e, const Observation& o) {
    // Comes first so that the entry's own old guards don't make a quantity look as if Begin read
    // it for another condition.
    Unguard(e);
    uint32_t failed = kNone;
    double failedValue = 0.0;
    // Of the failing tests of the lowest rank, one whose quantity Begin reads already, if any:
    // guarded there, the condition costs Begin no read of its own.
    int best = 0;
    for (uint32_t k = e.first; k < e.end; ++k) {
        const double v = Condition::Value(tests_[k].term, o);
        if (Passes(tests_[k], v)) continue;
        // Rank outweighs sharing: rank 0 gives 0 if its quantity is already read and 1 if not,
        // rank 1 gives 2 or 3. Nothing beats 0, so the search can stop there.
        const int key = 2 * tests_[k].rank + (quantities_[tests_[k].quantity].guards != 0 ? 0 : 1);
        if (failed == kNone || key < best) failed = k, failedValue = v, best = key;
        if (key == 0) break;
    }
    e.holds = failed == kNone;
    if (!e.holds) {
        Guard(e, failed, failedValue, false);
        return false;
    }
    // One test that starts to fail changes the verdict, so each needs its guard. crossed_ is left
    // alone, so asking again before the next Begin may evaluate again, with the same result for
    // the same observation.
    for (uint32_t k = e.first; k < e.end; ++k) Guard(e, k, Condition::Value(tests_[k].term, o), false);
    return true;
}

Condition::Miss ConditionWatch::Distance(size_t i, const Observation& o, const Condition::Miss& closest) {
    Entry& e = entries_[i];
    Unguard(e);
    // As Condition::Distance sums it, term by term.
    Condition::Miss m;
    for (uint32_t k = e.first; k < e.end; ++k) {
        const double v = Condition::Value(tests_[k].term, o);
        if (Passes(tests_[k], v)) continue;
        ++m.failing;
        if (std::isfinite(v)) m.distance += std::fabs(v - tests_[k].term.value);
    }
    e.holds = m.failing == 0;
    const int fewest = std::min(m.failing, closest.failing);
    // No miss is smaller than this one, so no guards are set and the entry doesn't become stale
    // again. Holds would go on returning true for it, which is why an entry is asked in one way
    // only.
    if (m.failing == 0) return m;
    if (m.failing == fewest) {
        // Closer as soon as a failing term's distance shrinks.
        for (uint32_t k = e.first; k < e.end; ++k) {
            const double v = Condition::Value(tests_[k].term, o);
            // Passing tests need no guard: if one begins to fail, the miss only grows.
            if (!Passes(tests_[k], v)) Guard(e, k, v, true);
        }
        return m;
    }
    // A closer miss fails on `fewest` terms at most: while fewest + 1 of those failing now go on
    // failing, none can come.
    int left = fewest + 1;
    // Needs no upper limit on rank: more than fewest terms fail here, so there are enough failing
    // tests to bring left to 0.
    for (uint8_t rank = 0; left > 0; ++rank) {
        for (uint32_t k = e.first; k < e.end && left > 0; ++k) {
            const double v = Condition::Value(tests_[k].term, o);
            if (tests_[k].rank != rank || Passes(tests_[k], v)) continue;
            Guard(e, k, v, false);
            --left;
        }
    }
    return m;
}

}  // namespace cabsim
