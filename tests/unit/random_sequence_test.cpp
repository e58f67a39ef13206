// Long seeded random sequences of host calls, the fuzzer's decoder fed from a generator instead
// of a corpus, so that every test run covers arbitrary call orders and values without clang.
#include <gtest/gtest.h>

#include "fuzz/sequence.h"

namespace cabsignal::fuzz {
namespace {

// Eight sequences of 125000 calls: a million calls per run.
constexpr uint64_t kCallsPerSeed = 125000;

class RandomSequence : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomSequence, KeepsEveryInvariantAfterEveryCall) {
    static Harness h;  // large arrays; one per process is enough
    h.Start();
    RandomSource src(GetParam());
    h.Run(src, kCallsPerSeed);
    EXPECT_FALSE(h.failed()) << "seed " << GetParam() << ": " << h.message();
    EXPECT_GE(h.calls(), kCallsPerSeed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence,
                         ::testing::Values(1u, 2u, 3u, 0x5eedu, 20261221u, 0xdeadbeefu, 0x0123456789abcdefu,
                                           0xfffffffffffffffful));

// The sequences are worth as much as the states they reach: the protection's modes, every ATO
// phase, the vigilance alarm, the continuous wiper and shown rain drops, a train at speed.
struct Reached {
    bool mode[200] = {};
    bool atorun[10] = {};
    bool dvsAlarm = false;
    bool wiperContinuous = false;
    bool dropsShown = false;
    bool atSpeed = false;
};
Reached reached;

void Record() {
    if (prot.trainmode >= 0 && prot.trainmode < 200) reached.mode[prot.trainmode] = true;
    if (ato.atorun >= 0 && ato.atorun < 10) reached.atorun[ato.atorun] = true;
    reached.dvsAlarm |= ato.dvsmode == 4;
    reached.wiperContinuous |= shield.wiperMode == 2;
    reached.dropsShown |= shield.unusedDrops < gOpts[optDropCount];
    reached.atSpeed |= frame.gState.speed > 60.0f;
}

TEST(RandomSequenceReach, ReachesTheDeepStatesOfARun) {
    static Harness h;
    reached = Reached{};
    h.SetObserver(&Record);
    for (uint64_t seed : {1u, 2u}) {
        h.Start();
        RandomSource src(seed);
        h.Run(src, kCallsPerSeed);
        ASSERT_FALSE(h.failed()) << h.message();
    }
    for (int mode : {30, 40, 51, 61, 63, 81, 101, 102, 103, 150, 160, 170, 180})
        EXPECT_TRUE(reached.mode[mode]) << "mode " << mode << " never reached";
    for (int run : {1, 2, 3, 4, 9}) EXPECT_TRUE(reached.atorun[run]) << "ATO phase " << run << " never reached";
    EXPECT_TRUE(reached.dvsAlarm);
    EXPECT_TRUE(reached.wiperContinuous);
    EXPECT_TRUE(reached.dropsShown);
    EXPECT_TRUE(reached.atSpeed);
}

}  // namespace
}  // namespace cabsignal::fuzz
