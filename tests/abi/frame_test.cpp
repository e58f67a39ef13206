// The frame as a host meets it: version, array hand-over, reverser pass-through.
#include <gtest/gtest.h>

#include "tests/abi/plugin.h"

namespace cabsignal::abi {
namespace {

// Takes a fresh library through Load, vehicle spec, Initialize and one Elapse, then checks the
// handles and arrays that come back.
TEST(ExportedFrame, AnswersVersionHandsOverArraysAndPassesReverser) {
    Plugin p;
    EXPECT_EQ(p.GetPluginVersion(), 0x00020000);
    p.Load();
    p.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, {0, 0, 0}});
    p.Initialize(0);
    p.SetReverser(-1);

    int32_t panel[256];
    int32_t sound[256];
    // A panel entry that Elapse leaves unwritten still reads 777, whereas a leftover zero could
    // pass for real output.
    for (int i = 0; i < 256; ++i) panel[i] = sound[i] = 777;
    ATS_VEHICLESTATE state{};
    state.time = 1000;
    HandleOutput out = p.Elapse(state, panel, sound);

    EXPECT_EQ(out.reverser, -1);
    EXPECT_EQ(out.constantSpeed, 0);
    for (int i = 0; i < 256; ++i) EXPECT_NE(panel[i], 777) << "panel " << i << " not handed over";
    EXPECT_EQ(sound[200], -10000);
    // Must match the answer given before Load.
    EXPECT_EQ(p.GetPluginVersion(), 0x00020000);
    p.Dispose();
}

}  // namespace
}  // namespace cabsignal::abi
