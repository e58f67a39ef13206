// Conditions over what the cab and the vehicle show, such as "panel[33] == 1 and speed == 0".
// Parsed once when the scenario is read, then evaluated every frame without allocating.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace cabsim {

// What a condition can look at: the vehicle, the handles and the cab after the last frame.
struct Observation {
    double time = 0.0;      // s
    double position = 0.0;  // m
    double speed = 0.0;     // km/h, as reported to the library
    double pressure = 0.0;  // brake-cylinder pressure
    int brake = 0, power = 0;              // what the library returned
    int driverBrake = 0, driverPower = 0;  // the driver's handles
    int reverser = 0;
    // 1 while the doors are open, else 0: an int, so that a condition watch reads it as it reads the
    // other integers.
    int doorsOpen = 0;
    int station = 0;     // number (1..) of the last station the train stopped at, 0 before any
    int mode = 0;        // major protection mode, from the mode-code digits on the panel
    double permitted = 0.0;  // permitted speed as the pointer shows it, NaN where none is shown
    int drops = 0;           // rain drops on the windshield cells that only the windshield writes
    const int32_t* panel = nullptr;
    const int32_t* sound = nullptr;
};

class Condition {
public:
    // Parses `text`; on failure returns false and describes the fault in `error`.
    bool Parse(const std::string& text, std::string& error);
    bool Holds(const Observation& o) const;
    // How far `o` is from holding: the number of terms that fail, then the sum of their distances
    // from their bounds. Smaller is closer; {0, 0} holds.
    struct Miss {
        int failing = 0;
        double distance = 0.0;
        bool operator<(const Miss& m) const { return failing != m.failing ? failing < m.failing : distance < m.distance; }
    };
    Miss Distance(const Observation& o) const;
    // The quantities it names with their values in `o`: "speed = 32.1, panel[25] = 0".
    std::string Values(const Observation& o) const;
    // Copies from `o` into `panel` and `sound` (arrays of 256) the entries it names: all of them
    // that Values reads.
    void CopyEntries(const Observation& o, int32_t* panel, int32_t* sound) const;
    const std::string& Text() const { return text_; }
    bool Empty() const { return terms_.empty(); }

private:
    enum class Var : uint8_t {
        Speed, Position, Time, Pressure, Brake, Power, DriverBrake, DriverPower, Reverser,
        Doors, Station, Mode, Permitted, Drops, Panel, Sound
    };
    enum class Op : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
    struct Term {
        Var var;
        Op op;
        int index;
        double value;
    };
    // Inlined into the loops over a condition's terms, which run for several conditions every frame.
    [[gnu::always_inline]] static double Value(const Term& t, const Observation& o) {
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
            case Var::Doors: return o.doorsOpen != 0 ? 1.0 : 0.0;
            case Var::Station: return o.station;
            case Var::Mode: return o.mode;
            case Var::Permitted: return o.permitted;
            case Var::Drops: return o.drops;
            case Var::Panel: return o.panel != nullptr ? o.panel[t.index] : 0;
            case Var::Sound: return o.sound != nullptr ? o.sound[t.index] : 0;
        }
        return 0.0;
    }
    std::vector<Term> terms_;
    std::string text_;
    friend class ConditionWatch;
};

