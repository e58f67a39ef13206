// The cab's panel and sound channels: one table, used by every module and by docs/channels.md.
//
// A cab built for this library binds these indices to its lamps, pointers, digits and sounds,
// so they are an external interface. Each row: constant name, index, values written, meaning.
// The windshield's channels are option slots (see confload.h), not constants.
#pragma once

#include <cstddef>
#include <cstdint>

// Name and index become a constant below, and the name also feeds the order check; the last two
// columns are text that neither expansion uses. A new row needs a partner at the same position in
// CABSIGNAL_PANEL_DRAWING. An index used twice still compiles, and both names then write the same
// entry. Indices 200 to 225 already lie within the 50 default rain cells that start at 200. To
// read a values column: on panel 11 a permitted speed of 60 gives trunc(abs(140 - 60)) - 5 = 75.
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
    X(kPanelAtoLamp, 31, "0, 1", "ATO lamp: steady whenever the ATO could drive, selected or not; flashing 200/200 ms when interrupted")                       \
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
    X(kPanelSequenceLamp3, 64, "0, 1", "lamp sequence after a type-6 beacon; lit at every other time")                            \
    X(kPanelConstantOne, 65, "1", "constant, written every frame")                                       \
    X(kPanelAtoSelected, 67, "0, 1", "ATO selected")                                                     \
    X(kPanelFollowHundreds, 101, "0 to 9", "follow distance, hundreds digit; in every mode")                            \
    X(kPanelFollowTens, 102, "0 to 9", "follow distance, tens digit; in every mode")                                    \
    X(kPanelFollowUnits, 103, "0 to 9", "follow distance, units digit; in every mode")                                  \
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

// Sound indices count into gSound, a separate array from the panel's, so kSoundRelayDrop and
// kPanelPermitPointer can both be 11. Both kinds of constant are plain ints and Channel accepts
// either, so the prefix alone shows whether a name belongs with SetSound or SetPanel. The values
// column spells out the codes of kSoundPlayOnce, kSoundLoop and kSoundStop as text, which does not
// follow a change to those constants.
#define CABSIGNAL_SOUND_CHANNELS(X)                                                                 \
    X(kSoundChime, 1, "1", "protection chime")                                                       \
    X(kSoundOverspeed, 2, "0, -10000", "overspeed and intervention warning: looping / stopped")      \
    X(kSoundApproach, 3, "1, -10000", "approach beep, once per lit phase of panel 45 / stopped")     \
    X(kSoundDvs, 4, "1, 0, -10000", "vigilance chime (stage 3), alarm loop (stage 4), stopped")      \
    X(kSoundRelayPickUp, 10, "1", "power relay picks up")                                            \
    X(kSoundRelayDrop, 11, "1", "power relay drops")                                                 \
    X(kSoundBrakeClick, 12, "1", "brake application click")                                          \
    X(kSoundWiperSwitch, 13, "1", "wiper switch moved")

// The signal aspect's values, for panel 110 and its four copies. 0 is a signal at danger as much
// as "none reported": in cab signalling it holds the authority where it ends, as a starting
// signal at danger does.
#define CABSIGNAL_ASPECT_NAMES                                                                      \
    "0=danger or none reported: the authority stays where it ends;1=stop ahead: headway;"            \
    "2=follow at 40;3=follow at 50;4=follow at 60;5=aspect 5;6=proceed: the authority moves to the next section"

