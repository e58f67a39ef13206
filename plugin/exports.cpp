// The host's face of the library: each export forwards to the frame, nothing more.
#define CABSIGNAL_BUILDING_LIBRARY 1
#include "plugin/exports.h"

#include "plugin/atsplugin.h"

namespace cs = cabsignal;

ATS_API(void) Load() noexcept { cs::Load(); }
ATS_API(void) Dispose() noexcept { cs::Dispose(); }
ATS_API(int32_t) GetPluginVersion() noexcept { return cs::GetPluginVersion(); }
ATS_API(void) SetVehicleSpec(ATS_VEHICLESPEC vehicle) noexcept { cs::SetVehicleSpec(vehicle); }
ATS_API(void) Initialize(int32_t brake) noexcept { cs::Initialize(brake); }
ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* panel, int32_t* sound) noexcept {
    return cs::Elapse(state, panel, sound);
}
ATS_API(void) SetPower(int32_t notch) noexcept { cs::SetPower(notch); }
ATS_API(void) SetBrake(int32_t notch) noexcept { cs::SetBrake(notch); }
ATS_API(void) SetReverser(int32_t position) noexcept { cs::SetReverser(position); }
ATS_API(void) KeyDown(int32_t key) noexcept { cs::KeyDown(key); }
ATS_API(void) KeyUp(int32_t key) noexcept { cs::KeyUp(key); }
ATS_API(void) HornBlow(int32_t type) noexcept { cs::HornBlow(type); }
ATS_API(void) DoorOpen() noexcept { cs::DoorOpen(); }
ATS_API(void) DoorClose() noexcept { cs::DoorClose(); }
ATS_API(void) SetSignal(int32_t aspect) noexcept { cs::SetSignal(aspect); }
ATS_API(void) SetBeaconData(ATS_BEACONDATA beacon) noexcept { cs::SetBeaconData(beacon); }
