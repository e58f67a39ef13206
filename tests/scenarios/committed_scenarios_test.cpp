// Every scenario shipped in scenarios/, run in-process through the library the build made: what
// holds for all of them as the host stops the train at their stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/run/run.h"
#include "tests/scenarios/built_library.h"
#include "sim/scenario/scenario.h"

namespace cabsim {
namespace {

std::vector<std::string> CommittedScenarios() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(CABSIM_SCENARIO_DIR))
        if (e.path().extension() == ".toml") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CommittedScenario : public ::testing::TestWithParam<std::string> {
protected:
    Results RunIt() {
        const Scenario s = ReadScenario(std::string(CABSIM_SCENARIO_DIR) + "/" + GetParam() + ".toml");
        Results res;
        std::string error;
        EXPECT_TRUE(RunOnBuiltLibrary(s, res, error)) << error;
        return res;
    }
};

// The host opens the doors only once the library has seen the train stand, so an ATO that was
// running into the platform ends its run there (phase 0); opened a frame early, they reach a
// library that still saw the train move, and the ATO is interrupted (9) for the dwell. A run the
// scenario interrupts on purpose is already at 9 while the train stands with its doors shut.
TEST_P(CommittedScenario, EveryAtoStopEndsTheRunUnlessInterruptedBeforeIt) {
    const Results res = RunIt();
    for (const StationResult& st : res.stations) {
        if (!st.arrived) continue;
        SCOPED_TRACE(st.name + " at " + std::to_string(st.arrival) + " s");
        ASSERT_GE(st.atoPhaseStanding, 0) << "no frame with the train standing before the doors opened";
        if (st.atoPhaseStanding == 9) continue;
        EXPECT_EQ(st.atoPhaseStanding, 0) << "the ATO still ran when the doors opened";
        if (st.atoPhaseDoorsOpen >= 0) {
            EXPECT_EQ(st.atoPhaseDoorsOpen, 0) << "opening the doors interrupted the ATO";
        }
        EXPECT_LT(st.arrival, st.doorsOpen) << "the doors opened in the frame the train came to rest";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CommittedScenario, ::testing::ValuesIn(CommittedScenarios()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace cabsim
