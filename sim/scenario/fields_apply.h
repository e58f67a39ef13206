// The scenario reader's side of field settings (fields.h): applied to the parsed file.
#pragma once

#include <toml++/toml.h>

#include "sim/scenario/fields.h"

namespace cabsim {

// Applies the settings in order; false with `error` when a field names nothing in the file (the
// message says what is there) or cannot take the change.
bool ApplyFieldSettings(toml::table& root, const std::vector<FieldSetting>& settings, std::string& error);

}  // namespace cabsim
