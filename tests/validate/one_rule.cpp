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

#define FORWARD0(ret, name) \
    ATS_API(ret) name() noexcept { return R().Get<ret (*)()>(#name)(); }
#define FORWARD1(ret, name, type) \
    ATS_API(ret) name(type a) noexcept { return R().Get<ret (*)(type)>(#name)(a); }

FORWARD0(void, Load)
FORWARD0(void, Dispose)
FORWARD0(int32_t, GetPluginVersion)
FORWARD1(void, SetVehicleSpec, ATS_VEHICLESPEC)
FORWARD1(void, Initialize, int32_t)
FORWARD1(void, SetPower, int32_t)
FORWARD1(void, SetBrake, int32_t)
FORWARD1(void, SetReverser, int32_t)
FORWARD1(void, KeyDown, int32_t)
FORWARD1(void, KeyUp, int32_t)
FORWARD1(void, HornBlow, int32_t)
FORWARD0(void, DoorOpen)
FORWARD0(void, DoorClose)
FORWARD1(void, SetSignal, int32_t)
FORWARD1(void, SetBeaconData, ATS_BEACONDATA)

ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* panel, int32_t* sound) noexcept {
    using ElapseFn = HandleOutput (*)(ATS_VEHICLESTATE, int32_t*, int32_t*);
    const HandleOutput out = R().Get<ElapseFn>("Elapse")(state, panel, sound);
    if (state.time >= ONE_RULE_FROM_MS && panel != nullptr) panel[cabsignal::kPanelPermitPointer] += 1;
    return out;
}
