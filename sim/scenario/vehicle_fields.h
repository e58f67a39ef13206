// The fields of a scenario's [vehicle] table, named once: the reader accepts these and no others,
// and `cabsim sweep --help` lists the numbers among them that a sweep varies (and --set sets).
#pragma once

namespace cabsim {

struct VehicleField {
    enum Shape {
        Count,   // a whole number that the tables' sizes follow: not varied
        Number,  // one number: FIELD=VALUE
        List,    // numbers, scaled together: FIELD*=FACTOR
        Table,   // values given at positions or speeds, scaled together (those stay): FIELD*=FACTOR
    };
    const char* name;  // as in the file
    Shape shape;
    const char* what;  // for the help: the unit first
};

inline constexpr VehicleField kVehicleFields[] = {
    {"brake_notches", VehicleField::Count, "service brake notches"},
    {"power_notches", VehicleField::Count, "power notches"},
    {"traction", VehicleField::Table, "m/s^2 of each power notch at each of traction.speeds"},
    {"brake_decel", VehicleField::List, "m/s^2 of each service brake notch"},
    {"emergency_decel", VehicleField::Number, "m/s^2 of the emergency brake"},
    {"brake_pressure", VehicleField::List, "brake-cylinder pressure of each service notch"},
    {"emergency_pressure", VehicleField::Number, "brake-cylinder pressure of the emergency brake"},
    {"pressure_rise", VehicleField::Number, "per s: how fast the cylinders fill"},
    {"pressure_fall", VehicleField::Number, "per s: how fast they empty"},
    {"resistance", VehicleField::List, "m/s^2: a, b, c of the running resistance a + b*v + c*v^2"},
    {"gradient", VehicleField::Table, "per mille from each position"},
    {"brake_delay", VehicleField::Number, "s from a brake notch change to the cylinders following it"},
    {"adhesion", VehicleField::Number, "m/s^2: the most the rail takes through the wheels"},
    {"load", VehicleField::Number, "the train's mass over the mass its tables were measured at"},
};

}  // namespace cabsim
