// Our library with one rule changed, for `cabsim compare`: from ONE_RULE_FROM_MS of host time on,
// the permitted-speed pointer stands one step higher than the library put it. Everything else
// is forwarded to the real library untouched.
#include <dlfcn.h>

#include <cstdlib>

#include "plugin/channels.h"
#include "plugin/exports.h"

namespace {

struct Real {
    void* handle = dlopen(ONE_RULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F Get(const char* name) const {
        void* p = handle != nullptr ? dlsym(handle, name) : nullptr;
        if (p == nullptr) std::abort();  // the test build is useless without the real library
        return reinterpret_cast<F>(p);
    }
};
const Real& R() {
    static const Real real;
    return real;
}

}  // namespace

// Every export but Elapse goes straight to the real one.
#define FORWARD_None(name, result) \
    ATS_API(result) name() noexcept { return R().Get<cabsignal::exports::name>(#name)(); }
#define FORWARD_ONE(name, result, arguments) \
    ATS_API(result) name CABSIGNAL_PARAMS(arguments) noexcept { \
        return R().Get<cabsignal::exports::name>(#name) CABSIGNAL_ARGS(arguments); \
    }
#define FORWARD_Int(name, result) FORWARD_ONE(name, result, Int)
#define FORWARD_Vehicle(name, result) FORWARD_ONE(name, result, Vehicle)
#define FORWARD_Beacon(name, result) FORWARD_ONE(name, result, Beacon)
#define FORWARD_Frame(name, result)
#define FORWARD(ordinal, name, result, arguments) FORWARD_##arguments(name, result)
CABSIGNAL_EXPORTS(FORWARD)

ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* panel, int32_t* sound) noexcept {
    const HandleOutput out = R().Get<cabsignal::exports::Elapse>("Elapse")(state, panel, sound);
    if (state.time >= ONE_RULE_FROM_MS && panel != nullptr) panel[cabsignal::kPanelPermitPointer] += 1;
    return out;
}
