// The route model's reading of single beacons, the beacon table reader, and rule levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "sim/lint/lint.h"
#include "sim/route/route_model.h"
#include "sim/run/beacon_record.h"
#include "plugin/channels.h"
#include "sim/scenario/beacon_table.h"

namespace cabsim {
namespace {

using route::Effect;

struct ReadingCase {
    int type, signal;
    double position;
    int data;
    Effect effect;
    double authority;  // AuthorityEnd only
    const char* describe;  // a part of Describe()
};

TEST(RouteModel, ReadsEachBeaconAsTheLibraryDoes) {
    const ReadingCase cases[] = {
        {1, 0, 102620.0, 1, Effect::AuthorityEnd, 102430.0, "correction window 102600..102650"},
        {1, 0, 102600.0, 0, Effect::AuthorityEnd, 102600.0, "authority ends at 102600.0 m; ATO leaves"},
        {1, 0, 102650.0, 13, Effect::AuthorityEnd, 102650.0, "direction 3"},
        {2, 0, 104100.0, 104180, Effect::AuthorityEnd, 104100.0, "ATO: next stop 104180 m"},
        {2, 0, 104300.0, 0, Effect::AuthorityEnd, 104205.0, "moved it from 104300.0 m"},
        {2, 0, 102200.0, 1, Effect::NextSection, 0, "next section to 102200.0 m"},
        {2, 0, 102200.0, 2, Effect::ExtensionArmed, 0, "extension armed"},
        {2, 0, 102200.0, 20, Effect::Ignored, 0, "ignored"},
        {2, 0, 102200.0, -1, Effect::Ignored, 0, "ignored"},
        {11, 0, 100000.0, 999, Effect::LineSpeed, 0, "999 km/h at once"},
        {11, 0, 100000.0, 1000, Effect::LineSpeedChange, 0, "0 km/h from 1000.0 m (behind the beacon"},
        {11, 0, 100000.0, 45101000, Effect::LineSpeedChange, 0, "45 km/h from 101000.0 m"},
        {12, 3, 108800.0, 109980, Effect::FollowEntry, 0, "follow entry at 50 km/h"},
        {12, 0, 108800.0, 109980, Effect::Headway, 0, "headway"},
        {12, 5, 108800.0, 109980, Effect::FollowPointOnly, 0, "no follow entry"},
        {5, 0, 0, 2, Effect::Docking, 0, "panel 42"},
        {5, 0, 0, 3, Effect::Ignored, 0, "ignored"},
        {7, 0, 0, 0, Effect::Ignored, 0, "beacon type 7"},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " signal " << c.signal << " data " << c.data);
        const route::Reading r = route::Interpret(c.type, c.signal, c.position, c.data);
        EXPECT_EQ(r.effect, c.effect);
        if (c.effect == Effect::AuthorityEnd) {
            EXPECT_EQ(r.authority, c.authority);
        }
        EXPECT_NE(route::Describe(r).find(c.describe), std::string::npos) << route::Describe(r);
    }
}

TEST(RouteModel, FollowModeTakesTheBeaconPositionUncorrected) {
    const route::Reading r = route::Interpret(1, 0, 110200.0, 0);
    EXPECT_NE(route::Describe(r, 8, 6).find("authority ends at 110200.0 m (uncorrected)"), std::string::npos);
    EXPECT_NE(route::Describe(r, 8, 3).find("follow stop point moves to 110200.0 m"), std::string::npos);
    EXPECT_NE(route::Describe(r, 6, 6).find("authority ends at 109980.0 m"), std::string::npos);
}

class BeaconTable : public testing::Test {
protected:
    std::string Write(const std::string& text) {
        path_ = (std::filesystem::temp_directory_path() / ("cabsim_table_" + std::to_string(::getpid()) + ".csv")).string();
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::string path_;
};

TEST_F(BeaconTable, ReadsWhatASpreadsheetExports) {
    std::vector<Beacon> rows;
    std::string err;
    const std::string p = Write("\xEF\xBB\xBFposition,type,signal,to,data,note\r\n"
                                "99250, 2 ,,99700,102400,\"Harbour, next stop \"\"Mill Lane\"\"\"\r\n"
                                ",,,,,\r\n"
                                "108800,12,3,109500,109980,\r\n");
    ASSERT_TRUE(ReadBeaconTable(p, rows, err)) << err;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at, 99250.0);
    EXPECT_EQ(rows[0].type, 2);
    EXPECT_TRUE(rows[0].absolute);
    EXPECT_EQ(rows[0].to, 99700.0);
    EXPECT_EQ(rows[0].note, "Harbour, next stop \"Mill Lane\"");
    EXPECT_EQ(rows[0].where.line, 2);
    EXPECT_EQ(rows[1].signal, 3);
    EXPECT_EQ(rows[1].where.line, 4);
}

TEST_F(BeaconTable, OneSignRuleForEveryNumberColumn) {
    // A leading '+' as TOML allows it, in integer and number columns alike.
    std::vector<Beacon> rows;
    std::string err;
    ASSERT_TRUE(ReadBeaconTable(Write("position,type,to,data\n+99250,+2,+99700.5,+80\n"), rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at, 99250.0);
    EXPECT_EQ(rows[0].type, 2);
    EXPECT_EQ(rows[0].to, 99700.5);
    EXPECT_EQ(rows[0].data, 80);
    // Two signs are refused in both.
    for (const char* row : {"+-99250,2,99700,80", "99250,+-2,99700,80", "99250,2,++99700,80", "99250,2,99700,+"}) {
        rows.clear();
        EXPECT_FALSE(ReadBeaconTable(Write(std::string("position,type,to,data\n") + row + "\n"), rows, err)) << row;
        EXPECT_NE(err.find("expected a"), std::string::npos) << row << ": " << err;
    }
}

TEST_F(BeaconTable, NamesTheCellOfEachFault) {
    const struct {
        std::string text;
        const char* where;
    } cases[] = {
        {"type,data\n11,80\n", ":1:1: the header needs a 'position' column"},
        {"position,type,position\n", ":1:15: column 'position' given twice"},
        {"position,type,data\n99250,11,80.5\n", ":2:10: data: expected an integer, got '80.5'"},
        {"position,type,data\n99250,11,3000000000\n", ":2:10: data: integer out of the 32-bit range"},
        {"position,type\n99250,\n", ":2:1: type: missing"},
        // A cell of a megabyte is named by its start, not echoed whole.
        {"position,type,data\n99250,11," + std::string(1000000, '7') + "x\n",
         ":2:10: data: expected an integer, got '7777777777777777777777777777777777777777... (1000001 characters)'"},
        {"", ":1:1: empty table"},
    };
    for (const auto& c : cases) {
        std::vector<Beacon> rows;
        std::string err;
        EXPECT_FALSE(ReadBeaconTable(Write(c.text), rows, err));
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
    }
}

TEST_F(BeaconTable, ReadsStationsInTheirOrder) {
    std::vector<Station> rows;
    std::string err;
    ASSERT_TRUE(ReadStationTable(Write("name,stop,dwell,doors,window,pass\n"
                                       "Northgate,10000,15,,,\n\"Elm Park, east\",12000,20,right,2.5,yes\n"),
                                 rows, err))
        << err;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].doors, "left");
    EXPECT_EQ(rows[0].dwell, 15.0);
    EXPECT_EQ(rows[1].name, "Elm Park, east");
    EXPECT_EQ(rows[1].window, 2.5);
    EXPECT_TRUE(rows[1].pass);
    const struct {
        const char* text;
        const char* where;
    } faults[] = {
        {"name,dwell\nA,10\n", ":1:1: the header needs a 'stop' column"},
        {"name,stop,doors\nA,100,up\n", ":2:7: doors: expected left, right or both"},
        {"name,stop\nA,100\nB,90\n", ":3:3: stop: stations must be listed in the order"},
        {"name,stop,pass\nA,100,maybe\n", ":2:7: pass: expected true or false"},
    };
    for (const auto& f : faults) {
        rows.clear();
        EXPECT_FALSE(ReadStationTable(Write(f.text), rows, err));
        EXPECT_NE(err.find(f.where), std::string::npos) << err;
    }
}

