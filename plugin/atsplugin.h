// The plug-in frame: the host's records as the library keeps them, the panel and sound arrays
// in use, the driver's recorded handles, and the operations behind the sixteen exports.
#pragma once

#include <cstdint>

#include "plugin/channels.h"
#include "plugin/interface.h"
#include "plugin/records.h"

namespace cabsignal {

// The brake notch both the protection and the ATO command as the emergency brake, whatever the
// vehicle's own notch count.
inline constexpr int32_t kBrakeEmergency = 9;

struct Frame {
    ATS_VEHICLESPEC gTrainspecs{};
    ATS_VEHICLESTATE gState{};
    HandleOutput gHandles{};
    bool trainspecsSet = false;
    int32_t initBrake = 1;

    // The plug-in's own arrays take every write until the host hands its arrays over, and
    // again from an Initialize to the next frame.
    int32_t memPanelReserve[kChannelCount]{};
    int32_t memSoundReserve[kChannelCount]{};
    int32_t* gPanel = memPanelReserve;
    int32_t* gSound = memSoundReserve;

    // The driver's notches as last reported.
    int32_t power = 0;
    int32_t brake = 0;
};

extern Frame frame;

// Standstill is a speed of exactly 0.0: any other value, however small, counts as moving.
inline bool AtStandstill() noexcept { return frame.gState.speed == 0.0f; }

// A lamp's panel value.
inline int32_t Lit(bool on) noexcept { return on ? 1 : 0; }

// Writes through a compile-time channel need no check.
inline void SetPanel(Channel c, int32_t value) noexcept { frame.gPanel[c.index] = value; }
inline int32_t Panel(Channel c) noexcept { return frame.gPanel[c.index]; }
inline void SetSound(Channel c, int32_t value) noexcept { frame.gSound[c.index] = value; }
inline int32_t Sound(Channel c) noexcept { return frame.gSound[c.index]; }

// Computed indices (option-named channels, rain cells) go through one check; a write outside
// the array is dropped and a read outside it gives 0.
inline bool InArray(int index) noexcept { return static_cast<unsigned>(index) < static_cast<unsigned>(kChannelCount); }
inline void SetPanelAt(int index, int32_t value) noexcept {
    if (InArray(index)) frame.gPanel[index] = value;
}
inline int32_t PanelAt(int index) noexcept { return InArray(index) ? frame.gPanel[index] : 0; }
inline void SetSoundAt(int index, int32_t value) noexcept {
    if (InArray(index)) frame.gSound[index] = value;
}

// The operations behind the exports, in the host's order.
void Load() noexcept;
void Dispose() noexcept;
int32_t GetPluginVersion() noexcept;
void SetVehicleSpec(const ATS_VEHICLESPEC& vehicle) noexcept;
void Initialize(int32_t brake) noexcept;
HandleOutput Elapse(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound) noexcept;
void SetPower(int32_t notch) noexcept;
void SetBrake(int32_t notch) noexcept;
void SetReverser(int32_t position) noexcept;
void KeyDown(int32_t key) noexcept;
void KeyUp(int32_t key) noexcept;
void HornBlow(int32_t type) noexcept;
void DoorOpen() noexcept;
void DoorClose() noexcept;
void SetSignal(int32_t aspect) noexcept;
void SetBeaconData(const ATS_BEACONDATA& beacon) noexcept;

// The protection's handle recorders.
void SetPowerHandle(int32_t notch) noexcept;
void SetBrakeHandle(int32_t notch) noexcept;
void SetReverserHandle(int32_t position) noexcept;

// Puts every module back into its state at library load, as if freshly loaded.
void ResetAllModules() noexcept;

}  // namespace cabsignal
