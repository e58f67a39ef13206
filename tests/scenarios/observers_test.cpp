// What the host checks and notes after every frame: the handles the library returned held to the
// vehicle's ranges, the protection's interventions and vigilance steps, the station stops.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/run/contract.h"
#include "sim/run/interventions.h"
#include "sim/run/recording.h"

namespace cabsim {
namespace {

// Each handle is applied as the library returned it inside its range, bounds included, and as
// the nearest bound outside it; only its first frame outside is reported, and the count of
// frames at the end. The constant speed is no handle: whatever it holds passes.
TEST(Observers, TheHandlesAreHeldToTheVehiclesRanges) {
    Vehicle v;
    v.brakeNotches = 8;  // brake 0 to 9 with the emergency notch
    v.powerNotches = 5;
    struct Case {
        HandleOutput returned, applied;
        int brake, power, reverser;  // frames outside so far, each
    } cases[] = {
        {{0, 0, -1, 0}, {0, 0, -1, 0}, 0, 0, 0},
        {{9, 5, 1, 0}, {9, 5, 1, 0}, 0, 0, 0},
        {{4, 2, 0, INT32_MIN}, {4, 2, 0, INT32_MIN}, 0, 0, 0},
        {{4, 2, 0, INT32_MAX}, {4, 2, 0, INT32_MAX}, 0, 0, 0},
        {{10, 2, 0, 0}, {9, 2, 0, 0}, 1, 0, 0},
        {{-1, 2, 0, 0}, {0, 2, 0, 0}, 2, 0, 0},
        {{4, 6, 0, 0}, {4, 5, 0, 0}, 2, 1, 0},
        {{4, -1, 0, 0}, {4, 0, 0, 0}, 2, 2, 0},
        {{4, 2, 2, 0}, {4, 2, 1, 0}, 2, 2, 1},
        {{4, 2, -2, 0}, {4, 2, -1, 0}, 2, 2, 2},
        {{INT32_MIN, INT32_MAX, INT32_MIN, 7}, {0, 5, -1, 7}, 3, 3, 3},
        {{INT32_MAX, INT32_MIN, INT32_MAX, 7}, {9, 0, 1, 7}, 4, 4, 4},
        {{9, 0, 1, 0}, {9, 0, 1, 0}, 4, 4, 4},
    };
    HandleContract contract(v);
    std::vector<std::string> faults;
    int64_t frame = 0;
    for (const Case& c : cases) {
        HandleOutput out = c.returned;
        const size_t before = faults.size();
        contract.Apply(out, 0.5, frame, faults);
        const std::string what = "frame " + std::to_string(frame);
        EXPECT_EQ(out.brake, c.applied.brake) << what;
        EXPECT_EQ(out.power, c.applied.power) << what;
        EXPECT_EQ(out.reverser, c.applied.reverser) << what;
        EXPECT_EQ(out.constantSpeed, c.applied.constantSpeed) << what;
        // A handle's first frame outside is reported, with the frame.
        const bool first = (c.returned.brake != c.applied.brake && c.brake == 1) ||
                           (c.returned.power != c.applied.power && c.power == 1) ||
                           (c.returned.reverser != c.applied.reverser && c.reverser == 1);
        if (first) {
            ASSERT_GT(faults.size(), before) << what;
            EXPECT_NE(faults.back().find("(frame " + std::to_string(frame) + ")"), std::string::npos) << faults.back();
        } else {
            EXPECT_EQ(faults.size(), before) << what;
        }
        ++frame;
    }
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0], "the library returned brake 10 at 0.500 s (frame 4), outside 0 to 9; applied as 9");
    EXPECT_EQ(faults[1], "the library returned power 6 at 0.500 s (frame 6), outside 0 to 5; applied as 5");
    EXPECT_EQ(faults[2], "the library returned reverser 2 at 0.500 s (frame 8), outside -1 to 1; applied as 1");
    contract.Finish(faults);
    const std::vector<std::string> counts(faults.begin() + 3, faults.end());
    EXPECT_EQ(counts, (std::vector<std::string>{"the library returned brake outside 0 to 9 in 4 frames in all",
                                                "the library returned power outside 0 to 5 in 4 frames in all",
                                                "the library returned reverser outside -1 to 1 in 4 frames in all"}));
}