TEST(LintSettings, LaterSettingsWinAndNamesResolve) {
    lint::Settings s;
    const lint::Rule& r = *lint::FindRule("R603");
    EXPECT_EQ(&r, lint::FindRule("beacon-behind-start"));
    EXPECT_EQ(s.LevelOf(r), lint::Level::Warn);
    EXPECT_TRUE(s.Set("layout", lint::Level::Allow));
    EXPECT_EQ(s.LevelOf(r), lint::Level::Allow);
    EXPECT_TRUE(s.Set("R603", lint::Level::Deny));
    EXPECT_EQ(s.LevelOf(r), lint::Level::Deny);
    EXPECT_EQ(s.Origin(r), "--deny R603");
    EXPECT_FALSE(s.Set("no-such-rule", lint::Level::Deny));
}

TEST(LintRules, EveryRuleIsDocumentedUnderTheFixedHeadings) {
    for (const lint::Rule* r : lint::Rules()) {
        SCOPED_TRACE(r->id);
        const std::string e = r->explanation;
        for (const char* h : {"### What it does", "### Why is this bad?", "### Example", "Use instead"})
            EXPECT_NE(e.find(h), std::string::npos) << h;
    }
}

// What a rule's explanation says the train does is shown by a run: each names its own fixture
// with a condition at least once ([lint/R101_authority_in_correction_window: `...`]), which the
// guides' test then runs through the library.
TEST(LintRules, EveryExplanationNamesItsFixtureRun) {
    for (const lint::Rule* r : lint::Rules()) {
        SCOPED_TRACE(r->id);
        std::string fixture = std::string("[lint/") + r->id + "_" + r->name + ": ";
        std::replace(fixture.begin(), fixture.end(), '-', '_');
        EXPECT_NE(std::string(r->explanation).find(fixture), std::string::npos) << fixture;
    }
}

