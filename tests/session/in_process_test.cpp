// The generated host sessions driving the core linked in, as the fuzzer and the tests use them:
// every kind of values from a seed keeps the host's arrays whole and the reverser the driver's,
// and a session drawn from a byte buffer ends with the buffer and repeats itself exactly. First,
// that a broken guard entry shows, however the guards are compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/atsplugin.h"
#include "sim/session/core_target.h"
#include "sim/session/host_array.h"
#include "sim/session/observers.h"

namespace cabsim {
namespace {

// Every guard entry of either side of either array, written alone, breaks the guards, by each way
// of comparing them; writing every entry the arrays hold breaks none.
TEST(HostArrayGuards, EveryGuardEntryWrittenShows) {
    GuardedArray a(0x11111111), b;
    for (int i = 0; i < kHostEntries; ++i) a[i] = b[i] = kHostGuardValue ^ i;
    EXPECT_TRUE(a.GuardsIntact());
    EXPECT_TRUE(GuardedArray::GuardsIntact(a, b));
    EXPECT_EQ(a.BrokenGuard(), 0);
    auto sides = [](const GuardedArray& x, const GuardedArray& y) {
        return std::vector<const int32_t*>{x.raw, x.raw + kHostGuard + kHostEntries, y.raw, y.raw + kHostGuard + kHostEntries};
    };
    for (const int at : {-kHostGuard, -9, -8, -1, kHostEntries, kHostEntries + 7, kHostEntries + 8, kHostEntries + kHostGuard - 1}) {
        for (GuardedArray* broken : {&a, &b}) {
            const int32_t was = (*broken)[at];
            (*broken)[at] = 0;
            EXPECT_FALSE(broken->GuardsIntact()) << at;
            EXPECT_FALSE(GuardedArray::GuardsIntact(a, b)) << at;
            EXPECT_EQ(broken->BrokenGuard(), at);
            const std::vector<const int32_t*> s = sides(a, b);
            EXPECT_FALSE(wide::AllEqualPortable<kHostGuard>(kHostGuardValue, s[0], s[1], s[2], s[3])) << at;
#if CABSIM_WIDE_X86
            if (wide::kAvx2) {
                EXPECT_FALSE(wide::AllEqualAvx2<kHostGuard>(kHostGuardValue, s[0], s[1], s[2], s[3])) << at;
            }
#endif
            (*broken)[at] = was;
        }
    }
    const std::vector<const int32_t*> s = sides(a, b);
    EXPECT_TRUE(wide::AllEqualPortable<kHostGuard>(kHostGuardValue, s[0], s[1], s[2], s[3]));
#if CABSIM_WIDE_X86
    if (wide::kAvx2) {
        EXPECT_TRUE(wide::AllEqualAvx2<kHostGuard>(kHostGuardValue, s[0], s[1], s[2], s[3]));
    }
#endif
}

// The host's checks on the arrays' guards and the reverser, and the frames the session made.
struct Whole {
    BoundsObserver bounds;
    ReverserObserver reverser;
    class Frames : public SessionObserver {
    public:
        bool After(const Session& s) override {
            count += s.frame();
            return true;
        }
        int64_t count = 0;
    } frames;
    int64_t Run(Session& session) { return session.Run({&bounds, &reverser, &frames}); }
    std::string Fault() const { return bounds.failure + reverser.failure; }
};

struct Case {
    Values values;
    uint64_t seed;
};

class SeededSession : public ::testing::TestWithParam<Case> {};

TEST_P(SeededSession, KeepsTheArraysWholeAndTheReverserTheDriversInProcess) {
    cabsignal::ResetAllModules();
    CoreTarget core;
    const SessionPlan plan{GetParam().seed, 40000, kBatteryVehicle, GetParam().values};
    RandomSource values(plan.seed);
    Session session(core, plan, values);
    Whole whole;
    const int64_t calls = whole.Run(session);
    EXPECT_EQ(whole.Fault(), "") << ValuesName(plan.values);
    EXPECT_EQ(calls, plan.calls);
    EXPECT_GT(whole.frames.count, calls / 2) << "a session is mostly frames";
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfValues, SeededSession,
                         ::testing::Values(Case{Values::Plausible, 1}, Case{Values::Hostile, 2},
                                           Case{Values::TimeBackwards, 3}, Case{Values::Everything, 20261221},
                                           Case{Values::Everything, 0xfffffffffffffffful}));

// What the session did with a buffer: calls made, frames, and the last handles.
struct Outcome {
    int64_t calls;
    int64_t frames;
    HandleOutput last;
};

Outcome FromBytes(const std::vector<uint8_t>& bytes) {
    cabsignal::ResetAllModules();
    CoreTarget core;
    const SessionPlan plan{0, 1000000, kBatteryVehicle, Values::Everything};
    BufferSource values(bytes.data(), bytes.size());
    Session session(core, plan, values);
    Whole whole;
    const int64_t calls = whole.Run(session);
    EXPECT_EQ(whole.Fault(), "");
    return {calls, whole.frames.count, session.handles()};
}

TEST(BufferedSession, EndsWithItsBytesAndRepeatsThemExactly) {
    std::vector<uint8_t> bytes(4096);
    RandomSource fill(7);
    for (uint8_t& b : bytes) b = fill.u8();
    const Outcome first = FromBytes(bytes);
    const Outcome again = FromBytes(bytes);
    EXPECT_LT(first.calls, 1000000) << "the session ended with its bytes, not its plan";
    EXPECT_GT(first.frames, 0);
    EXPECT_EQ(first.calls, again.calls);
    EXPECT_EQ(first.frames, again.frames);
    EXPECT_EQ(first.last.brake, again.last.brake);
    EXPECT_EQ(first.last.power, again.last.power);
    // No bytes at all: the host's start-up only (load, Initialize, vehicle record).
    EXPECT_EQ(FromBytes({}).calls, 3);
}

}  // namespace
}  // namespace cabsim
