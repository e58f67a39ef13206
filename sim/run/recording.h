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

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugin/records.h"
#include "sim/run/block_log.h"
#include "sim/run/channel_table.h"
#include "sim/session/host_array.h"
#include "sim/session/wide.h"

namespace cabsim {

struct ChannelChange {
    int64_t frame;
    int32_t channel;  // 0..255 panel, 256..511 sound, then the vehicle slots
    int32_t value;
    bool operator==(const ChannelChange&) const = default;
};

// Entries of one host array, one bit each.
struct EntrySet {
    static constexpr int kBits = 32;
    static constexpr int kWords = cabsignal::kChannelCount / kBits;
    uint32_t word[kWords] = {};
    bool operator==(const EntrySet&) const = default;
};

// Panel entries a frame changed, by groups of 32 (EntrySet's words): the word of each group in
// `groups` holds that group's; the other words are left from earlier frames and mean nothing, so
// that a frame writes only the words of what it changed.
struct ChangedPanel {
    uint32_t groups = 0;
    EntrySet entries;
    // Group g's entries changed, none where it changed nothing.
    uint32_t Word(int g) const { return (groups >> g & 1) != 0 ? entries.word[g] : 0; }
    // Adds the entries of `more` groups, words[g] for each group g.
    void Add(uint32_t more, const uint32_t* words) {
        for (uint32_t left = more; left != 0; left &= left - 1) {
            const int g = __builtin_ctz(left);
            entries.word[g] = Word(g) | words[g];
        }
        groups |= more;
    }
    // Every entry changed, as one set.
    EntrySet All() const {
        EntrySet e;
        for (int g = 0; g < EntrySet::kWords; ++g) e.word[g] = Word(g);
        return e;
    }
};

// How the recorder finds what changed: the channels 0..511 (panel, then sound) in groups of 32.
// Returns the groups in which `panel` and `sound` differ from `held`, one bit each, and for each
// of them, in `entries`, its entries that differ. Wide is what the recorder runs: an AVX2 body
// where HasWide(), Portable elsewhere.
namespace differing {
inline constexpr int kGroupEntries = EntrySet::kBits;
inline constexpr int kArrayGroups = cabsignal::kChannelCount / kGroupEntries;  // the panel's; the sounds' follow
inline constexpr int kGroups = 2 * kArrayGroups;
uint32_t Portable(const int32_t* held, const int32_t* panel, const int32_t* sound, uint32_t* entries);
uint32_t Wide(const int32_t* held, const int32_t* panel, const int32_t* sound, uint32_t* entries);
// Wide for the host's guarded arrays, which also tests their guards in the same pass: `intact`
// says what GuardedArray::GuardsIntact(panel, sound) says.
uint32_t WideGuarded(const int32_t* held, const GuardedArray& panel, const GuardedArray& sound, uint32_t* entries,
                     bool& intact);
bool HasWide();
}  // namespace differing

// The vehicle's slots after a frame, laid out as the host has them at hand: the handles the
// library returned as it returned them (the constant speed is no slot), then the driver's
// handles, the doors (1 open) and the cylinder pressure. Compared whole, as two vectors.
struct VehicleRow {
    HandleOutput out;
    int32_t driverBrake, driverPower, doorsOpen, pressure;
};
inline constexpr int kVehicleRow = sizeof(VehicleRow) / sizeof(int32_t);
static_assert(kVehicleRow == 8 && sizeof(HandleOutput) == 4 * sizeof(int32_t));
// Where each vehicle slot lies in the row.
inline constexpr int kVehicleRowOf[kVehicleSlots] = {
    (offsetof(VehicleRow, out) + offsetof(HandleOutput, brake)) / sizeof(int32_t),
    (offsetof(VehicleRow, out) + offsetof(HandleOutput, power)) / sizeof(int32_t),
    offsetof(VehicleRow, driverBrake) / sizeof(int32_t),
    offsetof(VehicleRow, driverPower) / sizeof(int32_t),
    (offsetof(VehicleRow, out) + offsetof(HandleOutput, reverser)) / sizeof(int32_t),
    offsetof(VehicleRow, doorsOpen) / sizeof(int32_t),
    offsetof(VehicleRow, pressure) / sizeof(int32_t),
};

// Where the train was at a frame that changed something.
struct FramePlace {
    int64_t frame;
    double time, position;  // s since the start, m
};

class ChannelRecorder {
public:
    // The values the host's arrays hold before the library ever wrote: panel 0, sound stopped.
    ChannelRecorder();
    // Takes what the event handlers wrote since the last frame, as changes at `frame` (not for the
    // first frame: before it the library writes into its own arrays, which that frame copies over).
    void BeforeFrame(int64_t frame, const int32_t* panel, const int32_t* sound);
    // Takes what the host holds after `frame`, and the train's quantities of that frame. Returns
    // whether the guards beside both arrays are intact (GuardedArray::GuardsIntact).
    // Defined below and always inlined: it runs after every frame, and left to the inliner it
    // can stay a call of its own in a frame loop that grows.
    [[gnu::always_inline]] inline bool AfterFrame(int64_t frame, double time, double position,
                                                  const GuardedArray& panel, const GuardedArray& sound,
                                                  const VehicleRow& vehicle);
    // After a frame, before the event handlers: the host starts every sound triggered once and
    // leaves kSoundContinue in its entry; logged at the next frame, with the handlers' writes.
    void TakeTriggers(int64_t nextFrame, int32_t* sound) {
        if (triggerCount_ != 0) TakeTriggersNow(nextFrame, sound);
    }
    // The panel entries logged between the frame before the last and the end of the last one
    // (the event handlers' writes between them included).
    const ChangedPanel& PanelChanges() const { return panelChanged_; }