// Rules follow what the train reads: a beacon behind the start position is never read, so
// only R603 sees it, and every other rule speaks as if it were not there. Carrying the first
// station's next stop, it leaves the ATO without a stop to start for.
TEST(LintRules, ABeaconTheTrainNeverReadsIsAbsentForEveryRuleButTheLayoutOnes) {
    const std::string route = R"(name = "t"
[run]
start_position = 99250.0
end_time = 60
[vehicle]
brake_notches = 8
power_notches = 1
brake_decel = [0.125, 0.25, 0.375, 0.5, 0.65, 0.8, 0.95, 1.05]
emergency_decel = 1.25
brake_pressure = [50000, 100000, 150000, 200000, 250000, 300000, 350000, 400000]
emergency_pressure = 440000
[vehicle.traction]
speeds = [0, 120]
notches = [[1.0, 0.2]]
[route]
signal = 6
[[route.station]]
name = "Harbour"
stop = 99250.0
[[route.station]]
name = "Mill Lane"
stop = 102400.0
[[route.beacon]]
at = 99250.0
type = 11
data = 80
[[route.beacon]]
at = 99250.0
type = 1
to = 102430.0
data = 0
[[route.beacon]]
at = %AT%
type = 2
to = 102430.0
data = 102400
[lint]
allow = ["beacons-out-of-order"]
)";
    struct Case {
        const char* at;
        std::vector<std::string> ids;
    };
    for (const Case& c : {Case{"99250.0", {}}, Case{"99200.0", {"R201", "R603"}}}) {
        SCOPED_TRACE(c.at);
        std::string text = route;
        text.replace(text.find("%AT%"), 4, c.at);
        const Scenario s = ReadScenarioText(text, "t.toml");
        std::vector<std::string> ids;
        std::string r603;
        lint::Settings settings;
        std::string error;
        ASSERT_TRUE(lint::ApplyScenario(s, settings, error)) << error;
        for (const lint::Finding& f : lint::Check(s, settings)) {
            ids.push_back(f.rule->id);
            if (ids.back() == "R603") r603 = f.message + "\n" + f.help;
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        if (!c.ids.empty()) {
            EXPECT_NE(r603.find("the ATO never learns its next stop 102400 m"), std::string::npos) << r603;
            EXPECT_NE(r603.find("move it to the start position 99250 m"), std::string::npos) << r603;
        }
    }
}

