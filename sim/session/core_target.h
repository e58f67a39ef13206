// The core linked into the program as a session's target, so that a program that has the core
// built in (the fuzzer, the tests) drives it with the same generated sessions a loaded library
// gets, without loading anything.
#pragma once

#include "plugin/atsplugin.h"
#include "sim/session/session.h"

namespace cabsim {

class CoreTarget final : public CallTarget {
public:
#define CABSIM_CORE_FORWARD(ordinal, name, result, arguments) \
    result name CABSIGNAL_PARAMS(arguments) override { return cabsignal::name CABSIGNAL_ARGS(arguments); }
    CABSIGNAL_EXPORTS(CABSIM_CORE_FORWARD)
#undef CABSIM_CORE_FORWARD
};

}  // namespace cabsim
