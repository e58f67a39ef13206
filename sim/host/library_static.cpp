// The third side of the loader face: the library linked into the program itself, as on
// WebAssembly where nothing is loaded at run time. Open always succeeds (the path only names
// the library in messages) and Find gives the addresses of the linked exports, by the same
// sixteen names a dynamic loader would look up.
#include <cstring>

#include "plugin/exports.h"
#include "sim/host/library.h"

namespace cabsim {

namespace {

struct Export {
    const char* name;
    void* address;
};

template <typename F>
void* Address(F* fn) {
    return reinterpret_cast<void*>(fn);
}

const Export kExports[] = {
    {"Load", Address(&::Load)},
    {"Dispose", Address(&::Dispose)},
    {"GetPluginVersion", Address(&::GetPluginVersion)},
    {"SetVehicleSpec", Address(&::SetVehicleSpec)},
    {"Initialize", Address(&::Initialize)},
    {"Elapse", Address(&::Elapse)},
    {"SetPower", Address(&::SetPower)},
    {"SetBrake", Address(&::SetBrake)},
    {"SetReverser", Address(&::SetReverser)},
    {"KeyDown", Address(&::KeyDown)},
    {"KeyUp", Address(&::KeyUp)},
    {"HornBlow", Address(&::HornBlow)},
    {"DoorOpen", Address(&::DoorOpen)},
    {"DoorClose", Address(&::DoorClose)},
    {"SetSignal", Address(&::SetSignal)},
    {"SetBeaconData", Address(&::SetBeaconData)},
};

// Any non-null handle: the linked library is always there.
int linked = 0;

}  // namespace

Library::~Library() = default;

bool Library::Open(const std::string&, std::string&) {
    handle_ = &linked;
    return true;
}

void* Library::Find(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    for (const Export& e : kExports)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

}  // namespace cabsim