// Every rule ships with this version of cabsim or an earlier one.
TEST(LintRules, NoRuleIsFromALaterVersionThanCabsim) {
    auto parts = [](const std::string& v) {
        int major = 0, minor = 0;
        std::sscanf(v.c_str(), "%d.%d", &major, &minor);
        return major * 1000 + minor;
    };
    for (const lint::Rule* r : lint::Rules()) EXPECT_LE(parts(r->since), parts(CABSIM_VERSION)) << r->id << " since " << r->since;
}

// The run's record holds a reading against the next frame: a corrected authority end shows on
// the distance bar as the distance to the fixed location, not to the beacon.
TEST(BeaconRecord, HoldsTheAuthorityEndAgainstTheDistanceBar) {
    for (int segments : {6, 16, 3}) {  // 215 m to 102430 is 5.7 segments: bar 6; 16 and 3 disagree
        std::vector<BeaconRead> reads;
        BeaconRecorder rec(reads);
        int32_t panel[cabsignal::kChannelCount] = {};
        Beacon b;
        b.type = route::kLineSpeed;
        b.data = 80;  // at 0 km/h the bar would count to no authority end
        rec.Passed(b, 0.0f, 10.0, 102215.0, 6, panel);
        b.type = route::kAuthority;
        b.data = 0;
        rec.Passed(b, 405.0f, 10.0, 102215.0, 6, panel);  // to 102620: inside 102600..102650
        panel[cabsignal::kPanelDistanceBarLow] = segments;
        rec.AfterFrame(6, panel, 40.0f, 102215.0);
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_TRUE(reads[1].corrected);
        EXPECT_EQ(reads[1].authority, 102430.0);
        EXPECT_TRUE(reads[1].checked);
        EXPECT_EQ(reads[1].agrees, segments == 6) << segments;
    }
}

TEST(BeaconRecord, ExpectsTheFollowEntryInTheNextFrame) {
    std::vector<BeaconRead> reads;
    BeaconRecorder rec(reads);
    int32_t panel[cabsignal::kChannelCount] = {};
    Beacon b;
    b.type = route::kFollow;
    b.signal = 3;
    b.data = 109980;
    rec.Passed(b, 700.0f, 10.0, 108800.0, 6, panel);
    rec.AfterFrame(6, panel, 60.0f, 108801.0);
    EXPECT_TRUE(reads[0].checked);
    EXPECT_FALSE(reads[0].agrees);
    EXPECT_EQ(reads[0].modeAfter, 6);
}

