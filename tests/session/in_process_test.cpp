// The generated host sessions driving the core linked in, as the fuzzer and the tests use them:
// every kind of values from a seed keeps the host's arrays whole and the reverser the driver's,
// and a session drawn from a byte buffer ends with the buffer and repeats itself exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/atsplugin.h"
#include "sim/session/core_target.h"

namespace cabsim {
namespace {

// After every call: no guard entry of any host array changed; after every frame the reverser
// is the driver's. The first fault is kept with the call that made it.
class Whole : public SessionObserver {
public:
    bool After(const Session& s) override {
        for (int a = 0; a < Session::kArrays; ++a)
            if (!s.array(a).GuardsIntact()) return Fault(s, "wrote outside the " + std::string(s.ArrayRole(a)) + " array");
        if (s.frame() && s.handles().reverser != s.driverReverser())
            return Fault(s, "reverser " + std::to_string(s.handles().reverser) + ", the driver's " +
                                std::to_string(s.driverReverser()));
        frames += s.frame();
        return true;
    }
    bool Fault(const Session& s, const std::string& what) {
        fault = s.Describe() + ": " + what;
        return false;
    }
    std::string fault;
    int64_t frames = 0;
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
    const int64_t calls = session.Run({&whole});
    EXPECT_EQ(whole.fault, "") << ValuesName(plan.values);
    EXPECT_EQ(calls, plan.calls);
    EXPECT_GT(whole.frames, calls / 2) << "a session is mostly frames";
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
    const int64_t calls = session.Run({&whole});
    EXPECT_EQ(whole.fault, "");
    return {calls, whole.frames, session.handles()};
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
