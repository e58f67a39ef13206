// The channel recording as a host frame loop drives it: changes only, sounds written between
// frames, once-triggers taken by the host so that every later one is seen, the channel lists of
// --channels, and the CSV forms of the log and the columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/run/changes_csv.h"
#include "sim/run/channel_list.h"
#include "sim/run/recording.h"
#include "sim/run/shown.h"

namespace cabsim {
namespace {

using cabsignal::kChannelCount;

struct Host {
    GuardedArray panel{0};
    GuardedArray sound{cabsignal::kSoundStop};
    VehicleRow vehicle{};
};

template <class T>
std::vector<T> All(const BlockLog<T>& log) {
    return {log.begin(), log.end()};
}

std::vector<ChannelChange> Since(const ChannelRecorder& r, size_t from) {
    std::vector<ChannelChange> since;
    for (size_t i = from; i < r.Changes().size(); ++i) since.push_back(r.Changes()[i]);
    return since;
}

template <class T>
BlockLog<T> LogOf(const std::vector<T>& v) {
    BlockLog<T> log;
    for (const T& x : v) log.push_back(x);
    return log;
}

// The log keeps every entry where it was put as it grows block by block: read by index, in order,
// from its back, after a copy and after a move, across the boundaries of its blocks.
TEST(ChannelRecording, TheLogHoldsEveryEntryAcrossItsBlocks) {
    using Log = BlockLog<ChannelChange>;
    Log log;
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.begin(), log.end());
    const size_t n = 2 * Log::kBlock + 3;
    auto entry = [](size_t i) { return ChannelChange{static_cast<int64_t>(i), static_cast<int32_t>(i % 512), -static_cast<int32_t>(i)}; };
    const ChannelChange* first = nullptr;
    for (size_t i = 0; i < n; ++i) {
        log.push_back(entry(i));
        if (i == 0) first = &log[0];
        ASSERT_EQ(log.size(), i + 1);
        ASSERT_EQ(log.back(), entry(i));
    }
    EXPECT_EQ(&log[0], first) << "growing never moves what the log holds";
    for (size_t i : {size_t{0}, Log::kBlock - 1, Log::kBlock, 2 * Log::kBlock, n - 1}) EXPECT_EQ(log[i], entry(i)) << i;
    std::vector<ChannelChange> want;
    for (size_t i = 0; i < n; ++i) want.push_back(entry(i));
    EXPECT_EQ(All(log), want);
    Log copy = log;
    copy.push_back(entry(n));
    EXPECT_EQ(log.size(), n) << "a copy grows apart";
    EXPECT_EQ(copy[n], entry(n));
    Log moved = std::move(log);
    EXPECT_EQ(All(moved), want);
    log.push_back(entry(7));
    EXPECT_EQ(All(log), std::vector<ChannelChange>{entry(7)}) << "a moved-from log starts afresh";
    EXPECT_EQ(All(moved), want);
}

TEST(ChannelRecording, OnlyWhatChangesIsLogged) {
    ChannelRecorder rec;
    Host h;
    rec.AfterFrame(0, 0.0, 100.0, h.panel, h.sound, h.vehicle);
    EXPECT_TRUE(rec.Changes().empty()) << "the host's idle values (panel 0, sound stopped) are no change";
    h.panel[21] = 16;
    h.sound[2] = cabsignal::kSoundLoop;
    h.vehicle.out.brake = 9;
    EXPECT_TRUE(rec.AfterFrame(1, 0.017, 100.0, h.panel, h.sound, h.vehicle)) << "the guards are intact";
    h.sound[-1] = 7;  // written beside the array: no channel, but a broken guard
    EXPECT_FALSE(rec.AfterFrame(2, 0.033, 100.0, h.panel, h.sound, h.vehicle));
    const std::vector<ChannelChange> want = {{1, 21, 16}, {1, kSoundBase + 2, 0}, {1, kVehicleBase + kBrake, 9}};
    EXPECT_EQ(All(rec.Changes()), want);
    ASSERT_EQ(rec.Places().size(), 1u);
    EXPECT_EQ(rec.Places()[0].frame, 1);
}

// Each vehicle slot is logged under its own channel, several in the order of their channels
// whatever their place in the row; the constant speed the library returns is no slot.
TEST(ChannelRecording, EveryVehicleSlotIsLoggedUnderItsChannel) {
    auto slot = [](VehicleRow& v, int s) -> int32_t& {
        switch (s) {
            case kBrake: return v.out.brake;
            case kPower: return v.out.power;
            case kDriverBrake: return v.driverBrake;
            case kDriverPower: return v.driverPower;
            case kReverser: return v.out.reverser;
            case kDoorsOpen: return v.doorsOpen;
            default: return v.pressure;
        }
    };
    struct Case {
        const char* what;
        std::vector<int> slots;  // changed in the frame
        bool constantSpeed = false;
    } cases[] = {
        {"the brake", {kBrake}},
        {"the power", {kPower}},
        {"the driver's brake", {kDriverBrake}},
        {"the driver's power", {kDriverPower}},
        {"the reverser", {kReverser}},
        {"the doors", {kDoorsOpen}},
        {"the pressure", {kPressure}},
        {"every slot", {kBrake, kPower, kDriverBrake, kDriverPower, kReverser, kDoorsOpen, kPressure}},
        {"the reverser and the driver's brake", {kDriverBrake, kReverser}},
        {"the constant speed alone", {}, true},
        {"the constant speed and the pressure", {kPressure}, true},
    };
    ChannelRecorder rec;
    Host h;
    int64_t frame = 0;
    rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    for (const Case& c : cases) {
        const size_t from = rec.Changes().size(), places = rec.Places().size();
        std::vector<ChannelChange> want;
        for (int s : c.slots) want.push_back({frame, kVehicleBase + s, slot(h.vehicle, s) += 3 + s});
        if (c.constantSpeed) h.vehicle.out.constantSpeed += 11;
        rec.AfterFrame(frame, 0.0, 0.0, h.panel, h.sound, h.vehicle);
        EXPECT_EQ(Since(rec, from), want) << c.what;
        EXPECT_EQ(rec.Places().size(), places + (want.empty() ? 0 : 1)) << c.what;
        ++frame;
    }
    const size_t from = rec.Changes().size();
    rec.AfterFrame(frame, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    EXPECT_TRUE(Since(rec, from).empty()) << "nothing changed since";
}

EntrySet Entries(const std::vector<int>& entries) {
    EntrySet e;
    for (int i : entries) e.word[i / EntrySet::kBits] |= uint32_t{1} << (i % EntrySet::kBits);
    return e;
}

// A frame gets its place when anything was logged at it: by the frame, by the event handlers
// before it, by the host taking a trigger after the frame before, or in the vehicle's slots; and
// only then, once. The panel entries given as changed are the ones logged at it.
TEST(ChannelRecording, AFrameThatLoggedAnythingHasItsPlace) {
    enum Source { kNothing, kByTheFrame, kBetweenFrames, kTriggerTaken, kVehicle, kBetweenAndByTheFrame };
    struct Case {
        const char* what;
        Source source;
        std::vector<int> panel;  // entries given as changed
    } cases[] = {
        {"a frame that changed nothing", kNothing, {}},
        {"a panel entry the frame wrote", kByTheFrame, {41}},
        {"a panel entry an event handler wrote before the frame", kBetweenFrames, {40}},
        {"a trigger the host took after the frame before", kTriggerTaken, {}},
        {"a vehicle slot", kVehicle, {}},
        {"written between frames and by the frame, in one group", kBetweenAndByTheFrame, {40, 41}},
        {"a frame that changed nothing again", kNothing, {}},
    };
    ChannelRecorder rec;
    Host h;
    rec.AfterFrame(0, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    int64_t frame = 1;
    for (const Case& c : cases) {
        // The frame before ends with a trigger for the host to take, or none.
        if (c.source == kTriggerTaken) h.sound[9] = cabsignal::kSoundPlayOnce;
        rec.AfterFrame(frame, 0.0, 0.0, h.panel, h.sound, h.vehicle);
        const size_t places = rec.Places().size();
        rec.TakeTriggers(frame + 1, h.sound.data());
        ++frame;
        if (c.source == kBetweenFrames || c.source == kBetweenAndByTheFrame) {
            ++h.panel[40];
            rec.BeforeFrame(frame, h.panel.data(), h.sound.data());
        }
        if (c.source == kByTheFrame || c.source == kBetweenAndByTheFrame) ++h.panel[41];
        if (c.source == kVehicle) ++h.vehicle.pressure;
        const double time = 0.5 * static_cast<double>(frame), position = 3.0 * static_cast<double>(frame);
        rec.AfterFrame(frame, time, position, h.panel, h.sound, h.vehicle);
        EXPECT_EQ(rec.PanelChanges().All(), Entries(c.panel)) << c.what;
        if (c.source == kNothing) {
            EXPECT_EQ(rec.Places().size(), places) << c.what;
        } else {
            ASSERT_EQ(rec.Places().size(), places + 1) << c.what;
            EXPECT_EQ(rec.Places().back().frame, frame) << c.what;
            EXPECT_EQ(rec.Places().back().time, time) << c.what;
            EXPECT_EQ(rec.Places().back().position, position) << c.what;
        }
        ++frame;
    }
}

// The recorder compares the arrays by groups of 32 entries and looks only into a group that
// differs: a change is seen wherever it lies, alone, beside others across every boundary, or in
// both arrays at once; and the panel entries given as changed after a frame are exactly those
// logged since the frame before, the event handlers' writes included.
TEST(ChannelRecording, EveryEntryIsSeenWhereverItChanges) {
    ChannelRecorder rec;
    Host h;
    int64_t frame = 0;
    rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    for (int i = 0; i < kChannelCount; ++i) {
        for (const bool panel : {true, false}) {
            const size_t from = rec.Changes().size();
            int32_t* a = panel ? h.panel.data() : h.sound.data();
            a[i] += 7;
            rec.AfterFrame(frame, 0.0, 0.0, h.panel, h.sound, h.vehicle);
            const std::vector<ChannelChange> want = {{frame, (panel ? 0 : kSoundBase) + i, a[i]}};
            EXPECT_EQ(Since(rec, from), want) << (panel ? "panel " : "sound ") << i;
            EXPECT_EQ(rec.PanelChanges().All(), Entries(panel ? std::vector<int>{i} : std::vector<int>{}))
                << (panel ? "panel " : "sound ") << i;
            ++frame;
        }
    }
    struct Case {
        const char* what;
        std::vector<int> panel, sound;  // entries changed in the frame, in order
    } cases[] = {
        {"both sides of every group boundary", {31, 32, 63, 64, 95, 96, 127, 128, 159, 160, 191, 192, 223, 224}, {}},
        {"the first and the last entry of both arrays", {0, 255}, {0, 255}},
        {"every entry of one group", {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
                                      80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95}, {}},
        {"several in one group, one in each vector of it", {129, 138, 147, 156}, {}},
        {"one in every group of the sounds", {}, {5, 40, 70, 100, 140, 170, 200, 250}},
        {"the sounds alone", {}, {100, 101, 190}},
        {"the same entries of both arrays", {7, 200}, {7, 200}},
    };
    for (const Case& c : cases) {
        const size_t from = rec.Changes().size();
        std::vector<ChannelChange> want;
        for (int i : c.panel) want.push_back({frame, i, h.panel[i] += 3});
        for (int i : c.sound) want.push_back({frame, kSoundBase + i, h.sound[i] += 3});
        rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
        EXPECT_EQ(Since(rec, from), want) << c.what;
        EXPECT_EQ(rec.PanelChanges().All(), Entries(c.panel)) << c.what;
    }
    rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    EXPECT_EQ(rec.PanelChanges().All(), EntrySet{}) << "a frame that changed nothing";
    h.panel[80] = 55;  // an event handler writes the wiper panel between frames ...
    rec.BeforeFrame(frame, h.panel.data(), h.sound.data());
    h.panel[21] = 12;  // ... and the frame the mode
    rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    EXPECT_EQ(rec.PanelChanges().All(), Entries({21, 80})) << "written between frames, and by the frame";
    struct Between {
        const char* what;
        std::vector<std::vector<int>> handlers;  // entries each call of the event handlers writes
        std::vector<int> frame, want;
    } betweens[] = {
        {"the same entry between frames and by the frame", {{80}}, {80}, {80}},
        {"by two calls between frames, in one group and another", {{21}, {22, 100}}, {}, {21, 22, 100}},
        {"between frames and by the frame, in one group", {{64}}, {65}, {64, 65}},
    };
    for (const Between& b : betweens) {
        for (const std::vector<int>& call : b.handlers) {
            for (int i : call) h.panel[i] += 5;
            rec.BeforeFrame(frame, h.panel.data(), h.sound.data());
        }
        for (int i : b.frame) h.panel[i] += 5;
        rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
        EXPECT_EQ(rec.PanelChanges().All(), Entries(b.want)) << b.what;
    }
    rec.AfterFrame(frame++, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    EXPECT_EQ(rec.PanelChanges().All(), EntrySet{}) << "the next frame starts afresh";
}

// Each way of comparing finds the same: the groups that differ and their entries, whichever the
// processor runs (the wide one only where it has the instructions); the one for the host's arrays
// also finds any guard entry beside them broken, on either side of either array, whatever else
// changed with it.
TEST(ChannelRecording, EveryWayOfComparingFindsTheSameEntries) {
    using Way = uint32_t (*)(const int32_t*, const int32_t*, const int32_t*, uint32_t*);
    std::vector<std::pair<const char*, Way>> ways = {{"portable", differing::Portable}};
    if (differing::HasWide()) ways.push_back({"wide", differing::Wide});
    struct Case {
        std::vector<int> channels;
        int panelGuard = 0, soundGuard = 0;  // a guard entry broken, relative to data(); 0 none
        uint32_t flip = 0;  // the bits each change flips; 0: one bit that moves with the channel
    } cases[] = {
        {{}},
        {{0}},
        {{511}},
        {{255, 256}},
        {{31, 32, 287, 288}},
        {{7, 8, 15, 16, 23, 24}},
        {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}},
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 480}},
        {{}, -kHostGuard},
        {{}, -1},
        {{}, kHostEntries},
        {{}, kHostEntries + kHostGuard - 1},
        {{}, 0, -kHostGuard},
        {{}, 0, -9},
        {{}, 0, kHostEntries + 8},
        {{}, 0, kHostEntries + kHostGuard - 1},
        {{3, 300}, kHostEntries + 1},
        {{400}, 0, -1},
        {{5}, -2, kHostEntries},
        // Differences that narrowing to 16 or 8 bits would lose without saturation.
        {{33, 40, 63, 300}, 0, 0, 0x80000000u},
        {{34, 65, 301}, 0, 0, 0x00010000u},
        {{35, 66, 302}, 0, 0, 0xffffff00u},
    };
    for (const Case& c : cases) {
        int32_t held[kChannelSlots];
        for (int i = 0; i < kChannelSlots; ++i) held[i] = i * 3 - 700;
        Host h;
        for (int i = 0; i < kChannelCount; ++i) {
            h.panel[i] = held[i];
            h.sound[i] = held[kSoundBase + i];
        }
        uint32_t wantGroups = 0;
        uint32_t want[differing::kGroups] = {};
        for (int channel : c.channels) {
            const uint32_t flip = c.flip != 0 ? c.flip : 1u << (channel % 31);
            int32_t& entry = channel < kSoundBase ? h.panel[channel] : h.sound[channel - kSoundBase];
            entry = static_cast<int32_t>(static_cast<uint32_t>(entry) ^ flip);
            wantGroups |= 1u << (channel / differing::kGroupEntries);
            want[channel / differing::kGroupEntries] |= 1u << (channel % differing::kGroupEntries);
        }
        if (c.panelGuard != 0) h.panel[c.panelGuard] = 0;
        if (c.soundGuard != 0) h.sound[c.soundGuard] = 0;
        const bool intact = c.panelGuard == 0 && c.soundGuard == 0;
        ASSERT_EQ(GuardedArray::GuardsIntact(h.panel, h.sound), intact);
        const std::string what = std::to_string(c.channels.size()) + " changes, guards " +
                                 std::to_string(c.panelGuard) + ", " + std::to_string(c.soundGuard);
        auto expectFound = [&](const char* name, uint32_t groups, const uint32_t* entries) {
            EXPECT_EQ(groups, wantGroups) << name << ", " << what;
            for (int g = 0; g < differing::kGroups; ++g) {
                if (wantGroups >> g & 1) {
                    EXPECT_EQ(entries[g], want[g]) << name << ", group " << g << ", " << what;
                }
            }
        };
        for (const auto& [name, way] : ways) {
            uint32_t entries[differing::kGroups] = {};
            expectFound(name, way(held, h.panel.data(), h.sound.data(), entries), entries);
        }
        uint32_t entries[differing::kGroups] = {};
        bool found = !intact;
        expectFound("guarded", differing::WideGuarded(held, h.panel, h.sound, entries, found), entries);
        EXPECT_EQ(found, intact) << what;
    }
}

// Equal, or both showing none.
bool SameShown(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// What the cab shows, followed through the entries each frame changed, is what reading the whole
// panel after that frame gives: the mode, the pointer in each mode, the target digits and blank
// codes, drops appearing, moving, wiped and overwritten by other values, and the cells inside the
// drop area that are not drops.
TEST(ChannelRecording, WhatTheCabShowsFollowsTheChangedEntries) {
    using namespace cabsignal;
    ChannelRecorder rec;
    Host h;
    ShownPanel cab(rec.Current());
    const int drop = kShownDropCells.first, lastDrop = kShownDropCells.first + kShownDropCells.count - 1;
    const std::vector<std::vector<std::pair<int, int32_t>>> frames = {
        {},
        {{kPanelModeHundreds, 0}, {kPanelModeTens, 6}, {kPanelPermitPointer, 55}},
        {{kPanelTargetHundreds, 0}, {kPanelTargetTens, 8}, {kPanelTargetUnits, 5}},
        {{drop, 1}, {drop + 1, 1}, {lastDrop, 1}},
        {{kPanelPermitPointer, 75}},
        {{drop, 0}, {drop + 2, 1}, {lastDrop, 7}},
        {{kPanelModeTens, 5}},
        {{kPanelTargetTens, 11}, {kPanelModeHundreds, 1}, {kPanelModeTens, 0}},
        {{kPanelModeTens, 8}, {kPanelPermitPointer, 20}, {lastDrop, 1}, {lastDrop - 1, 1}},
        {{kPanelMode, 6}, {kShownWiperPanel, 40}},
        {{kPanelModeHundreds, 1}, {kPanelModeTens, 6}},
    };
    int64_t n = 0;
    for (const auto& frame : frames) {
        for (const auto& [entry, value] : frame) h.panel[entry] = value;
        rec.AfterFrame(n, 0.0, 0.0, h.panel, h.sound, h.vehicle);
        cab.Follow(h.panel.data(), rec.PanelChanges());
        const int mode = ShownMode(h.panel.data());
        EXPECT_EQ(cab.Mode(), mode) << "frame " << n;
        EXPECT_TRUE(SameShown(cab.Permitted(), ShownPermitted(mode, h.panel.data()))) << "frame " << n;
        EXPECT_TRUE(SameShown(cab.Target(), ShownTarget(h.panel.data()))) << "frame " << n;
        EXPECT_EQ(cab.Drops(), ShownDrops(h.panel.data())) << "frame " << n;
        ++n;
    }
}

TEST(ChannelRecording, EveryOnceTriggerIsSeenAtTheFrameItWasWritten) {
    ChannelRecorder rec;
    Host h;
    h.sound[1] = cabsignal::kSoundPlayOnce;  // the frame chimes
    rec.AfterFrame(0, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    rec.TakeTriggers(1, h.sound.data());
    EXPECT_EQ(h.sound[1], cabsignal::kSoundContinue) << "the host takes the trigger";
    h.sound[1] = cabsignal::kSoundPlayOnce;  // a beacon between frames chimes again
    rec.BeforeFrame(1, h.panel.data(), h.sound.data());
    rec.AfterFrame(1, 0.017, 0.0, h.panel, h.sound, h.vehicle);
    rec.TakeTriggers(2, h.sound.data());
    rec.BeforeFrame(2, h.panel.data(), h.sound.data());
    rec.AfterFrame(2, 0.033, 0.0, h.panel, h.sound, h.vehicle);
    const int s1 = kSoundBase + 1;
    const std::vector<ChannelChange> want = {{0, s1, 1}, {1, s1, 2}, {1, s1, 1}, {2, s1, 2}};
    EXPECT_EQ(All(rec.Changes()), want);
}

TEST(ChannelRecording, ASoundWrittenBetweenFramesIsKeptWhenTheFrameReplacesIt) {
    ChannelRecorder rec;
    Host h;
    h.sound[4] = cabsignal::kSoundLoop;  // the vigilance alarm loops
    rec.AfterFrame(0, 0.0, 0.0, h.panel, h.sound, h.vehicle);
    const size_t before = rec.Changes().size();
    h.sound[4] = cabsignal::kSoundStop;  // key 8 stops it between frames ...
    rec.BeforeFrame(1, h.panel.data(), h.sound.data());
    h.sound[4] = cabsignal::kSoundPlayOnce;  // ... and the next frame chimes
    rec.AfterFrame(1, 0.017, 0.0, h.panel, h.sound, h.vehicle);
    const int s4 = kSoundBase + 4;
    const std::vector<ChannelChange> want = {{1, s4, -10000}, {1, s4, 1}};
    EXPECT_EQ(Since(rec, before), want);
}

TEST(ChannelRecording, ChangeLogAsCsv) {
    const std::vector<ChannelChange> changes = {
        {3, 21, 16}, {3, kVehicleBase, 9}, {7, kSoundBase + 2, 0}, {7, 21, 6}, {9, kSoundBase + 2, -10000}};
    const std::vector<FramePlace> places = {{3, 0.05, 100.0}, {7, 0.117, 100.5}, {9, 0.15, 101.25}};
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteChangesCsv(f, LogOf(changes), LogOf(places)));
    std::rewind(f);
    std::string text;
    char b[256];
    while (std::fgets(b, sizeof b, f) != nullptr) text += b;
    std::fclose(f);
    EXPECT_EQ(text,
              "time,position,channel,name,old,new\n"
              "0.050,100.000,panel:21,p21_mode,0,16\n"
              "0.117,100.500,sound:2,s2_overspeed,-10000,0\n"
              "0.117,100.500,panel:21,p21_mode,16,6\n"
              "0.150,101.250,sound:2,s2_overspeed,0,-10000\n");
}

TEST(ChannelRecording, ColumnsNamedFromTheChannelTable) {
    std::vector<int> channels;
    std::string error;
    ASSERT_TRUE(ParseChannelList("panel:21,panel:80,panel:7,panel:207,sound:2", channels, error)) << error;
    ChannelColumns cols(channels);
    EXPECT_EQ(cols.Header(), ",p7,p21_mode,p80_wiper,p207_drop,s2_overspeed");
    Host h;
    h.panel[21] = 6;
    h.panel[80] = 100;
    std::vector<char> out(cols.MaxLength());
    EXPECT_EQ(std::string(out.data(), cols.Append(h.panel.data(), h.sound.data(), out.data())), ",0,6,100,0,-10000");
    h.panel[21] = 10;
    h.sound[2] = 0;
    EXPECT_EQ(std::string(out.data(), cols.Append(h.panel.data(), h.sound.data(), out.data())), ",0,10,100,0,0");
}

TEST(ChannelRecording, ChannelLists) {
    struct Case {
        const char* text;
        std::vector<int> channels;  // empty: rejected
    };
    // Ranges include both ends, and the result is sorted with duplicates merged: 201 is given
    // twice in the second case and appears once. A reversed range, an index past 255, a missing
    // number or a trailing comma rejects the whole list.
    const Case cases[] = {
        {"panel:21", {21}},
        {"panel:200-202,sound:1-2,panel:21,panel:201", {21, 200, 201, 202, kSoundBase + 1, kSoundBase + 2}},
        {"sound:255", {kSoundBase + 255}},
        {"panel:256", {}},
        {"panel:5-2", {}},
        {"pannel:1", {}},
        {"panel:", {}},
        {"panel:1,", {}},
        {"panel:x", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        std::string error;
        const bool ok = ParseChannelList(c.text, got, error);
        EXPECT_EQ(ok, !c.channels.empty()) << c.text;
        if (ok) EXPECT_EQ(got, c.channels) << c.text;
        else EXPECT_NE(error.find("panel:N"), std::string::npos) << c.text << ": " << error;
    }
    std::vector<int> all;
    std::string error;
    ASSERT_TRUE(ParseChannelList("all", all, error));
    EXPECT_EQ(all.size(), static_cast<size_t>(kChannelSlots));
    // Reuses the vector still filled by "all"; the size expected below holds only if parsing
    // replaces the old contents instead of appending.
    ASSERT_TRUE(ParseChannelList("panel", all, error)) << "a whole array";
    EXPECT_EQ(all.size(), static_cast<size_t>(kChannelCount));
}

}  // namespace
}  // namespace cabsim
