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

}  // namespace
}  // namespace cabsignal::fuzz
