// The channels a cab is told about, from the channel table in plugin/channels.h: their slots in a
// run's change log (0..255 panel, 256..511 sound, then what the cab shows of the train), names,
// CSV columns, kinds and value names, for the trace, the summary and the pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/channels.h"

namespace cabsim {

inline constexpr int kChannelSlots = 2 * cabsignal::kChannelCount;
inline constexpr int kSoundBase = cabsignal::kChannelCount;
// Besides the channels, what the cab shows of the train and its handles, logged the same way
// (slots kVehicleBase + VehicleSlot).
inline constexpr int kVehicleBase = kChannelSlots;
enum VehicleSlot : int { kBrake, kPower, kDriverBrake, kDriverPower, kReverser, kDoorsOpen, kPressure, kVehicleSlots };
inline constexpr const char* kVehicleNames[kVehicleSlots] = {"brake", "power", "driver_brake", "driver_power",
                                                             "reverser", "doors_open", "pressure"};

// What a cab is told about a channel: from the channel table in plugin/channels.h.
struct ChannelInfo {
    int channel = 0;      // 0..511 as above
    std::string column;   // CSV column: p21_mode, s2_overspeed, p7
    const char* constant = "";  // kPanelMode, or "" for the windshield's option channels
    const char* meaning = "";
    const char* values = "";
    const char* kind = "number";
    const char* group = "other";
    const char* names = "";  // "code=name;..."
};

// The library's channels, in table order: panel, windshield, sound. Every other channel of the
// 512 is also given a column name (p7, s100) by ChannelColumn.
const std::vector<ChannelInfo>& ChannelTable();
std::string ChannelColumn(int channel);
// What the channel table names `value` of `channel` ("interrupted" for 9 of panel 201); "" if unnamed.
std::string ValueName(int channel, int32_t value);
// "panel:21" or "sound:2".
std::string ChannelLabel(int channel);
// For a message: "panel 11 (permitted-speed pointer)"; a channel the table does not name is "panel 7".
std::string ChannelName(bool panel, int index);

}  // namespace cabsim
