// Every scenario shipped in scenarios/, run in-process through the library the build made: what
// holds for all of them as the host stops the train at their stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/run/channel_list.h"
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

// The trace's `mode` column is the protection's mode group as the mode-code digits (panels 223
// and 224) show it; the mode indicator, panel 21, departs from it only where the guides say: 6
// in an overspeed trip on the line speed or its curve, 12 in cab signalling with a stop ahead.
// A column read off panel 21, or a digit read wrongly, shows up in the first frame it differs.
TEST_P(CommittedScenario, TheTraceModeColumnIsTheModeCodeAndPanel21DepartsOnlyWhereTheGuidesSay) {
    const Scenario s = ReadScenario(std::string(CABSIM_SCENARIO_DIR) + "/" + GetParam() + ".toml");
    std::FILE* csv = std::tmpfile();
    ASSERT_NE(csv, nullptr);
    RunOptions opts;
    opts.library = CABSIM_TEST_LIBRARY;
    opts.chart = false;
    opts.csv = csv;
    std::string error;
    ASSERT_TRUE(ParseChannelList("panel:21,panel:223-224", opts.csvChannels, error)) << error;
    Results res;
    ASSERT_TRUE(cabsim::Run(s, opts, res, error)) << error;
    std::rewind(csv);
    std::string text;
    for (int c; (c = std::fgetc(csv)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(csv);

    std::istringstream lines(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::map<std::string, size_t> column;
    {
        std::istringstream names(line);
        size_t i = 0;
        for (std::string name; std::getline(names, name, ',');) column[name] = i++;
    }
    for (const char* name : {"time", "mode", "p21_mode", "p223_mode_hundreds", "p224_mode_tens"})
        ASSERT_TRUE(column.count(name)) << "no column " << name << " in " << line;
    std::map<std::pair<int, int>, int> departures;  // (mode, panel 21) -> frames
    for (int row = 2; std::getline(lines, line); ++row) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        ASSERT_GT(cells.size(), column["p224_mode_tens"]) << "row " << row;
        const std::string& time = cells[column["time"]];
        const int mode = std::stoi(cells[column["mode"]]);
        const int shown = std::stoi(cells[column["p21_mode"]]);
        const int code = 10 * std::stoi(cells[column["p223_mode_hundreds"]]) + std::stoi(cells[column["p224_mode_tens"]]);
        ASSERT_EQ(mode, code) << "at " << time << " s the mode column is not the mode-code digits";
        if (shown == mode) continue;
        ASSERT_TRUE((mode == 10 && shown == 6) || (mode == 6 && shown == 12))
            << "at " << time << " s panel 21 shows " << shown << " in mode " << mode;
        ++departures[{mode, shown}];
    }
    // The demo's overspeed trip at 232 s is one on the line speed: the case the discrepancy was seen in.
    if (GetParam() == "demo") {
        EXPECT_GT((departures[{10, 6}]), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CommittedScenario, ::testing::ValuesIn(CommittedScenarios()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace cabsim
