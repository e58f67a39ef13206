// The cab's panel and sound channels: one table, used by every module and by docs/channels.md.
//
// A cab built for this library binds these indices to its lamps, pointers, digits and sounds,
// so they are an external interface. Each row: constant name, index, values written, meaning.
// The windshield's channels are option slots (see confload.h), not constants.
#pragma once

#include <cstdint>

#define CABSIGNAL_PANEL_CHANNELS(X)                                                                 \
    X(kPanelPermitPointer, 11, "0, 140, or trunc(abs(140 - permitted speed)) - 5", "permitted-speed pointer") \
    X(kPanelTargetHundreds, 12, "0 to 9, or 10, 11, 12 (blank codes)", "target speed, hundreds digit")   \
    X(kPanelTargetTens, 13, "0 to 9, or 10, 11, 12 (blank codes)", "target speed, tens digit")           \
    X(kPanelTargetUnits, 14, "0 to 9, or 10, 11, 12 (blank codes)", "target speed, units digit")         \
    X(kPanelDistanceBarHigh, 15, "0 to 16", "target-distance bar, segments 17 to 32")                    \
    X(kPanelDistanceBarLow, 16, "0 to 16", "target-distance bar, segments 1 to 16")                      \
    X(kPanelMode, 21, "3, 4, 5, 6, 8, 10, 12, 15, 16, 17, 18", "mode indication")                        \
    X(kPanelDirection, 22, "0, 8, 10, or direction 1 to 9", "door indication or route direction")       \
    X(kPanelTestLamp1, 23, "0, 1", "lit only during the indicator test")                                 \
    X(kPanelTestLamp2, 24, "0, 1", "lit only during the indicator test")                                 \
    X(kPanelBrakeLamp, 25, "0, 1", "brake-intervention lamp")                                            \
    X(kPanelRestrictedRequest, 26, "0, 1", "restricted-request lamp")                                    \
    X(kPanelTestLamp3, 27, "0, 1", "lit only during the indicator test")                                 \
    X(kPanelExtensionArmed, 28, "0, 1", "authority-extension-armed lamp")                                \
    X(kPanelAtoLamp, 31, "0, 1", "ATO lamp: dark, steady, or flashing 200/200 ms")                       \
    X(kPanelDvsLamp, 32, "0, 1", "vigilance (DVS) lamp")                                                 \
    X(kPanelAtoReady, 33, "0, 1", "ATO start-ready lamp")                                                \
    X(kPanelDockingLeft, 41, "0, 1", "docking lamp")                                                     \
    X(kPanelDockingRight, 42, "0, 1", "docking lamp")                                                    \
    X(kPanelApproachLamp, 45, "0, 1", "approach lamp, flashing 500/500 ms")                              \
    X(kPanelPressureConstant, 51, "10", "constant, written every frame")                                 \
    X(kPanelPressureDigit5, 52, "0 to 9", "brake-cylinder pressure, digit 5")                            \
    X(kPanelPressureDigit4, 53, "0 to 9", "brake-cylinder pressure, digit 4")                            \
    X(kPanelPressureDigit3, 54, "0 to 9", "brake-cylinder pressure, digit 3")                            \
    X(kPanelPushButtonLatched, 55, "0, 1", "emergency-brake push-button latched")                        \
    X(kPanelPushButtonLamp, 56, "0, 1", "emergency-brake push-button lamp, lit 400 ms / dark 133 ms")    \
    X(kPanelSequenceLamp1, 61, "0, 1", "lamp sequence after a type-6 beacon")                            \
    X(kPanelSequenceLamp2, 62, "0, 1", "lamp sequence after a type-6 beacon")                            \
    X(kPanelSequenceLamp3, 64, "0, 1", "lamp sequence after a type-6 beacon")                            \
    X(kPanelConstantOne, 65, "1", "constant, written every frame")                                       \
    X(kPanelAtoSelected, 67, "0, 1", "ATO selected")                                                     \
    X(kPanelFollowHundreds, 101, "0 to 9", "follow distance, hundreds digit")                            \
    X(kPanelFollowTens, 102, "0 to 9", "follow distance, tens digit")                                    \
    X(kPanelFollowUnits, 103, "0 to 9", "follow distance, units digit")                                  \
    X(kPanelSignal, 110, "aspect", "signal aspect")                                                      \
    X(kPanelDvsStage, 200, "0 to 4", "vigilance (DVS) stage")                                            \
    X(kPanelAtoRun, 201, "0, 1, 2, 3, 4, 9", "ATO run phase")                                            \
    X(kPanelSignalCopy1, 202, "aspect", "signal aspect, copy")                                           \
    X(kPanelSignalCopy2, 203, "aspect", "signal aspect, copy")                                           \
    X(kPanelSignalCopy3, 204, "aspect", "signal aspect, copy")                                           \
    X(kPanelSignalCopy4, 205, "aspect", "signal aspect, copy")                                           \
    X(kPanelPowerEcho, 210, "power notch", "power command before the ATO runs in the frame")             \
    X(kPanelBrakeEcho, 211, "brake notch", "brake command before the ATO runs in the frame")             \
    X(kPanelDoorsClosed, 212, "0, 1", "doors closed")                                                    \
    X(kPanelPressureEcho, 222, "0 to 9", "brake-cylinder pressure, digit 3 (same as panel 54)")          \
    X(kPanelModeHundreds, 223, "0 to 9", "mode code, hundreds digit")                                    \
    X(kPanelModeTens, 224, "0 to 9", "mode code, tens digit")                                            \
    X(kPanelBrakeApplyEcho, 225, "0, 1", "brake-click readiness before this frame's click step")

