/*
 * Receives the host's calls, keeps vehicle, state and handle data in the shared frame, and passes
 * events on to the protection, ATO and windshield code. Module start-up needs both the vehicle
 * specification and an Initialize, so whichever comes first is stored until the other arrives.
 * Elapse then runs once per frame: it settles which arrays are in use and stores the new state
 * before any module runs, and returns the handles held in frame.
 */
#include "plugin/atsplugin.h"

#include "autodrive/autodrive.h"
#include "plugin/confload.h"
#include "protection/protection.h"
#include "windshield/windshield.h"

namespace cabsignal {

Frame frame;

namespace {

void FillArray(int32_t* array, int32_t value) noexcept {
    for (int i = 0; i < kChannelCount; ++i) array[i] = value;
}

void SelectReserveArrays() noexcept {
    frame.gPanel = frame.memPanelReserve;
    frame.gSound = frame.memSoundReserve;
}

// Adopts the host's array when its address changed, giving it the reserve's entries. A null
// address selects the reserve again without copying: nothing is written where the host no
// longer vouches for memory.
void HandOver(int32_t*& inUse, int32_t* host, int32_t* reserve) noexcept {
    if (host == inUse) return;
    if (host == nullptr) {
        inUse = reserve;
        return;
    }
    inUse = host;
    for (int i = 0; i < kChannelCount; ++i) host[i] = reserve[i];
}

void InitializeModules() noexcept {
    SetDefaults();
    DestroyWindshield();
    InitWindshield();
}

}  // namespace

void Load() noexcept {
    FillArray(frame.memPanelReserve, 0);
    // Zero would ask the host to loop every sound, so the sound reserve starts at the stop code
    // instead.
    FillArray(frame.memSoundReserve, kSoundStop);
    SelectReserveArrays();
}

void Dispose() noexcept {
    DestroyWindshield();
}

int32_t GetPluginVersion() noexcept { return kPluginVersion; }

void SetVehicleSpec(const ATS_VEHICLESPEC& vehicle) noexcept {
    frame.gTrainspecs = vehicle;
    // Only the first specification triggers start-up, using the brake value from an earlier
    // Initialize or the default of 1. Later ones replace the stored record and leave the modules
    // running.
    if (!frame.trainspecsSet) {
        frame.trainspecsSet = true;
        Initialize(frame.initBrake);
    }
}

void Initialize(int32_t brake) noexcept {
    SelectReserveArrays();
    frame.initBrake = brake;
    if (frame.trainspecsSet) InitializeModules();
}

HandleOutput Elapse(const ATS_VEHICLESTATE& state, int32_t* panel, int32_t* sound) noexcept {
    HandOver(frame.gPanel, panel, frame.memPanelReserve);
    HandOver(frame.gSound, sound, frame.memSoundReserve);
    frame.gState = state;
    AnimateWindshield();
    SetTargetSpeed(frame.gState.speed);
    return frame.gHandles;
}

void SetPowerHandle(int32_t notch) noexcept { frame.power = notch; }
void SetBrakeHandle(int32_t notch) noexcept { frame.brake = notch; }
void SetReverserHandle(int32_t position) noexcept { frame.gHandles.reverser = position; }

void SetPower(int32_t notch) noexcept {
    SetPowerHandle(notch);
    PowerHandle(notch);
}

void SetBrake(int32_t notch) noexcept {
    SetBrakeHandle(notch);
    BrakeHandle(notch);
}

void SetReverser(int32_t position) noexcept {
    SetReverserHandle(position);
    ReverserHandle(position);
}

void KeyDown(int32_t key) noexcept {
    WindshieldKeyPressed(key);
    StartKeyPressed(key);
    ATOKeyDown(key);
}

void KeyUp(int32_t key) noexcept {
    StartKeyReleased(key);
    ATOKeyUp(key);
}

void HornBlow(int32_t /*type*/) noexcept {}

void DoorOpen() noexcept {
    ATODoor(true);
    CheckDoor(true);
}

void DoorClose() noexcept {
    ATODoor(false);
    CheckDoor(false);
}

void SetSignal(int32_t aspect) noexcept { SignalChange(aspect); }

// The ATO sees every beacon before the protection does.
void SetBeaconData(const ATS_BEACONDATA& beacon) noexcept {
    ATOBeacon(beacon);
    WindshieldBeacon(beacon);
    SetMaxSpeed(beacon);
}

void ResetAllModules() noexcept {
    frame = Frame{};
    // The assignment copies the temporary's gPanel and gSound, which point into the temporary's
    // own arrays. Without this call both would dangle once that statement ends.
    SelectReserveArrays();
    gOpts = OptionTable{};
    prot = Protection{};
    ato = Autodrive{};
    shield = Windshield{};
}

}  // namespace cabsignal
