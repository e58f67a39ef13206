// Conditions over what the cab and the vehicle show, such as "panel[33] == 1 and speed == 0".
// Parsed once when the scenario is read, then evaluated every frame without allocating.
#pragma once

#include <cstdint>
#include <string>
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
    bool doorsOpen = false;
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
    std::vector<Term> terms_;
    std::string text_;
    friend class ConditionWatch;
};

// Conditions evaluated again and again against an observation that changes only a little each
// time, as a run's frames do. A condition depends on nothing but the values of the quantities it
// names, so:
// - a condition that failed is tried first on the term that failed: while that term still fails,
//   so does the condition, and the others are not evaluated;
// - Begin notes which quantities changed since the last Begin, reading each once. While the
//   quantity of the term that failed keeps its value that term is not even evaluated, and a
//   condition none of whose quantities changed is as far from holding as it was (Changed).
// What changed is known from one Begin to the next only: a condition still of interest is looked
// at after every Begin, on the observation Begin saw; if it may change before the next Begin
// (a call into the library), Forget. A condition of no more interest is dropped, so that Begin
// reads only what the others name. Without Begin, Holds is simply tried on the failed term first.
class ConditionWatch {
public:
    // Watches `c`; returns its number in the watch.
    size_t Add(const Condition& c);
    // The same as condition i's Holds(o).
    bool Holds(size_t i, const Observation& o) { return !StillFails(i, o) && Evaluate(entries_[i], o); }
    // Condition i failed when it was last evaluated, and the term that failed still does: it
    // fails without further evaluation.
    bool StillFails(size_t i, const Observation& o) const {
        const Entry& e = entries_[i];
        if (e.failed == kNone) return false;
        return (changed_ & e.failedBit) == 0 || !Passes(tests_[e.failed], o);
    }
    // Notes which quantities changed since the last Begin (all, at the first).
    void Begin(const Observation& o);
    // Whether a quantity condition i names changed between the last two Begins.
    bool Changed(size_t i) const { return (changed_ & entries_[i].names) != 0; }
    // The observation may change before the next Begin: from now on every quantity counts as
    // changed, up to the Begin after the next.
    void Forget() {
        changed_ = kAll;
        forgotten_ = true;
    }
    // Condition i is of no more interest: what only it names is no longer read.
    void Drop(size_t i);

private:
    static constexpr uint32_t kNone = ~uint32_t{0};
    static constexpr uint64_t kAll = ~uint64_t{0};
    // Each quantity has a bit of its own up to 63 of them; the rest share the last bit, which
    // counts as changed at every Begin.
    static constexpr size_t kOwnBits = 63;
    static constexpr uint64_t kShared = uint64_t{1} << kOwnBits;
    // A quantity: its variable and, for panel and sound, the entry.
    struct Quantity {
        Condition::Var var;
        int index;
        bool operator==(const Quantity&) const = default;
    };
    // A term as the watch evaluates it: it passes when its value lies in [low, high], or outside
    // for !=, and never for a quantity without a value (NaN). Strict bounds are the neighbouring
    // doubles, so each comparison means what it means in the condition.
    struct Test {
        Condition::Term term;  // where its value is read
        double low, high;
        bool outside;
        bool continual;  // over a quantity that changes with nearly every frame while the train moves
        uint32_t quantity;
        uint64_t bit;    // its quantity's
    };
    struct Entry {
        uint64_t names = 0;           // the bits of every quantity it names
        uint32_t first = 0, end = 0;  // its tests
        uint32_t failed = kNone;      // a test that failed at the last evaluation
        uint64_t failedBit = 0;       // its quantity's bit
    };
    static bool Passes(const Test& t, const Observation& o) {
        const double v = Condition::Value(t.term, o);
        const bool inside = t.low <= v && v <= t.high;
        return (inside != t.outside) && v == v;  // v == v: not NaN
    }
    bool Evaluate(Entry& e, const Observation& o);
    size_t QuantityOf(Quantity q);
    uint64_t BitOf(size_t quantity) const { return quantity < kOwnBits ? uint64_t{1} << quantity : kShared; }

    std::vector<Entry> entries_;
    std::vector<Test> tests_;
    // Every quantity named, with its value at the last Begin, kept as bits: a NaN or a -0 that
    // compares differently from the last value just counts as a change.
    std::vector<Quantity> quantities_;
    std::vector<uint64_t> values_;
    std::vector<int> uses_;  // how many conditions not dropped name it
    template <typename Where>
    struct Read {
        Where where;
        uint32_t quantity;
        uint64_t bit;
    };
    // Begin reads the quantities by kind, each kind in a loop of its own.
    std::vector<Read<double Observation::*>> doubles_;
    std::vector<Read<int Observation::*>> ints_;
    std::vector<Read<int>> doors_, panel_, sound_;  // where: the entry (unused for the doors)
    uint64_t changed_ = kAll;
    bool forgotten_ = true;
};

}  // namespace cabsim
