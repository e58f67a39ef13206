// What the guides show cabsim printing is what it prints: a block of summary output in
// docs/routes.md or docs/driving.md (a fenced block whose lines are indented, as the summary's
// are) must appear line for line in the summary of the scenario named last before it as
// `cabsim scenarios/NAME.toml` (or `cabsim tests/scenarios/NAME.toml`), run through the library
// this tree built.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cli/summary.h"
#include "sim/run/expectations.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"
#include "tests/scenarios/built_library.h"

namespace cabsim {
namespace {

struct Shown {
    std::string where, scenario;
    std::vector<std::string> lines;
};

std::vector<Shown> SummaryBlocks(const std::string& doc) {
    std::ifstream in(std::string(CABSIM_DOCS_DIR) + "/" + doc);
    const std::regex named(R"(`cabsim ((tests/)?scenarios/[a-z_0-9]+)\.toml`)");
    std::vector<Shown> blocks;
    std::string line, scenario;
    bool code = false;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("```", 0) == 0) {
            code = !code;
            if (code) blocks.push_back(Shown{"docs/" + doc + ":" + std::to_string(n + 1), scenario, {}});
            else if (blocks.back().lines.empty() || blocks.back().lines.front().rfind("  ", 0) != 0) blocks.pop_back();
            continue;
        }
        if (code) {
            blocks.back().lines.push_back(line);
            continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, named)) scenario = m[1];
    }
    return blocks;
}

std::string Summary(const std::string& name) {
    const Scenario s = ReadScenario(std::string(CABSIM_TESTS_DIR) + "/../" + name + ".toml");
    Results res;
    std::string error;
    if (!RunOnBuiltLibrary(s, res, error)) return "cannot run " + name + ": " + error;
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return "no temporary file";
    PrintSummary(f, s, res, CheckExpectations(s, res));
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

TEST(GuidesOutput, EverySummaryBlockIsWhatTheRunPrints) {
    int checked = 0;
    for (const char* doc : {"routes.md", "driving.md"}) {
        for (const Shown& b : SummaryBlocks(doc)) {
            SCOPED_TRACE(b.where);
            ASSERT_FALSE(b.scenario.empty()) << "no `cabsim scenarios/NAME.toml` before the block";
            std::string block;
            for (const std::string& l : b.lines) block += l + "\n";
            const std::string printed = Summary(b.scenario);
            EXPECT_NE(printed.find(block), std::string::npos)
                << "the block is not what `cabsim " << b.scenario << ".toml` prints:\n"
                << block << "--- it prints:\n"
                << printed;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no summary block found in the guides";
}

}  // namespace
}  // namespace cabsim