// How a cab draws each channel: the kind of element, the group it sits in on the panel, and the
// names of its values ("code=name;..."; empty where the value is a plain number). One row per
// row of the table above, in the same order (checked below); read by docs/channels.md and by
// cabsim's report, whose cab panel is built from these rows alone. Kinds: lamp (0/1), flash (a
// lamp the library flashes), digit (0 to 9, higher codes blank), pointer, bar (segments),
// mode, direction, aspect, stage, phase, notch, number, constant; sound (a host sound channel).
#define CABSIGNAL_PANEL_DRAWING(X)                                                                   \
    X(kPanelPermitPointer, "pointer", "speed", "") \
    X(kPanelTargetHundreds, "digit", "speed", "10=blank: no target in restricted driving, ready hold or standby;11=blank: no target to show;12=blank: test-move or rollback trip") \
    X(kPanelTargetTens, "digit", "speed", "10=blank: no target in restricted driving, ready hold or standby;11=blank: no target to show;12=blank: test-move or rollback trip") \
    X(kPanelTargetUnits, "digit", "speed", "10=blank: no target in restricted driving, ready hold or standby;11=blank: no target to show;12=blank: test-move or rollback trip") \
    X(kPanelDistanceBarHigh, "bar", "speed", "") \
    X(kPanelDistanceBarLow, "bar", "speed", "") \
    X(kPanelMode, "mode", "mode", "3=brake test;4=indicator test;5=restricted driving;6=cab signalling, or an overspeed trip on the line speed or its curve;8=follow mode;10=overspeed intervention;12=cab signalling, stop ahead or headway;15=ready hold;16=standby;17=trip: moved during the test;18=trip: rolled back") \
    X(kPanelDirection, "direction", "mode", "0=none;8=doors open at the platform;10=doors closed at the platform") \
    X(kPanelTestLamp1, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelTestLamp2, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelBrakeLamp, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelRestrictedRequest, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelTestLamp3, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelExtensionArmed, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelAtoLamp, "flash", "ato", "0=dark;1=lit") \
    X(kPanelDvsLamp, "flash", "vigilance", "0=dark;1=lit") \
    X(kPanelAtoReady, "lamp", "ato", "0=dark;1=lit") \
    X(kPanelDockingLeft, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelDockingRight, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelApproachLamp, "flash", "lamps", "0=dark;1=lit") \
    X(kPanelPressureConstant, "constant", "pressure", "") \
    X(kPanelPressureDigit5, "digit", "pressure", "") \
    X(kPanelPressureDigit4, "digit", "pressure", "") \
    X(kPanelPressureDigit3, "digit", "pressure", "") \
    X(kPanelPushButtonLatched, "lamp", "lamps", "0=dark;1=lit") \
    X(kPanelPushButtonLamp, "flash", "lamps", "0=dark;1=lit") \
    X(kPanelSequenceLamp1, "lamp", "sequence", "0=dark;1=lit") \
    X(kPanelSequenceLamp2, "lamp", "sequence", "0=dark;1=lit") \
    X(kPanelSequenceLamp3, "lamp", "sequence", "0=dark;1=lit") \
    X(kPanelConstantOne, "constant", "sequence", "") \
    X(kPanelAtoSelected, "lamp", "ato", "0=dark;1=lit") \
    X(kPanelFollowHundreds, "number", "follow", "") \
    X(kPanelFollowTens, "number", "follow", "") \
    X(kPanelFollowUnits, "number", "follow", "") \
    X(kPanelSignal, "aspect", "signal", CABSIGNAL_ASPECT_NAMES) \
    X(kPanelDvsStage, "stage", "vigilance", "0=off;1=armed;2=warning;3=chime;4=alarm") \
    X(kPanelAtoRun, "phase", "ato", "0=stopped;1=departing;2=powering;3=coasting;4=held at the authority end;9=interrupted") \
    X(kPanelSignalCopy1, "aspect", "signal", CABSIGNAL_ASPECT_NAMES) \
    X(kPanelSignalCopy2, "aspect", "signal", CABSIGNAL_ASPECT_NAMES) \
    X(kPanelSignalCopy3, "aspect", "signal", CABSIGNAL_ASPECT_NAMES) \
    X(kPanelSignalCopy4, "aspect", "signal", CABSIGNAL_ASPECT_NAMES) \
    X(kPanelPowerEcho, "notch", "echo", "") \
    X(kPanelBrakeEcho, "notch", "echo", "") \
    X(kPanelDoorsClosed, "lamp", "ato", "0=open;1=closed") \
    X(kPanelPressureEcho, "digit", "echo", "") \
    X(kPanelModeHundreds, "digit", "echo", "") \
    X(kPanelModeTens, "digit", "echo", "") \
    X(kPanelBrakeApplyEcho, "lamp", "echo", "0=no;1=ready to click")

// The rows share the same four codes because they describe what a sound entry can hold, not what
// the library writes there: kSoundChime is listed above with 1 alone, yet its entry can read 2
// once the host has started it. The codes repeat kSoundStop, kSoundLoop, kSoundPlayOnce and
// kSoundContinue by hand, so a changed constant needs its text changed in each row.
#define CABSIGNAL_SOUND_DRAWING(X)                                                                   \
    X(kSoundChime, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundOverspeed, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundApproach, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundDvs, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundRelayPickUp, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundRelayDrop, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundBrakeClick, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)") \
    X(kSoundWiperSwitch, "sound", "sounds", "-10000=stopped;0=looping;1=played once;2=continuing (trigger taken by the host)")

// The windshield's channels with the default option slots (confload): the wiper position and the
// rain-drop cells. docs/gen_channels checks these against the defaults.
#define CABSIGNAL_WINDSHIELD_DRAWING(X)                                                               \
    X(80, 1, "wiper", "windshield", "wiper position 0 to 100", "")                                   \
    X(200, 50, "drops", "windshield", "rain-drop cells, one per drop (cells the protection and ATO also write show their values)", "0=dry;1=drop")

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

// Length of the panel array and of the sound array alike, so valid indices run from 0 to 255. The
// reserves are sized by it, and HandOver writes this many entries into whatever array the host
// passes. Raising it would therefore write past the end of a host array that still has 256
// entries.
inline constexpr int kChannelCount = 256;

// Turns one table row into one constant: the kPanelMode row becomes an inline constexpr int equal
// to 21. The semicolon belongs to the macro, which is why the expansions below carry none. Key and
// beacon rows have four columns as well, so the same macro serves all four tables. The windshield
// rows start with a number instead of a name and cannot pass through it.
#define CABSIGNAL_CONSTANT(name, index, values, meaning) inline constexpr int name = index;
// All four tables expand into the same namespace, so a name must be unique across them, while a
// number may repeat: kPanelDistanceBarHigh and kKeyPushButton are both 15. The expansion has to
// come before the order check further down, which uses these constants as array values.
CABSIGNAL_PANEL_CHANNELS(CABSIGNAL_CONSTANT)
CABSIGNAL_SOUND_CHANNELS(CABSIGNAL_CONSTANT)
CABSIGNAL_KEYS(CABSIGNAL_CONSTANT)
CABSIGNAL_BEACONS(CABSIGNAL_CONSTANT)
#undef CABSIGNAL_CONSTANT