// Conditions evaluated again and again against an observation that changes only a little each
// time, as a run's frames do. A test over a quantity changes its result only where the quantity
// crosses one of the test's bounds, so each evaluation leaves guards: for some of the condition's
// tests, the values of their quantity over which the test keeps its result (or, where every change
// counts, the value itself). While every guarded quantity stays inside all its guards, the
// condition's verdict, or how far it is from holding, is as it was. Begin checks each guarded
// quantity against the intersection of its guards, and a condition none of whose guards was
// crossed is not evaluated again (Stale). A condition that holds is guarded on every test; one
// that fails on a single test that fails, since while that test fails so does the condition.
// What was crossed is known from one Begin to the next only: a condition still of interest is
// looked at after every Begin, on the observation Begin saw; if the observation may change before
// the next Begin (a call into the library), Forget. A condition of no more interest is dropped, so
// that Begin reads only what the others rely on.
class ConditionWatch {
public:
    // Watches conditions over `o` for the watch's whole life: Begin reads o's fields and the
    // entries of the panel and sound arrays o points to at the first Begin, which must stay those.
    explicit ConditionWatch(const Observation& o);
    // Its reads point into its own storage.
    ConditionWatch(const ConditionWatch&) = delete;
    ConditionWatch& operator=(const ConditionWatch&) = delete;
    // Watches `c`; returns its number in the watch.
    size_t Add(const Condition& c);
    // Notes which guarded quantities left their guards since the last evaluation of the conditions
    // that rely on them; returns whether any condition may differ from its last evaluation.
    // Inlined: it runs for every observer after every frame, mostly to find nothing. The integers'
    // reads end in one that no value passes, so that their loop (the longest) stops without
    // counting; the crossed quantities are worked out out of line, only where a read stopped a
    // loop (rare). A watch that must settle first begins with such a read.
    [[gnu::always_inline]] bool Begin() {
        const IntRead* i = ints_;
        // Two at a time: one step of the pointer for two reads.
        for (; i[0].Passes(); i += 2)
            if (!i[1].Passes()) {
                ++i;
                break;
            }
        if (i != intsEnd_) return Cross();
        for (const DoubleRead* d = doubles_; d != doublesEnd_; ++d)
            if (!d->Passes()) return Cross();
        crossed_ = 0;
        return false;
    }
    // Whether condition i may differ from its last evaluation: never evaluated, guarded on a
    // quantity Begin saw crossing, or guarded at all after Forget.
    bool Stale(size_t i) const { return (crossed_ & entries_[i].guardBits) != 0; }
    // Whether any condition may differ from its last evaluation, as the last Begin said or a
    // Forget since: what a watch shared by several observers tells each of them.
    bool AnyStale() const { return crossed_ != 0; }
    // The same as condition i's Holds(o), for the observation Begin saw or, after Forget, any.
    bool Holds(size_t i, const Observation& o) { return Stale(i) ? Reckon(entries_[i], o) : entries_[i].holds; }
    // Condition i's Distance(o), for a condition asked only this way whose closest miss so far is
    // `closest`. It becomes stale again only where a miss smaller than both `closest` and this one
    // may have come: while it fails on more tests than the closest, once enough of them pass;
    // while it fails on as many, once a failing test's quantity changes at all.
    Condition::Miss Distance(size_t i, const Observation& o, const Condition::Miss& closest);
    // The observation may change before the next Begin: until then every condition that depends
    // on it is stale.
    void Forget() { crossed_ = ~uint64_t{0}; }
    // Condition i is of no more interest: its guards are lifted.
    void Drop(size_t i);

private:
    static constexpr uint32_t kNone = ~uint32_t{0};
    // Each quantity has a bit of its own up to 62 of them; the rest share the next bit. The last
    // bit stands for "never evaluated".
    static constexpr size_t kOwnBits = 62;
    static constexpr uint64_t kShared = uint64_t{1} << kOwnBits;
    static constexpr uint64_t kFresh = uint64_t{1} << (kOwnBits + 1);
    // A closed range of values, with or without the lack of a value (NaN).
    struct Range {
        double low, high;
        bool none;
        bool Contains(double v) const { return (low <= v && v <= high) || (none && v != v); }
    };
    // A term as the watch evaluates it: it passes when its value lies in [low, high], or outside
    // for !=, and never for a quantity without a value (NaN). Strict bounds are the neighbouring
    // doubles, so each comparison means what it means in the condition.
    struct Test {
        Condition::Term term;  // where its value is read
        double low, high;
        bool outside;
        uint8_t rank;  // of the failing tests, the lowest rank is guarded first
        bool guarded = false;
        uint32_t quantity;
        Range guard;  // while guarded
    };
    struct Entry {
        uint32_t first = 0, end = 0;  // its tests
        uint64_t guardBits = kFresh;  // the bits of the quantities it is guarded on
        bool holds = false;           // at the last evaluation
    };
    static bool Passes(const Test& t, double v) {
        const bool inside = t.low <= v && v <= t.high;
        return (inside != t.outside) && v == v;  // v == v: not NaN
    }
    // Evaluates entry e afresh and guards it for Holds.
    bool Reckon(Entry& e, const Observation& o);
    // Guards test k at value v: over the values where its result stays, or only v itself.
    void Guard(Entry& e, uint32_t k, double v, bool exactly);
    void Unguard(Entry& e);
    // Makes the reads those of the guarded quantities, each over the intersection of its guards.
    void Settle();
    // Appends quantity q's read, or brings its range up to date.
    void Place(uint32_t q, bool append);
    // Begin's work where a read stopped a loop before its end: settles if it must, then notes
    // each quantity outside its range.
    [[gnu::noinline]] bool Cross();  // out of line: Begin stays small
    // Points Begin's loops at the reads; while a condition was never evaluated, every Begin says so.
    void Aim();
    // The guards changed, and with them perhaps where the reads lie: the next Begin settles.
    void Unsettle() {
        unsettled_ = true, ints_ = &kStop, intsEnd_ = nullptr;
        doubles_ = doublesEnd_ = nullptr;
    }

