// A scenario's numbers changed from outside the file: `run.start_position=120` sets one,
// `vehicle.brake_decel*=0.9` scales every number of an array or table. `cabsim SCENARIO --set` and
// each variant of a sweep go through these, before the scenario is checked, so a changed value is
// held to the same ranges and rules as one written in the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cabsim {

struct FieldSetting {
    std::string field;  // run.start_position, route.station[2].dwell, vehicle.brake_decel
    bool scale = false;  // *=: every number under the field is multiplied by `value`
    double value = 0.0;
    std::string text;    // as given, and as a command line gives it again: "vehicle.brake_decel*=0.9"
};

// Reads FIELD=NUMBER or FIELD*=NUMBER; false with a message that says what is wrong.
bool ParseFieldSetting(std::string_view text, FieldSetting& out, std::string& error);
// The text of a setting whose value was computed: the number in at most 10 significant digits, so
// that the text is the value (a run of the printed command sees exactly what the sweep ran).
FieldSetting MakeFieldSetting(const std::string& field, bool scale, double value);

}  // namespace cabsim