#define CABSIGNAL_SOUND_CHANNELS(X)                                                                 \
    X(kSoundChime, 1, "1", "protection chime")                                                       \
    X(kSoundOverspeed, 2, "0, -10000", "overspeed and intervention warning: looping / stopped")      \
    X(kSoundApproach, 3, "1, -10000", "approach beep, once per lit phase of panel 45 / stopped")     \
    X(kSoundDvs, 4, "1, 0, -10000", "vigilance chime (stage 3), alarm loop (stage 4), stopped")      \
    X(kSoundRelayPickUp, 10, "1", "power relay picks up")                                            \
    X(kSoundRelayDrop, 11, "1", "power relay drops")                                                 \
    X(kSoundBrakeClick, 12, "1", "brake application click")                                          \
    X(kSoundWiperSwitch, 13, "1", "wiper switch moved")

// Host key codes that the library acts on.
#define CABSIGNAL_KEYS(X)                                                                           \
    X(kKeyAtoStart, 0, "", "release: start the ATO")                                                 \
    X(kKeyRelease, 3, "", "press: release a brake intervention at standstill; wiper up (default)")   \
    X(kKeyRestricted, 4, "", "press: wiper down (default); release at standstill: restricted request") \
    X(kKeyTestA, 5, "", "held at standstill: self-test (with key 6), cancels the ready sequence")   \
    X(kKeyTestB, 6, "", "held at standstill: self-test (with key 5); alone 5 s: ready sequence")    \
    X(kKeyAtoSelect, 7, "", "press at standstill: select or deselect the ATO")                       \
    X(kKeyDvsAck, 8, "", "press: acknowledge the vigilance cycle")                                   \
    X(kKeyPushButton, 15, "", "press: latch or unlatch the emergency-brake push-button")

// Beacon types that the library acts on.
#define CABSIGNAL_BEACONS(X)                                                                        \
    X(kBeaconAuthority, 1, "distance, data", "end of movement authority, direction digit, cab-signal entry; ATO leaves station mode") \
    X(kBeaconSection, 2, "distance, data", "data 0 or above 20: authority end; 1: next section; 2: extension armed; above 20: next stop") \
    X(kBeaconApproach, 5, "data", "0: approach indication; 1, 2: docking lamp")                     \
    X(kBeaconLampSequence, 6, "", "starts the lamp sequence")                                        \
    X(kBeaconLineSpeed, 11, "data", "line speed (up to 999), or speed * 1000000 + position")         \
    X(kBeaconFollow, 12, "signal, distance, data", "follow curve: stop point data, entry by signal 2, 3, 4; 0: headway") \
    X(kBeaconRain, 21, "data", "rain intensity 0 to 100")

namespace cabsignal {

inline constexpr int kChannelCount = 256;

#define CABSIGNAL_CONSTANT(name, index, values, meaning) inline constexpr int name = index;
CABSIGNAL_PANEL_CHANNELS(CABSIGNAL_CONSTANT)
CABSIGNAL_SOUND_CHANNELS(CABSIGNAL_CONSTANT)
CABSIGNAL_KEYS(CABSIGNAL_CONSTANT)
CABSIGNAL_BEACONS(CABSIGNAL_CONSTANT)
#undef CABSIGNAL_CONSTANT

// Sound values the host understands.
inline constexpr int32_t kSoundPlayOnce = 1;
inline constexpr int32_t kSoundLoop = 0;
inline constexpr int32_t kSoundStop = -10000;

// A channel index fixed at compile time; an index outside the array does not compile, so
// writes through it need no run-time check.
struct Channel {
    int index;
    consteval Channel(int i) : index(i) {
        if (i < 0 || i >= kChannelCount) throw "channel index outside the host array";
    }
};

}  // namespace cabsignal
