// Coverage-guided fuzzing of the core: each input is the byte source of an arbitrary generated
// host session, run from the load-time state with the host's checks and the core's
// invariants observed after every call.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/atsplugin.h"
#include "sim/session/core_checks.h"
#include "sim/session/core_target.h"

namespace {
// Bounds one input's cost: a drive step runs up to 256 frames.
constexpr int64_t kMaxCallsPerInput = 20000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cabsignal::ResetAllModules();
    cabsim::CoreTarget core;
    cabsim::BufferSource bytes(data, size);
    cabsim::SessionPlan plan;
    plan.calls = kMaxCallsPerInput;
    plan.values = cabsim::Values::Arbitrary;
    cabsim::Session session(core, plan, bytes);
    cabsim::InProcessChecks checks;
    session.Run(checks.Observers());
    if (const std::string fault = checks.Fault(); !fault.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