    // Every change, in the order taken; and for every frame that changed something, where it was.
    BlockLog<ChannelChange>& Changes() { return changes_; }
    BlockLog<FramePlace>& Places() { return places_; }
    const BlockLog<ChannelChange>& Changes() const { return changes_; }
    const BlockLog<FramePlace>& Places() const { return places_; }
    const int32_t* Current() const { return held_; }

private:
    // Logs the entries that differ: `groups` and `entries` as differing:: finds them; the panel
    // groups' entries are also put in `panelWords`. Returns whether it logged any.
    [[gnu::always_inline]] inline bool Take(int64_t frame, const int32_t* panel, const int32_t* sound,
                                            uint32_t groups, const uint32_t* entries, uint32_t* panelWords);
    // AfterFrame's part when something was logged since the frame before: the panel entries logged
    // between the frames join the frame's, and the frame gets its place whatever it changed itself.
    [[gnu::noinline]] void TakeBetween(int64_t frame, double time, double position);
    // The sounds' part of Take, out of line: a frame seldom changes a sound. `groups` from the
    // sounds' first.
    [[gnu::noinline]] void TakeSounds(int64_t frame, const int32_t* sound, uint32_t groups, const uint32_t* entries);
    // Logs the vehicle slots of `row` (a VehicleRow's) that changed, in the order of their
    // channels. Returns whether any did.
    [[gnu::always_inline]] inline bool TakeVehicle(int64_t frame, const int32_t* row);
    void TakeTriggersNow(int64_t nextFrame, int32_t* sound);
    static constexpr uint32_t kPanelGroups = (uint32_t{1} << differing::kArrayGroups) - 1;
    int32_t held_[kChannelSlots];
    int32_t heldVehicle_[kVehicleRow] = {};
    BlockLog<ChannelChange> changes_;
    BlockLog<FramePlace> places_;
    int triggers_[cabsignal::kChannelCount];  // sound entries that became 1 since the last take
    int triggerCount_ = 0;
    // Something was logged since the last AfterFrame, at the frame it takes next: that frame gets
    // a place even if it changes nothing itself.
    bool loggedBetween_ = false;
    ChangedPanel panelBetween_;  // panel entries logged since the last AfterFrame
    ChangedPanel panelChanged_;
};

inline bool ChannelRecorder::Take(int64_t frame, const int32_t* panel, const int32_t* sound, uint32_t groups,
                                  const uint32_t* entries, uint32_t* panelWords) {
    // In the order of the channels: the panel's entries, then the sounds'.
    for (uint32_t left = groups & kPanelGroups; left != 0; left &= left - 1) {
        const int g = __builtin_ctz(left);
        panelWords[g] = entries[g];
        const int first = g * differing::kGroupEntries;
        for (uint32_t bits = entries[g]; bits != 0; bits &= bits - 1) {
            const int channel = first + __builtin_ctz(bits);
            const int32_t value = panel[channel];
            held_[channel] = value;
            changes_.push_back(ChannelChange{frame, channel, value});
        }
    }
    if (groups > kPanelGroups) [[unlikely]]
        TakeSounds(frame, sound, groups >> differing::kArrayGroups, entries + differing::kArrayGroups);
    return groups != 0;
}

inline bool ChannelRecorder::AfterFrame(int64_t frame, double time, double position, const GuardedArray& panel,
                                        const GuardedArray& sound, const VehicleRow& vehicle) {
    // The vehicle's row compared first, while it is at hand; its changes are logged after the
    // channels'.
    int32_t row[kVehicleRow];
    std::memcpy(row, &vehicle, sizeof row);
    const bool differs = !wide::Equal<kVehicleRow>(row, heldVehicle_);
    uint32_t entries[differing::kGroups];
    bool intact;
    const uint32_t groups = differing::WideGuarded(held_, panel, sound, entries, intact);
    const bool took = Take(frame, panel.data(), sound.data(), groups, entries, panelChanged_.entries.word);
    panelChanged_.groups = groups & kPanelGroups;
    const bool moved = differs && TakeVehicle(frame, row);
    if (loggedBetween_) [[unlikely]]
        TakeBetween(frame, time, position);
    else if (took || moved)
        places_.push_back(FramePlace{frame, time, position});
    return intact;
}

inline bool ChannelRecorder::TakeVehicle(int64_t frame, const int32_t* row) {
    // The slots that changed as bits numbered by slot, both runs of four compared at once.
    using Quad = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));
    static constexpr auto kBits = [] {
        int32_t bit[kVehicleRow] = {};
        for (int slot = 0; slot < kVehicleSlots; ++slot) bit[kVehicleRowOf[slot]] = int32_t{1} << slot;
        struct Bits {
            Quad low, high;
        } b{{bit[0], bit[1], bit[2], bit[3]}, {bit[4], bit[5], bit[6], bit[7]}};
        return b;
    }();
    Quad now0, now1, held0, held1;
    std::memcpy(&now0, row, sizeof now0);
    std::memcpy(&now1, row + 4, sizeof now1);
    std::memcpy(&held0, heldVehicle_, sizeof held0);
    std::memcpy(&held1, heldVehicle_ + 4, sizeof held1);
    const Quad bits = ((now0 != held0) & kBits.low) | ((now1 != held1) & kBits.high);
    const uint32_t changed = static_cast<uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
    for (uint32_t slots = changed; slots != 0; slots &= slots - 1) {
        const int slot = __builtin_ctz(slots);
        changes_.push_back(ChannelChange{frame, kVehicleBase + slot, row[kVehicleRowOf[slot]]});
    }
    // The constant speed too, though it is no slot: the next frame compares the whole row.
    std::memcpy(heldVehicle_, row, sizeof heldVehicle_);
    return changed != 0;
}

}  // namespace cabsim
