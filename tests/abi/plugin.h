// Loads the built library with dlopen and reaches it only through its sixteen exports, as a
// host does. Each instance loads a fresh copy and unloads it again.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/records.h"

namespace cabsignal::abi {

class Plugin {
public:
    explicit Plugin(const char* path = CABSIGNAL_LIBRARY_PATH) : path_(path) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        Bind(Load, "Load");
        Bind(Dispose, "Dispose");
        Bind(GetPluginVersion, "GetPluginVersion");
        Bind(SetVehicleSpec, "SetVehicleSpec");
        Bind(Initialize, "Initialize");
        Bind(Elapse, "Elapse");
        Bind(SetPower, "SetPower");
        Bind(SetBrake, "SetBrake");
        Bind(SetReverser, "SetReverser");
        Bind(KeyDown, "KeyDown");
        Bind(KeyUp, "KeyUp");
        Bind(HornBlow, "HornBlow");
        Bind(DoorOpen, "DoorOpen");
        Bind(DoorClose, "DoorClose");
        Bind(SetSignal, "SetSignal");
        Bind(SetBeaconData, "SetBeaconData");
    }
    ~Plugin() {
        dlclose(handle_);
        // A later instance must start from the load-time state, so the copy must really go.
        void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr) {
            dlclose(still);
            ADD_FAILURE() << "library stayed loaded after dlclose";
        }
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void (*Load)() = nullptr;
    void (*Dispose)() = nullptr;
    int32_t (*GetPluginVersion)() = nullptr;
    void (*SetVehicleSpec)(ATS_VEHICLESPEC) = nullptr;
    void (*Initialize)(int32_t) = nullptr;
    HandleOutput (*Elapse)(ATS_VEHICLESTATE, int32_t*, int32_t*) = nullptr;
    void (*SetPower)(int32_t) = nullptr;
    void (*SetBrake)(int32_t) = nullptr;
    void (*SetReverser)(int32_t) = nullptr;
    void (*KeyDown)(int32_t) = nullptr;
    void (*KeyUp)(int32_t) = nullptr;
    void (*HornBlow)(int32_t) = nullptr;
    void (*DoorOpen)() = nullptr;
    void (*DoorClose)() = nullptr;
    void (*SetSignal)(int32_t) = nullptr;
    void (*SetBeaconData)(ATS_BEACONDATA) = nullptr;

private:
    template <typename F>
    void Bind(F& fn, const char* name) {
        fn = reinterpret_cast<F>(dlsym(handle_, name));
        if (fn == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    }
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace cabsignal::abi
