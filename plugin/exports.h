// The sixteen entry points as the host sees them.
#pragma once

#include <cstdint>

#include "plugin/records.h"

#if defined(_WIN32)
#define ATS_CALL __stdcall
#else
#define ATS_CALL
#endif

#if defined(CABSIGNAL_BUILDING_LIBRARY) && !defined(_WIN32)
#define ATS_API(type) extern "C" __attribute__((visibility("default"))) type ATS_CALL
#else
#define ATS_API(type) extern "C" type ATS_CALL  // Windows exports come from the .def file
#endif

ATS_API(void) Load() noexcept;
ATS_API(void) Dispose() noexcept;
ATS_API(int32_t) GetPluginVersion() noexcept;
ATS_API(void) SetVehicleSpec(ATS_VEHICLESPEC vehicle) noexcept;
ATS_API(void) Initialize(int32_t brake) noexcept;
ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* panel, int32_t* sound) noexcept;
ATS_API(void) SetPower(int32_t notch) noexcept;
ATS_API(void) SetBrake(int32_t notch) noexcept;
ATS_API(void) SetReverser(int32_t position) noexcept;
ATS_API(void) KeyDown(int32_t key) noexcept;
ATS_API(void) KeyUp(int32_t key) noexcept;
ATS_API(void) HornBlow(int32_t type) noexcept;
ATS_API(void) DoorOpen() noexcept;
ATS_API(void) DoorClose() noexcept;
ATS_API(void) SetSignal(int32_t aspect) noexcept;
ATS_API(void) SetBeaconData(ATS_BEACONDATA beacon) noexcept;