// A next section the protection can take only beyond its authority end by more than 10 m: one
// short of that, as a mistyped position makes it, is said never to be taken.
TEST(BeaconRecord, SaysANextSectionShortOfTheAuthorityIsNeverTaken) {
    struct Case {
        const char* name;
        bool authorityFirst;  // an authority end to 101030 m read before the section
        float sectionAhead;   // m from the train at 100000 m
        const char* reading;
    };
    const Case cases[] = {
        {"short of the authority end", true, 1029.7f,
         "next section to 101029.7 m: not more than 10 m beyond the authority end 101030.0 m, so never taken (expected)"},
        {"at the margin", true, 1040.0f,
         "next section to 101040.0 m: not more than 10 m beyond the authority end 101030.0 m, so never taken (expected)"},
        {"beyond the margin", true, 1040.5f,
         "next section to 101040.5 m (taken when the signal ahead clears) (expected)"},
        {"no authority end read yet", false, 500.0f,
         "next section to 100500.0 m (taken when the signal ahead clears) (expected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BeaconRead> reads;
        BeaconRecorder rec(reads);
        int32_t panel[cabsignal::kChannelCount] = {};
        Beacon b;
        b.type = route::kSection;
        if (c.authorityFirst) {
            b.data = 0;
            rec.Passed(b, 1030.0f, 10.0, 100000.0, 6, panel);
            rec.AfterFrame(6, panel, 40.0f, 100000.5);
        }
        b.data = 1;
        rec.Passed(b, c.sectionAhead, 11.0, 100000.0, 6, panel);
        rec.AfterFrame(6, panel, 40.0f, 100000.5);
        EXPECT_EQ(reads.back().reading, c.reading);
    }
}

// Each effect the beacons-read table states is seen in the next frame, left as the route
// model's expectation where no channel shows it, or flagged where the cab shows otherwise. The
// cab after the frame is planted, so every outcome, disagreement included, is shown.
TEST(BeaconRecord, MarksEachEffectSeenExpectedOrDisagreedWith) {
    using cabsignal::kPanelRestrictedRequest, cabsignal::kPanelSignal, cabsignal::kPanelDirection;
    // A cab-signal entry beacon 500 m ahead met in restricted driving, unless a case says otherwise.
    struct Case {
        const char* name;
        int type = 1, data = 0;
        float distance = 500.0f, speed = 5.0f;
        int modeBefore = 5;
        bool request = false;  // panel 26 lit when the beacon is handed over
        int modeAfter = 6, requestAfter = 0, directionAfter = 0;
        // What the table says between a type-1 beacon's authority end and its leaving station
        // mode (a type-5 beacon's whole reading), and the chart's label.
        const char* effects;
        const char* label;
    };
    const Case cases[] = {
        {.name = "entry from restricted driving", .data = 1, .directionAfter = 1,
         .effects = "enters cab signalling (seen); direction 1 (seen)", .label = "cab signalling, authority end 100500"},
        {.name = "entry the cab did not make", .modeAfter = 5,
         .effects = "enters cab signalling [the cab disagrees: mode 5 in the next frame]",
         .label = "cab signalling, authority end 100500"},
        {.name = "a restricted request only taken back", .data = 1, .request = true, .modeAfter = 5,
         .effects = "cancels the restricted request (seen); stays in restricted driving (seen); direction 1 (expected)",
         .label = "request taken back, authority end 100500"},
        {.name = "a restricted request the cab kept", .request = true, .modeAfter = 5, .requestAfter = 1,
         .effects = "cancels the restricted request [the cab disagrees: panel 26 lit in the next frame]; stays in "
                    "restricted driving (seen)",
         .label = "request taken back, authority end 100500"},
        {.name = "a restricted request taken back at the train", .distance = 0.0f, .request = true, .modeAfter = 10,
         .effects = "cancels the restricted request (seen); trips: the request is taken back at the train itself (seen)",
         .label = "request taken back, authority end 100000"},
        {.name = "a direction panel 22 does not show", .data = 2, .modeBefore = 6,
         .effects = "direction 2 [the cab disagrees: panel 22 shows 0 in the next frame]", .label = "authority end 100500"},
        {.name = "entry tripped by the supervision it enters", .speed = 20.0f, .modeAfter = 10,
         .effects = "enters cab signalling, and trips in the same frame (mode 10) (seen)",
         .label = "cab signalling, authority end 100500"},
        {.name = "a docking lamp that stays dark", .type = 5, .data = 1, .distance = 0.0f, .modeBefore = 6,
         .effects = "docking lamp (panel 41) [the cab disagrees: panel 41 dark in the next frame]", .label = "docking lamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BeaconRead> reads;
        BeaconRecorder rec(reads);
        int32_t panel[cabsignal::kChannelCount] = {};
        panel[kPanelSignal] = 6;
        panel[kPanelRestrictedRequest] = c.request ? 1 : 0;
        // No target shown: the distance bar tells nothing of the authority end.
        for (int digit : {cabsignal::kPanelTargetHundreds, cabsignal::kPanelTargetTens, cabsignal::kPanelTargetUnits})
            panel[digit] = 11;
        Beacon b;
        b.type = c.type;
        b.data = c.data;
        rec.Passed(b, c.distance, 10.0, 100000.0, c.modeBefore, panel);
        panel[kPanelRestrictedRequest] = c.requestAfter;
        panel[kPanelDirection] = c.directionAfter;
        rec.AfterFrame(c.modeAfter, panel, c.speed, 100000.3);
        ASSERT_EQ(reads.size(), 1u);
        const std::string reading =
            c.type != 1 ? std::string(c.effects)
                        : std::string("authority ends at ") + (c.distance == 0.0f ? "100000.0" : "100500.0") +
                              " m (expected); " + c.effects + "; ATO leaves station mode (expected)";
        EXPECT_EQ(reads[0].reading, reading);
        EXPECT_EQ(reads[0].label, c.label);
        const bool disagrees = reading.find("disagrees") != std::string::npos;
        EXPECT_EQ(reads[0].agrees, !disagrees);
    }
}

}  // namespace
}  // namespace cabsim
