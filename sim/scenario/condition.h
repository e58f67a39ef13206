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
    std::vector<Term> terms_;
    std::string text_;
    friend class ConditionWatch;
};

// Conditions evaluated pass after pass against an observation that changes only a little between
// passes, as a run's frames do. A condition depends on nothing but the values of the quantities it
// names, so while the quantity of a term that failed keeps its value the condition still fails, and
// a condition none of whose quantities changed is as far from holding as it was: the watch
// evaluates a condition only when one of those changed. Each quantity is compared once per pass.
// Every condition still of interest is asked in every pass (or Forget is called): what changed is
// known from one pass to the next only. One that is of no more interest is dropped, so that a pass
// costs what the conditions still asked name.
class ConditionWatch {
public:
    // Watches `c`; returns its number in the watch.
    size_t Add(const Condition& c);
    // A new pass over `o`: notes which quantities changed since the last pass (all, in the first).
    void Begin(const Observation& o);
    // The same as condition i's Holds(o), `o` being the observation given to Begin.
    bool Holds(size_t i, const Observation& o) {
        const Entry& e = entries_[i];
        if ((changed_ & e.names) == 0) return e.holds;
        if (e.watched != 0 && (changed_ & e.watched) == 0) return false;
        return Evaluate(entries_[i], o);
    }
    // Whether a quantity condition i names changed since the last pass.
    bool Changed(size_t i) const { return (changed_ & entries_[i].names) != 0; }
    // Condition i is of no more interest: what only it names is no longer read.
    void Drop(size_t i);
    // The observation may have changed since Begin (a call into the library, the driver acted):
    // until the next Begin every condition is evaluated in full on the observation as it now is,
    // and that Begin counts every quantity as changed, since what a condition was last evaluated
    // on is no longer known.
    void Forget() {
        changed_ = kAll;
        forgotten_ = true;
    }

private:
    static constexpr uint64_t kAll = ~uint64_t{0};
    // Each quantity has a bit of its own up to 63 of them; the rest share the last bit, which
    // counts as changed in every pass.
    static constexpr size_t kOwnBits = 63;
    static constexpr uint64_t kShared = uint64_t{1} << kOwnBits;
    // A quantity: its variable and, for panel and sound, the entry.
    struct Quantity {
        Condition::Var var;
        int index;
        bool operator==(const Quantity&) const = default;
    };
    // A term as the watch evaluates it: on the value its quantity had at Begin, by which of
    // below, equal and above it accepts (none of them for a quantity without a value).
    static constexpr unsigned kBelow = 1, kEqual = 2, kAbove = 4;
    struct Test {
        uint32_t quantity;
        uint8_t accept;
        bool continual;  // over a quantity that changes with nearly every frame while the train moves
        double value;
    };
    struct Entry {
        uint64_t names = 0;    // the bits of every quantity it names
        uint64_t watched = 0;  // the bit of a term that failed at the last evaluation, 0 none
        uint32_t first = 0, end = 0;  // its tests
        bool holds = false;    // at the last evaluation
    };
    size_t QuantityOf(Quantity q);
    uint64_t BitOf(size_t quantity) const { return quantity < kOwnBits ? uint64_t{1} << quantity : kShared; }
    bool Evaluate(Entry& e, const Observation& o);

    std::vector<Entry> entries_;
    std::vector<Test> tests_;
    // Every quantity named, with the value it had at the last Begin; Begin reads them by kind.
    // A quantity's value is kept as its bits: a NaN or a -0 that compares differently from the
    // last value just counts as a change.
    std::vector<Quantity> quantities_;
    std::vector<double> values_;
    std::vector<int> uses_;  // how many conditions not dropped name it
    template <typename Where>
    struct Read {
        Where where;
        uint32_t quantity;
    };
    std::vector<Read<double Observation::*>> doubles_;
    std::vector<Read<int Observation::*>> ints_;
    std::vector<Read<int>> doors_, panel_, sound_;  // where: the entry (unused for the doors)
    uint64_t changed_ = kAll;
    bool forgotten_ = true;
};

}  // namespace cabsim
