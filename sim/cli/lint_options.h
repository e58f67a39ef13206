// The --deny / --allow options of `cabsim lint` and `cabsim SCENARIO`, taken in the order given
// so that a later option wins over an earlier one.
#pragma once

#include <string>

#include "sim/lint/lint.h"

namespace cabsim {

// Applies every --deny RULE / --allow RULE of the command line; false with `error` when one
// names no rule or group.
bool CollectLintLevels(int argc, char** argv, lint::Settings& settings, std::string& error);

}  // namespace cabsim
