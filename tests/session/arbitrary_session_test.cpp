// Arbitrary sessions into the core linked in, with the fuzzer's observers after every call: long
// seeded ones (the fuzzer's sessions drawn from a generator instead of a corpus, so that every
// test run covers arbitrary call orders and values without clang), and the committed fuzz corpus,
// each of whose seeds must still reach the state it was written for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/session/core_checks.h"
#include "sim/session/core_target.h"
#include "sim/session/observers.h"

namespace cabsim {
namespace {

using namespace cabsignal;

// Eight sessions of 125000 calls: a million calls per run.
constexpr int64_t kCallsPerSeed = 125000;

// The host's array checks and the core's invariants over one arbitrary session; the first fault.
struct Checked {
    InProcessChecks checks;

    int64_t Run(ValueSource& values, int64_t calls, SessionObserver* more = nullptr) {
        ResetAllModules();
        CoreTarget core;
        Session session(core, SessionPlan{0, calls, kBatteryVehicle, Values::Arbitrary}, values);
        std::vector<SessionObserver*> observers = checks.Observers();
        if (more != nullptr) observers.push_back(more);
        return session.Run(observers);
    }
    int64_t Run(uint64_t seed, SessionObserver* more = nullptr) {
        RandomSource values(seed);
        return Run(values, kCallsPerSeed, more);
    }
    std::string Fault() const { return checks.Fault(); }
};

class RandomSequence : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomSequence, KeepsEveryInvariantAfterEveryCall) {
    static Checked checked;  // large arrays; one per process is enough
    checked = Checked{};
    const int64_t calls = checked.Run(GetParam());
    EXPECT_EQ(checked.Fault(), "") << "seed " << GetParam();
    EXPECT_EQ(calls, kCallsPerSeed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSequence,
                         ::testing::Values(1u, 2u, 3u, 0x5eedu, 20261221u, 0xdeadbeefu, 0x0123456789abcdefu,
                                           0xfffffffffffffffful));

// The sessions are worth as much as the states they reach: the protection's modes, every ATO
// phase, the vigilance alarm, the continuous wiper and shown rain drops, a train at speed, and
// the host's own odd moves (Dispose mid-run, a frame without arrays).
class Reach : public SessionObserver {
public:
    bool After(const Session& s) override {
        if (prot.trainmode >= 0 && prot.trainmode < 200) mode[prot.trainmode] = true;
        if (ato.atorun >= 0 && ato.atorun < 10) atorun[ato.atorun] = true;
        dvsAlarm |= ato.dvsmode == 4;
        wiperContinuous |= shield.wiperMode == 2;
        dropsShown |= shield.unusedDrops < gOpts[optDropCount];
        atSpeed |= frame.gState.speed > 60.0f;
        disposed |= std::string(s.name()) == "Dispose";
        arrayless |= s.frame() && (s.panelArray() < 0 || s.soundArray() < 0);
        return true;
    }
    // What was reached, by name: "mode 63", "ATO phase 4", "vigilance alarm", ...
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (int m = 0; m < 200; ++m)
            if (mode[m]) names.insert("mode " + std::to_string(m));
        for (int r = 0; r < 10; ++r)
            if (atorun[r]) names.insert("ATO phase " + std::to_string(r));
        const std::pair<bool, const char*> flags[] = {
            {dvsAlarm, "vigilance alarm"}, {wiperContinuous, "wiper continuous"}, {dropsShown, "drops shown"},
            {atSpeed, "above 60 km/h"},    {disposed, "Dispose"},                  {arrayless, "frame without an array"}};
        for (const auto& [reached, name] : flags)
            if (reached) names.insert(name);
        return names;
    }
    bool mode[200] = {};
    bool atorun[10] = {};
    bool dvsAlarm = false;
    bool wiperContinuous = false;
    bool dropsShown = false;
    bool atSpeed = false;
    bool disposed = false;
    bool arrayless = false;
};

TEST(RandomSequenceReach, ReachesTheDeepStatesOfARun) {
    static Checked checked;
    static Reach reached;
    for (uint64_t seed : {1u, 2u}) {
        checked = Checked{};
        checked.Run(seed, &reached);
        ASSERT_EQ(checked.Fault(), "") << "seed " << seed;
    }
    for (int mode : {30, 40, 51, 61, 63, 81, 101, 102, 103, 150, 160, 170, 180})
        EXPECT_TRUE(reached.mode[mode]) << "mode " << mode << " never reached";
    for (int run : {1, 2, 3, 4, 9}) EXPECT_TRUE(reached.atorun[run]) << "ATO phase " << run << " never reached";
    EXPECT_TRUE(reached.dvsAlarm);
    EXPECT_TRUE(reached.wiperContinuous);
    EXPECT_TRUE(reached.dropsShown);
    EXPECT_TRUE(reached.atSpeed);
}

// Each committed seed of the fuzz corpus (fuzz/make_seeds.py) keeps every invariant and still
// reaches what it was written for: a change of the sessions' byte format that strands the
// corpus shows here, not as a fuzzer that quietly stopped reaching deep states.
struct Seed {
    const char* file;
    std::vector<std::string> reaches;
};
void PrintTo(const Seed& seed, std::ostream* out) { *out << seed.file; }

const Seed kSeeds[] = {
    {"ato_run", {"mode 63", "ATO phase 1", "ATO phase 2", "ATO phase 3", "vigilance alarm", "above 60 km/h"}},
    {"ato_two_stations", {"ATO phase 3", "ATO phase 9"}},
    {"ato_line_speed_step", {"mode 61", "ATO phase 3"}},
    {"ato_held_at_authority_end", {"mode 63", "ATO phase 4"}},
    {"ato_vigilance", {"vigilance alarm"}},
    {"follow_beacon", {"mode 82"}},
    {"hostile_frames", {"mode 102", "frame without an array"}},
    {"overspeed_release", {"mode 61"}},
    {"rain_wiper_gaps", {"wiper continuous", "drops shown"}},
    {"ready_sequence", {"mode 51", "mode 150"}},
    {"reinit_dispose", {"Dispose", "frame without an array"}},
    {"self_test", {"mode 30", "mode 40"}},
};

class CorpusSeed : public ::testing::TestWithParam<Seed> {};

TEST_P(CorpusSeed, KeepsEveryInvariantAndReachesWhatItWasWrittenFor) {
    const std::filesystem::path path = std::filesystem::path(CABSIGNAL_FUZZ_CORPUS) / GetParam().file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no seed " << path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static Checked checked;
    static Reach reached;
    checked = Checked{};
    reached = Reach{};
    BufferSource values(bytes.data(), bytes.size());
    checked.Run(values, 20000, &reached);
    EXPECT_EQ(checked.Fault(), "");
    const std::set<std::string> names = reached.Names();
    for (const std::string& state : GetParam().reaches) EXPECT_TRUE(names.count(state)) << state << " never reached";
}

INSTANTIATE_TEST_SUITE_P(Committed, CorpusSeed, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<Seed>& seed) { return std::string(seed.param.file); });

// Every seed is in the table: a seed added to the corpus says what it is for.
TEST(Corpus, EverySeedIsInTheTable) {
    std::set<std::string> listed;
    for (const Seed& seed : kSeeds) listed.insert(seed.file);
    for (const auto& entry : std::filesystem::directory_iterator(CABSIGNAL_FUZZ_CORPUS))
        EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path();
}

}  // namespace
}  // namespace cabsim