// Sound values the host understands.
inline constexpr int32_t kSoundPlayOnce = 1;
// Zero means a sound that keeps playing, not silence. Clearing a sound entry to 0 therefore starts
// a loop; to silence it, write kSoundStop.
inline constexpr int32_t kSoundLoop = 0;
// Load puts this into every entry of the sound reserve. HandOver copies the reserve into a newly
// adopted host array, so channels that no module has touched by then arrive there stopped.
inline constexpr int32_t kSoundStop = -10000;
// What a host leaves in a sound entry once it has started a sound played once (the library
// itself never writes it).
inline constexpr int32_t kSoundContinue = 2;

// A channel index fixed at compile time; an index outside the array does not compile, so
// writes through it need no run-time check.
struct Channel {
    // SetPanel, Panel, SetSound and Sound use this index without a range check and rely on the
    // constructor having proved it. The field can still be assigned afterwards, and nothing checks
    // that, so leave it as constructed.
    int index;
    // Being implicit, this lets a call such as SetPanel(kPanelMode, 5) pass the plain constant and
    // have it converted on the way. Being consteval, it forces that conversion to happen during
    // compilation, so an index known only at run time is rejected even when it is in range. Such
    // an index goes through SetPanelAt, PanelAt or SetSoundAt.
    consteval Channel(int i) : index(i) {
        // The throw never runs in the finished program. Reaching it during constant evaluation
        // makes the call invalid, which stops the build: 0 and 255 pass, while -1 and 256 end
        // here. That is also why the noexcept writers can take a Channel.
        if (i < 0 || i >= kChannelCount) throw "channel index outside the host array";
    }
};


// The drawing rows follow the channel rows one for one.
namespace channel_table_check {
// Keeps the first column of a row and drops the rest, however many there are, so it fits channel
// rows and drawing rows alike. The comma after the name separates the array elements, and the one
// left after the last row is allowed in an initializer list.
#define CABSIGNAL_NAME_INDEX(name, ...) name,
// Holds the index values in table order, beginning 11, 12, 13. The length is left to the compiler,
// so it equals the number of rows and grows with the table.
inline constexpr int kPanelOrder[] = {CABSIGNAL_PANEL_CHANNELS(CABSIGNAL_NAME_INDEX)};
// A drawing row that names a constant no table defines already fails to compile here, before the
// comparison below is reached.
inline constexpr int kPanelDrawn[] = {CABSIGNAL_PANEL_DRAWING(CABSIGNAL_NAME_INDEX)};
// With the present rows this is 1, 2, 3, 4, 10, 11, 12, 13. The gap after 4 does no harm, since
// the check compares positions in the list and does not expect consecutive indices.
inline constexpr int kSoundOrder[] = {CABSIGNAL_SOUND_CHANNELS(CABSIGNAL_NAME_INDEX)};
// Taken from the drawing table, so a sound added only to the channel table leaves this list one
// element shorter than kSoundOrder.
inline constexpr int kSoundDrawn[] = {CABSIGNAL_SOUND_DRAWING(CABSIGNAL_NAME_INDEX)};
#undef CABSIGNAL_NAME_INDEX
// Taking the arrays by reference preserves their lengths, which the compiler deduces as N and M;
// as pointers they would lose them. The lengths may differ, so that a missing row gives a false
// result and the message of the assertion instead of a failed template match.
template <size_t N, size_t M>
consteval bool Same(const int (&a)[N], const int (&b)[M]) {
    // This has to come before the loop, which runs to N and indexes both arrays. With nine channel
    // rows and eight drawing rows it would otherwise read past the end of b; with eight and nine,
    // the surplus drawing row would go unnoticed.
    if (N != M) return false;
    // Swapping the drawing rows of kPanelTestLamp1 and kPanelTestLamp2 puts 24 where 23 is
    // expected, and the comparison fails at that position.
    for (size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    // Equal here means equal numbers. Two names that share an index could trade places without
    // being noticed, and the kind, group and value names of a drawing row are not compared at all.
    return true;
}
// Runs in each source file that includes this header, so a mismatch stops the build wherever the
// channels are used. After adding, removing or moving a panel row, make the same change at the
// same position in the drawing table.
static_assert(Same(kPanelOrder, kPanelDrawn), "CABSIGNAL_PANEL_DRAWING must have one row per panel channel, in order");
// The sound tables are checked separately from the panel tables, so the message tells which pair
// has drifted apart. The key, beacon and windshield tables take no part in either check.
static_assert(Same(kSoundOrder, kSoundDrawn), "CABSIGNAL_SOUND_DRAWING must have one row per sound channel, in order");
}  // namespace channel_table_check

}  // namespace cabsignal
