// The guides as tests: every statement in docs/driving.md, docs/routes.md, the notes of
// docs/channels.md, what docs/scenarios.md says the cab does, and the route checks' explanations
// (docs/lint.md, `cabsim lint --explain`) about what the cab or the train does names a scenario
// and a condition, `[scenario: `condition`]` (or `never` before the condition), and each one must
// hold in a run of that scenario through the library this tree built. A statement left with only
// `[scenario]` names no condition and fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/run/run.h"
#include "tests/scenarios/built_library.h"
#include "sim/scenario/scenario.h"

namespace cabsim {
namespace {

struct Claim {
    std::string where;  // docs/driving.md:42
    std::string scenario, condition;
    bool never = false;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every bracket that names a committed scenario: with its condition, or bare.
void Collect(const std::string& doc, std::vector<Claim>& claims, std::vector<std::string>& bare,
             const std::vector<std::string>& scenarios) {
    const std::string text = Read(std::string(CABSIM_DOCS_DIR) + "/" + doc);
    ASSERT_FALSE(text.empty()) << doc;
    const std::regex tagged(R"(\[([A-Za-z_0-9/]+): (never )?`([^`]+)`\])");
    const std::regex plain(R"(\[([a-z_0-9]+(, [a-z_0-9]+)*)\])");
    std::istringstream lines(text);
    std::string line;
    bool code = false;
    for (int n = 1; std::getline(lines, line); ++n) {
        if (line.rfind("```", 0) == 0) code = !code;
        if (code) continue;
        const std::string where = "docs/" + doc + ":" + std::to_string(n);
        for (std::sregex_iterator i(line.begin(), line.end(), tagged), e; i != e; ++i)
            claims.push_back(Claim{where, (*i)[1], (*i)[3], (*i)[2].matched});
        for (std::sregex_iterator i(line.begin(), line.end(), plain), e; i != e; ++i) {
            std::stringstream names((*i)[1].str());
            for (std::string name; std::getline(names >> std::ws, name, ',');)
                if (std::find(scenarios.begin(), scenarios.end(), name) != scenarios.end())
                    bare.push_back(where + ": [" + (*i)[1].str() + "]");
        }
    }
}

std::vector<std::string> Scenarios() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(CABSIM_SCENARIO_DIR))
        if (e.path().extension() == ".toml") names.push_back(e.path().stem().string());
    return names;
}

TEST(Guides, EveryStatementAboutTheCabHoldsInTheScenarioItNames) {
    const std::vector<std::string> scenarios = Scenarios();
    std::vector<Claim> claims;
    std::vector<std::string> bare;
    for (const char* doc : {"driving.md", "routes.md", "channels.md", "lint.md", "scenarios.md"}) Collect(doc, claims, bare, scenarios);
    for (const std::string& b : bare) ADD_FAILURE() << b << " names a scenario but no condition";
    EXPECT_GT(claims.size(), 30u) << "the guides' statements were not found";

    std::map<std::string, std::vector<const Claim*>> byScenario;
    for (const Claim& c : claims) byScenario[c.scenario].push_back(&c);
    for (const auto& [name, list] : byScenario) {
        SCOPED_TRACE(name);
        // A committed scenario by its name, or a test's own by its path under tests/
        // ("lint/R302_line_change_zero_speed": a route check's fixture).
        const bool fixture = name.find('/') != std::string::npos;
        ASSERT_TRUE(fixture || std::find(scenarios.begin(), scenarios.end(), name) != scenarios.end())
            << list.front()->where << ": no scenario " << name;
        Scenario s = ReadScenario(fixture ? std::string(CABSIM_TESTS_DIR) + "/" + name + ".toml"
                                          : std::string(CABSIM_SCENARIO_DIR) + "/" + name + ".toml");
        const size_t seen0 = s.expect.seen.size(), never0 = s.expect.never.size();
        for (const Claim* c : list) {
            Condition cond;
            std::string error;
            ASSERT_TRUE(cond.Parse(c->condition, error)) << c->where << ": " << error;
            (c->never ? s.expect.never : s.expect.seen).push_back(cond);
        }
        Results res;
        std::string error;
        ASSERT_TRUE(RunOnBuiltLibrary(s, res, error)) << error;
        size_t seen = seen0, never = never0;
        for (const Claim* c : list) {
            if (c->never) {
                EXPECT_LT(res.neverAt[never], 0.0) << c->where << ": [" << name << ": never `" << c->condition
                                                   << "`] held at " << res.neverAt[never] << " s";
                ++never;
            } else {
                EXPECT_GE(res.seenAt[seen], 0.0) << c->where << ": [" << name << ": `" << c->condition
                                                 << "`] never held";
                ++seen;
            }
        }
    }
}

}  // namespace
}  // namespace cabsim
