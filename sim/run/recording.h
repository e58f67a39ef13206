// Every panel and sound entry as the host holds it after every frame, kept as changes.
//
// A run writes one change (frame, channel, new value) whenever an entry differs from what the
// host held before, so the log grows with what the cab does, not with the length of the run.
// Sound entries written by the event handlers between two frames are taken before the next
// frame runs, so a value that the frame then replaces is still in the log (at that frame).
// The host takes a once-trigger (1) when it starts the sound and leaves kSoundContinue in the
// entry; the library never writes a trigger back, so without that every trigger after the
// first would be invisible. Channels are numbered 0..255 for the panel, 256..511 for sounds.
#pragma once

#include <cstdint>
#include <cstdio>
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

struct ChannelChange {
    int64_t frame;
    int32_t channel;  // 0..255 panel, 256..511 sound, then the vehicle slots
    int32_t value;
    bool operator==(const ChannelChange&) const = default;
};

// Where the train was at a frame that changed something.
struct FramePlace {
    int64_t frame;
    double time, position;  // s since the start, m
};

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

// Parses "all" or a list such as "panel:21,panel:200-205,sound:1-4" into channel numbers (sorted,
// each once). False with a message naming the faulty item.
bool ParseChannelList(const std::string& text, std::vector<int>& out, std::string& error);

// Writes the change log of the channels as CSV: time, position, channel, name, old, new.
bool WriteChangesCsv(std::FILE* f, const std::vector<ChannelChange>& changes, const std::vector<FramePlace>& places);

// The chosen channels as CSV columns of the per-frame trace. Each value's text is kept until the
// value changes, so a frame costs a copy per column, not a conversion.
class ChannelColumns {
public:
    explicit ChannelColumns(std::vector<int> channels);
    bool Empty() const { return channels_.empty(); }
    // ",p21_mode,s2_overspeed,..."
    std::string Header() const;
    // The longest text Append can write.
    size_t MaxLength() const { return channels_.size() * 12; }
    // Writes ",v,v,..." for the current arrays into `out`; returns the length.
    size_t Append(const int32_t* panel, const int32_t* sound, char* out);

private:
    struct Cell {
        int32_t value;
        uint8_t length;
        char text[11];
    };
    std::vector<int> channels_;
    std::vector<Cell> cells_;
};

class ChannelRecorder {
public:
    // The values the host's arrays hold before the library ever wrote: panel 0, sound stopped.
    ChannelRecorder();
    // Takes what the event handlers wrote since the last frame, as changes at `frame` (not for the
    // first frame: before it the library writes into its own arrays, which that frame copies over).
    void BeforeFrame(int64_t frame, const int32_t* panel, const int32_t* sound) { Take(frame, panel, sound); }
    // Takes what the host holds after `frame`, and the train's quantities of that frame.
    void AfterFrame(int64_t frame, double time, double position, const int32_t* panel, const int32_t* sound,
                    const int32_t* vehicle);
    // After a frame, before the event handlers: the host starts every sound triggered once and
    // leaves kSoundContinue in its entry; logged at the next frame, with the handlers' writes.
    void TakeTriggers(int64_t nextFrame, int32_t* sound);

    // Every change, in the order taken; and for every frame that changed something, where it was.
    std::vector<ChannelChange>& Changes() { return changes_; }
    std::vector<FramePlace>& Places() { return places_; }
    const std::vector<ChannelChange>& Changes() const { return changes_; }
    const std::vector<FramePlace>& Places() const { return places_; }
    const int32_t* Current() const { return held_; }

private:
    void Take(int64_t frame, const int32_t* panel, const int32_t* sound);
    int32_t held_[kChannelSlots + kVehicleSlots];
    std::vector<ChannelChange> changes_;
    std::vector<FramePlace> places_;
    int triggers_[cabsignal::kChannelCount];  // sound entries that became 1 since the last take
    int triggerCount_ = 0;
    double lastTime_ = 0.0, lastPosition_ = 0.0;
};

}  // namespace cabsim