// Each intervention is noted with the permitted speed shown in the frame just before it, whatever
// was shown before that frame or while an earlier one held the train; it is released where the
// mode leaves the trip modes. Every step of the vigilance cycle is noted, and the top speed and the
// largest excess over the permitted speed with where they were.
TEST(Observers, InterventionsCarryThePermittedSpeedShownJustBefore) {
    using namespace cabsignal;
    const double none = std::nan("");
    struct Step {
        int mode;
        double permitted;
        float speed;
        int dvs;
    } steps[] = {
        {kShownCabSignalling, 80.0, 70.0f, 0},
        {kShownCabSignalling, 85.0, 90.0f, 1},  // 5 over
        {kShownTrip, none, 96.0f, 1},           // begins: 85 was shown the frame before
        {kShownTrip, none, 60.0f, 2},
        {kShownRestricted, 25.0, 20.0f, 0},  // released
        {kShownRestricted, 25.0, 33.0f, 0},  // 8 over
        {kShownRollbackTrip, none, 31.0f, 0},
        {kShownTestMoveTrip, none, 30.0f, 0},  // the same intervention still holds
        {kShownFollow, 40.0, 10.0f, 0},        // released
        {kShownFollow, 45.0, 53.0f, 0},        // 8 over again: the first place stays
        {kShownTestMoveTrip, none, 12.0f, 3},  // begins: 45
    };
    Results res;
    InterventionLog log(res);
    ChannelRecorder recorder;
    Observation obs;
    GuardedArray panel;
    ATS_VEHICLESTATE st{};
    HandleOutput out{};
    ShownFrame f{0, 0, 0.0, st, out, panel.data(), nullptr, 0, 0.0, 0.0, obs, recorder};
    for (const Step& s : steps) {
        f.time = 0.5 * static_cast<double>(f.number);
        f.mode = s.mode;
        f.permitted = s.permitted;
        st.speed = s.speed;
        st.location = 100.0 * static_cast<double>(f.number);
        panel[kPanelMode] = s.mode;
        panel[kPanelDvsStage] = s.dvs;
        log.Frame(f);
        ++f.number;
    }
    ASSERT_EQ(res.interventions.size(), 3u);
    struct Want {
        double time, permitted, released;
        int mode;
    } want[] = {{1.0, 85.0, 2.0, kShownTrip}, {3.0, 25.0, 4.0, kShownRollbackTrip}, {5.0, 45.0, -1.0, kShownTestMoveTrip}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(res.interventions[i].time, want[i].time) << i;
        EXPECT_EQ(res.interventions[i].permitted, want[i].permitted) << i;
        EXPECT_EQ(res.interventions[i].released, want[i].released) << i;
        EXPECT_EQ(res.interventions[i].mode, want[i].mode) << i;
    }
    EXPECT_EQ(res.interventions[0].why, "overspeed: 96.0 km/h against 85 km/h permitted");
    ASSERT_EQ(res.dvs.size(), 4u);
    const int dvs[][3] = {{1, 0, 1}, {3, 1, 2}, {4, 2, 0}, {10, 0, 3}};  // frame, from, to
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(res.dvs[i].time, 0.5 * dvs[i][0]) << i;
        EXPECT_EQ(res.dvs[i].from, dvs[i][1]) << i;
        EXPECT_EQ(res.dvs[i].to, dvs[i][2]) << i;
    }
    EXPECT_EQ(res.topSpeed, 96.0f);
    EXPECT_EQ(res.topSpeedAt, 200.0);
    EXPECT_EQ(res.maxOver, 8.0);
    EXPECT_EQ(res.maxOverAt, 500.0);
    EXPECT_EQ(res.maxOverPermitted, 25.0);
}

}  // namespace
}  // namespace cabsim
