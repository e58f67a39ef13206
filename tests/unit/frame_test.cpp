// The frame as the host drives it: version, the initialisation sequence, the hand-over of the
// panel and sound arrays, Initialize in the middle of a run, and the returned handle record.
#include <cstdint>
#include <cstring>
#include <set>

#include "fixture.h"

namespace cabsignal::test {
namespace {

// Every index some frame writer may write: the channel table, the wiper panel and the rain
// cells of the default options, and the optional sounds the tests below leave at none.
std::set<int> FramePanelChannels() {
    std::set<int> s = {
#define CABSIGNAL_INDEX(name, index, values, meaning) index,
        CABSIGNAL_PANEL_CHANNELS(CABSIGNAL_INDEX)
    };
    s.insert(80);
    for (int c = 200; c <= 250; ++c) s.insert(c);
    return s;
}
std::set<int> FrameSoundChannels() {
    return {CABSIGNAL_SOUND_CHANNELS(CABSIGNAL_INDEX)};
#undef CABSIGNAL_INDEX
}

constexpr int32_t kMarker = 4242;
constexpr int32_t kFreePanel = 5;    // no module writes these
constexpr int32_t kFreeSound = 100;

// A byte image of every module's state, to show that a call left all of it alone.
template <typename T>
struct Image {
    unsigned char bytes[sizeof(T)];
    explicit Image(const T& v) { std::memcpy(bytes, &v, sizeof(T)); }
    bool Same(const T& v) const { return std::memcmp(bytes, &v, sizeof(T)) == 0; }
};
struct Snapshot {
    Image<Frame> f{frame};
    Image<Protection> p{prot};
    Image<Autodrive> a{ato};
    Image<Windshield> w{shield};
    Image<OptionTable> o{gOpts};
    bool ProtectionAndAtoSame() const { return p.Same(prot) && a.Same(ato); }
    bool AllSame() const { return ProtectionAndAtoSame() && f.Same(frame) && w.Same(shield) && o.Same(gOpts); }
};

class HostFrame : public Cab {
protected:
    void SetUp() override {
        Cab::SetUp();
        state.time = 50000;
    }

    // Sentinels that only a full initialisation puts back: the option slots and the wiper.
    void MarkModules() {
        gOpts[optWiperPanel] = 999;
        shield.wiperMode = 2;
    }
    bool ModulesInitialised() const { return gOpts[optWiperPanel] == 80 && shield.wiperMode == 0; }
    bool UsingReserves() const {
        return frame.gPanel == frame.memPanelReserve && frame.gSound == frame.memSoundReserve;
    }