    // A quantity: its variable and, for panel and sound, the entry.
    struct Quantity {
        Condition::Var var;
        int index;
        bool operator==(const Quantity&) const = default;
    };
    struct Watched {
        Quantity q;
        uint32_t guards = 0;          // how many of its tests are guarded
        bool dirty = false;           // its guards changed since `range` was made
        Range range{};                // the intersection of its guards
        uint32_t read = kNone;        // its place in its kind's reads, while it has one
        std::vector<uint32_t> tests;  // over it, of the conditions not dropped
    };
    size_t QuantityOf(Quantity q);
    uint64_t BitOf(size_t quantity) const { return quantity < kOwnBits ? uint64_t{1} << quantity : kShared; }

    // A guarded integer quantity (a field, the doors, a panel or sound entry) as Begin reads it:
    // where the observation keeps it, and its range, the values v with v - low (unsigned,
    // wrapping) up to span.
    struct IntRead {
        const int32_t* at;
        uint32_t low, span;
        bool Passes() const { return static_cast<uint32_t>(*at) - low <= span; }
    };
    // A guarded quantity that is a double. A value without a number, NaN, stops Begin whatever
    // the range: the crossing is worked out afresh, with `range`'s none.
    struct DoubleRead {
        const double* at;
        Range range;
        bool Passes() const { return range.low <= *at && *at <= range.high; }
    };
    static_assert(std::is_same_v<int32_t, int>, "the panel's and sound's entries are read as the int fields are");
    static constexpr int32_t kNoArray = 0;  // what panel and sound entries read without the arrays
    // What the reads of a range no value is in point to; the integers' reads end in kStop.
    static constexpr int32_t kNoInt = 0;
    static constexpr IntRead kStop{&kNoInt, 1, 0};

    const Observation& o_;
    std::vector<Entry> entries_;
    std::vector<Test> tests_;
    std::vector<Watched> quantities_;
    // Each kind's reads (the integers' then kStop); the bits of their quantities beside them.
    std::vector<IntRead> intReads_;
    std::vector<DoubleRead> doubleReads_;
    std::vector<uint64_t> intBits_, doubleBits_;
    // Where Begin's loops start and end: ints_ is kStop, and the others empty, while the watch
    // must settle; intsEnd_ is the integers' kStop.
    const IntRead* ints_ = &kStop;
    const IntRead* intsEnd_ = nullptr;
    const DoubleRead* doubles_ = nullptr;
    const DoubleRead* doublesEnd_ = nullptr;
    std::vector<uint32_t> dirty_;  // the quantities whose guards changed since the last Settle
    bool unsettled_ = true;        // a guard changed since the last Settle
    bool relayout_ = true;         // the reads are not those of the guarded quantities
    uint64_t crossed_ = ~uint64_t{0};  // the bits of the quantities Begin saw leave their range (all before it)
    size_t unevaluated_ = 0;  // conditions not dropped that were never evaluated
    uint64_t fresh_ = 0;      // kFresh while there are such
};

}  // namespace cabsim
