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
};

}  // namespace cabsim