    // The host arrays after a hand-over: reserve contents wherever no frame writer writes.
    void ExpectHandedOver(GuardedArray& p, GuardedArray& s, const std::set<int>& soundsWritten = {}) {
        const std::set<int> panels = FramePanelChannels();
        const std::set<int> sounds = FrameSoundChannels();
        for (int i = 0; i < kChannelCount; ++i) {
            if (panels.count(i) == 0) {
                EXPECT_EQ(p[i], 0) << "panel " << i;
            }
            if (soundsWritten.count(i) != 0) {
                EXPECT_EQ(s[i], 1) << "sound " << i;
            } else if (sounds.count(i) == 0) {
                EXPECT_EQ(s[i], kSoundStop) << "sound " << i;
            }
        }
    }
};

TEST_F(HostFrame, VersionIsFixedWhateverCameBefore) {
    EXPECT_EQ(GetPluginVersion(), 0x00020000);
    Boot();
    Run(1000);
    Initialize(3);
    EXPECT_EQ(GetPluginVersion(), 0x00020000);
    Dispose();
    EXPECT_EQ(GetPluginVersion(), 0x00020000);
}

TEST_F(HostFrame, InitializeBeforeTheSpecificationWaitsForIt) {
    Load();
    MarkModules();
    Initialize(7);
    EXPECT_FALSE(ModulesInitialised()) << "no vehicle specification yet";
    EXPECT_EQ(frame.initBrake, 7);

    SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    EXPECT_TRUE(ModulesInitialised());
    EXPECT_EQ(frame.initBrake, 7) << "run with the stored code";

    MarkModules();
    SetVehicleSpec(ATS_VEHICLESPEC{6, 4, {1, 2, 3}});
    EXPECT_FALSE(ModulesInitialised()) << "a second vehicle specification initialises nothing";
    EXPECT_EQ(frame.gTrainspecs.brakeNotchCount, 6);
    EXPECT_EQ(frame.gTrainspecs.reserved[2], 3);
}

TEST_F(HostFrame, SpecificationThenInitializeInitialisesTwice) {
    Load();
    MarkModules();
    SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    EXPECT_TRUE(ModulesInitialised());
    EXPECT_EQ(frame.initBrake, 1) << "no Initialize came, so the load-time code";

    MarkModules();
    Initialize(4);
    EXPECT_TRUE(ModulesInitialised());
    EXPECT_EQ(frame.initBrake, 4);
}

TEST_F(HostFrame, FullInitialisationRestoresOptionsWhateverEarlierOnesLeft) {
    for (int i = 0; i < kOptionSlotCount; ++i) gOpts.slot[i].value = 1000 + i;
    Boot();
    const struct {
        OptionId id;
        int32_t value;
    } defaults[] = {{optWiperPanel, 80},  {optWiperStrokeTime, 1000}, {optWiperRestPosition, 100},
                    {optWiperPauseTime, 3000}, {optWiperUpKey, 3},    {optWiperDownKey, 4},
                    {optWiperSound, -1},  {optDropPanelBase, 200},    {optDropCount, 50},
                    {optDropSound, -1}};
    for (const auto& d : defaults) EXPECT_EQ(gOpts[d.id], d.value) << "slot " << d.id;
    for (int i = 0; i < kOptionSlotCount; ++i) {
        if (i < optWiperPanel || i > optDropSound) {
            EXPECT_EQ(gOpts.slot[i].value, 1000 + i) << "slot " << i;
        }
    }

    gOpts[optDropCount] = 300;
    Initialize(0);
    EXPECT_EQ(gOpts[optDropCount], 50);
}

TEST_F(HostFrame, FirstFrameCopiesTheReservesIncludingSoundsFromEarlierEvents) {
    Load();
    SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    Initialize(0);
    Press(3);  // wiper switch click
    prot.trainmode = kModeRestricted;
    Beacon(kBeaconAuthority, 0, 20.0f, 0);  // chime: cab-signal entry
    EXPECT_EQ(sound[13], 0x22222222) << "nothing reaches the host before its first frame";
    EXPECT_EQ(frame.memSoundReserve[13], 1);
    EXPECT_EQ(frame.memSoundReserve[1], 1);

    Step();
    ExpectHandedOver(panel, sound, {1, 13});
}

TEST_F(HostFrame, ChimeBetweenFramesLandsInTheHostArray) {
    Boot();
    Step();
    prot.trainmode = kModeRestricted;
    sound[1] = kSoundStop;
    Beacon(kBeaconAuthority, 0, 20.0f, 0);
    EXPECT_EQ(sound[1], 1);
    EXPECT_EQ(frame.memSoundReserve[1], kSoundStop);
}

TEST_F(HostFrame, HandOverFollowsAddressChangesOnly) {
    Boot();
    Step();
    panel[kFreePanel] = kMarker;
    sound[kFreeSound] = kMarker;
    Step(20);
    EXPECT_EQ(panel[kFreePanel], kMarker) << "same addresses: nothing copied";
    EXPECT_EQ(sound[kFreeSound], kMarker);

    GuardedArray panel2{0x33333333};
    panel[kPanelMode] = kMarker;
    state.time += 20;
    Elapse(state, panel2.data(), sound.data());
    EXPECT_EQ(panel2[kFreePanel], 0) << "new panel address: reserve copied";
    EXPECT_EQ(sound[kFreeSound], kMarker) << "sound address unchanged: not copied";
    EXPECT_EQ(panel[kPanelMode], kMarker) << "the old panel array is left alone";
    EXPECT_TRUE(panel2.GuardsIntact());
}

// A null address is no array to write into: the frame falls back to the plug-in's own, and
// the next real address is adopted as any new one is.
TEST_F(HostFrame, NullAddressFallsBackToTheReserveWithoutCopying) {
    Boot();
    Step();
    panel[kFreePanel] = kMarker;
    sound[kFreeSound] = kMarker;
    state.time += 20;
    Elapse(state, nullptr, nullptr);
    EXPECT_TRUE(UsingReserves());
    EXPECT_EQ(frame.memPanelReserve[80], 100) << "the frame ran into the reserve";
    EXPECT_EQ(panel[kFreePanel], kMarker);

    Step(20);
    EXPECT_EQ(frame.gPanel, panel.data());
    EXPECT_EQ(panel[kFreePanel], 0) << "the host's array, handed over again";
    EXPECT_EQ(sound[kFreeSound], kSoundStop);

    // Null before any host array was seen, and null twice, are the same fallback.
    Initialize(0);
    for (int n = 0; n < 2; ++n) {
        state.time += 20;
        Elapse(state, nullptr, sound.data());
        EXPECT_EQ(frame.gPanel, frame.memPanelReserve);
        EXPECT_EQ(frame.gSound, sound.data());
    }
}

TEST_F(HostFrame, InitializeMidRunUsesTheReservesUntilTheNextFrameAndKeepsProtectionAndAto) {
    Boot();
    SetPower(3);
    SetBrake(2);
    Run(2000);
    prot.trainmode = kModeCabLineSpeed;
    ato.atomode = true;
    panel[kFreePanel] = kMarker;
    sound[kFreeSound] = kMarker;
    sound[13] = kSoundStop;
    const Snapshot before;

    Initialize(0);
    EXPECT_TRUE(before.ProtectionAndAtoSame()) << "only options and windshield are initialised";
    EXPECT_EQ(frame.power, 3);
    EXPECT_EQ(frame.brake, 2);
    EXPECT_TRUE(UsingReserves());

    WindshieldKeyPressed(3);
    EXPECT_EQ(sound[13], kSoundStop) << "between Initialize and the next frame writes go to the reserve";
    EXPECT_EQ(frame.memSoundReserve[13], 1);

    Step(20);
    EXPECT_EQ(sound[13], 1);
    EXPECT_EQ(panel[kFreePanel], 0);
    EXPECT_EQ(sound[kFreeSound], kSoundStop);
    EXPECT_EQ(panel[kPanelConstantOne], 1) << "channels written every frame are back at once";
}

// Event handlers change state and sounds only, so the reserve panel stays all 0 and the first
// frame after an Initialize clears every panel entry before the frame's writers run.
TEST_F(HostFrame, EventsBetweenFramesNeverWritePanels) {
    Boot();
    Run(1000);
    Initialize(0);
    const int32_t keys[] = {
#define CABSIGNAL_INDEX(name, index, values, meaning) index,
        CABSIGNAL_KEYS(CABSIGNAL_INDEX)
    };
    const int32_t beaconTypes[] = {CABSIGNAL_BEACONS(CABSIGNAL_INDEX)};
#undef CABSIGNAL_INDEX
    for (int32_t key : keys) {
        Press(key);
        Release(key);
    }
    for (int32_t type : beaconTypes)
        for (int32_t data : {0, 1, 2, 5, 25, 60, 80000123}) Beacon(type, 3, 50.0f, data);
    for (int32_t aspect : {0, 1, 2, 3, 4, 5}) SetSignal(aspect);
    DoorOpen();
    DoorClose();
    Handles(4, 0, 1);
    for (int i = 0; i < kChannelCount; ++i) ASSERT_EQ(frame.memPanelReserve[i], 0) << "panel " << i;
}

TEST_F(HostFrame, ReverserPassesThroughAndConstantSpeedStaysZero) {
    Boot();
    EXPECT_EQ(Step().reverser, 0) << "no SetReverser yet";
    for (int32_t position : {1, 0, -1, 7}) {
        SetReverser(position);
        const HandleOutput h = Step(20);
        EXPECT_EQ(h.reverser, position);
        EXPECT_EQ(h.constantSpeed, 0);
    }
}

TEST_F(HostFrame, HornChangesNothing) {
    Boot();
    Run(500);
    const Snapshot before;
    HornBlow(0);
    HornBlow(1);
    EXPECT_TRUE(before.AllSame());
}

}  // namespace
}  // namespace cabsignal::test
