// The periodic timer test and the conversions every module relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/tools.h"

namespace cabsignal {
namespace {

// One poll of the timer. The polls of a case share a slot, so slotAfter is also the starting point
// of the next poll and their order matters.
struct Call {
    int32_t now;
    bool fires;
    int32_t slotAfter;
};
struct TimerCase {
    const char* name;
    int32_t slot;
    int32_t period;
    std::vector<Call> calls;
};

class TimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerTest, FiresAndAdvancesAsSpecified) {
    const TimerCase& c = GetParam();
    // A working copy, because tOn advances the slot it is given and the parameter is const.
    TimerSlot slot = c.slot;
    for (const Call& call : c.calls) {
        EXPECT_EQ(tOn(slot, call.now, c.period), call.fires) << c.name << " at " << call.now;
        EXPECT_EQ(slot, call.slotAfter) << c.name << " at " << call.now;
    }
}

// A poll fires when now minus slot reaches the period, and the slot then moves by one period, not
// to now. From 200 with period 100, a poll at 530 leaves 300, so 531 and 532 fire too, while 599
// is only 99 past 500. Idle -1 follows the same sum: 499 + 1 = 500. In the wrap case the minimum
// plus 89 lies 11 + 89 = 100 past the slot. Cases are named by index because test names may not
// contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Timeline, TimerTest,
    ::testing::Values(
        TimerCase{"unstarted slot starts without firing", 0, 100,
                  {{200, false, 200}, {299, false, 200}, {300, true, 300}}},
        TimerCase{"catching up one period per call", 200, 100,
                  {{530, true, 300}, {531, true, 400}, {532, true, 500}, {599, false, 500}, {600, true, 600}}},
        TimerCase{"stopped slot never fires", -2, 100,
                  {{0, false, -2}, {1000000, false, -2}, {std::numeric_limits<int32_t>::max(), false, -2}}},
        TimerCase{"idle slot fires once now reaches period - 1", -1, 500,
                  {{498, false, -1}, {499, true, 499}, {500, false, 499}}},
        TimerCase{"clock set back waits for a full period", 1000, 100,
                  {{500, false, 1000}, {1099, false, 1000}, {1100, true, 1100}}},
        TimerCase{"period 0 fires on every call at or after the slot", 50, 0,
                  {{50, true, 50}, {49, false, 50}, {60, true, 50}}},
        TimerCase{"difference wraps in 32 bits without overflow", std::numeric_limits<int32_t>::max() - 10, 100,
                  {{std::numeric_limits<int32_t>::min() + 88, false, std::numeric_limits<int32_t>::max() - 10},
                   {std::numeric_limits<int32_t>::min() + 89, true, std::numeric_limits<int32_t>::min() + 89}}}),
    [](const ::testing::TestParamInfo<TimerCase>& p) { return "Case" + std::to_string(p.index); });

// A plain cast of NaN or an out-of-range double is undefined in C++, hence the saturated results
// and 0 for NaN. The -0.5 row tells truncation from floor, which would give -1.
TEST(Conversions, TruncateTowardZeroAndSaturateWithoutUndefinedBehaviour) {
    const struct {
        double x;
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483647.9, 2147483647},
        {-2147483648.9, -2147483648},
        {1e300, std::numeric_limits<int32_t>::max()},
        {-1e300, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncToInt(c.x), c.expected) << c.x;
}

// The second argument is the place value and the third ten times it: 345678 leaves 5678 below 1e4,
// and 5678 / 1e3 truncates to 5. Digits of negative values come out without a sign, and NaN gives
// 0.
TEST(Conversions, DecimalDigitsOfPositiveAndNegativeValues) {
    EXPECT_EQ(DecimalDigit(345678.0, 1e3, 1e4), 5);
    EXPECT_EQ(DecimalDigit(345678.0, 1e5, 1e6), 3);
    EXPECT_EQ(DecimalDigit(-362.8, 1e2, 1e3), 3);
    EXPECT_EQ(DecimalDigit(-362.8, 1e1, 1e2), 6);
    EXPECT_EQ(DecimalDigit(-362.8, 1e0, 1e1), 2);
    EXPECT_EQ(DecimalDigit(std::nan(""), 1e0, 1e1), 0);
}

}  // namespace
}  // namespace cabsignal
