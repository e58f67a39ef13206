// The report is one HTML file: the template and front end from sim/report/ (embedded at build
// time) and one JSON block with the run, its results, the channel change log and the channel
// table, written by the one JSON writer (json.h), which writes every number the same on every
// platform.
#include "sim/report/report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "plugin/channels.h"
#include "report_assets.h"
#include "sim/host/platform.h"
#include "sim/report/json.h"
#include "sim/run/beacon_record.h"
#include "sim/run/channel_table.h"
#include "sim/run/figures.h"
#include "uplot_assets.h"

namespace cabsim {

namespace {

// What the report may do besides running its own inline script and style: nothing.
const PagePolicy kReportPolicy{};

// Adds one member to the object WriteReport holds open, so it must run between that Open and its
// Close. The casts to long long hand Field one integer type, whatever type the member itself has.
void WriteRun(JsonWriter& j, const Scenario& s, const Results& r) {
    j.Key("run");
    j.Open('{');
    j.Field("name", s.name);
    j.Field("description", s.description);
    j.Field("step", s.step, 6);
    j.Field("startTime", s.startTime, 3);
    j.Field("endTime", r.endTime, 3);
    j.Field("frames", static_cast<long long>(r.frames));
    j.Field("startPosition", s.startPosition, 3);
    j.Field("endPosition", r.endPosition, 3);
    j.Field("topSpeed", r.topSpeed, 2);
    j.Field("topSpeedAt", r.topSpeedAt, 1);
    // A maxOver at or below -1e8 counts as no figure and goes on as NAN: -3.2 is passed as it
    // stands, -1e9 is not, so that no huge negative reaches the page as a real excess.
    j.Field("maxOver", r.maxOver > -1e8 ? r.maxOver : NAN, 2);
    j.Field("maxOverAt", r.maxOverAt, 1);
    j.Field("maxOverPermitted", r.maxOverPermitted, 0);
    j.Field("finalMode", static_cast<long long>(r.finalMode));
    // The summary's own words and rounding, as the terminal shows them.
    j.Field("figures", RunFigures(s, r) + ". " + SpeedFigures(r));
    j.Close('}');
}

// Each lambda writes exactly one array element and closes what it opens; an Open without its Close
// would unbalance all the JSON after it.
void WriteResults(JsonWriter& j, const Results& r, const std::vector<Check>& checks) {
    j.Key("results");
    j.Open('{');
    j.Array("checks", checks, [&](const Check& c) {
        j.Open('{');
        j.Field("ok", c.ok);
        j.Field("text", c.text);
        j.Close('}');
    });
    j.Array("stations", r.stations, [&](const StationResult& st) {
        j.Open('{');
        j.Field("name", st.name);
        j.Field("doors", st.doors);
        j.Field("pass", st.pass);
        j.Field("arrived", st.arrived);
        j.Field("arrival", st.arrival, 3);
        j.Field("stopError", st.stopError, 3);
        j.Field("doorsOpen", st.doorsOpen, 3);
        j.Field("doorsClosed", st.doorsClosed, 3);
        j.Field("departure", st.departure, 3);
        j.Field("overrun", st.overrun, 3);
        j.Close('}');
    });
    j.Array("interventions", r.interventions, [&](const Intervention& iv) {
        j.Open('{');
        j.Field("time", iv.time, 3);
        j.Field("position", iv.position, 2);
        j.Field("speed", iv.speed, 2);
        j.Field("permitted", iv.permitted, 0);
        j.Field("mode", static_cast<long long>(iv.mode));
        j.Field("why", iv.why);
        j.Field("brake", static_cast<long long>(iv.brake));
        j.Field("commanded", static_cast<long long>(iv.commanded));
        j.Field("brakeShown", InterventionBrake(iv));
        j.Field("released", iv.released, 3);
        j.Close('}');
    });
    // These events are bare arrays, not objects: only the order time, position, from, to tells the
    // four numbers apart, so a change here must be matched by whatever reads them.
    j.Array("dvs", r.dvs, [&](const DvsEvent& d) {
        j.Open('[');
        j.Num(d.time, 3);
        j.Num(d.position, 1);
        j.Int(d.from);
        j.Int(d.to);
        j.Close(']');
    });
    // Every beacon the train read and what the protection and the ATO made of it.
    j.Array("beaconsRead", r.beacons, [&](const BeaconRead& b) {
        j.Open('{');
        j.Field("time", b.time, 3);
        j.Field("position", b.position, 2);
        j.Field("type", static_cast<long long>(b.type));
        j.Field("signal", static_cast<long long>(b.signal));
        j.Field("distance", b.distance, 2);
        j.Field("data", static_cast<long long>(b.data));
        j.Field("reading", b.reading);
        j.Field("label", b.label);
        j.Field("authority", b.authority, 2);
        j.Field("section", b.section, 2);
        j.Array("effects", b.effects, [&](const BeaconEffect& e) {
            j.Open('{');
            j.Field("text", e.text);
            // Whatever is neither Seen nor Expected is written as "disagrees", so a new enumerator
            // would need a branch of its own here.
            j.Field("seen", e.seen == BeaconEffect::Seen::Seen ? "seen"
                             : e.seen == BeaconEffect::Seen::Expected ? "expected" : "disagrees");
            j.Field("shown", e.shown);
            j.Close('}');
        });
        j.Field("ignored", b.ignored);
        j.Field("checked", b.checked);
        j.Field("agrees", b.agrees);
        j.Close('}');
    });
    j.Close('}');
}

// The route as the scenario lays it out, whether or not the train got that far; the beacons it did
// read go out in WriteResults.
void WriteRoute(JsonWriter& j, const Scenario& s) {
    j.Key("route");
    j.Open('{');
    j.Array("stations", s.stations, [&](const Station& st) {
        j.Open('{');
        j.Field("name", st.name);
        j.Field("stop", st.stop, 2);
        j.Field("pass", st.pass);
        j.Close('}');
    });
    j.Array("beacons", s.beacons, [&](const Beacon& b) {
        j.Open('{');
        j.Field("at", b.at, 2);
        j.Field("type", static_cast<long long>(b.type));
        j.Field("signal", static_cast<long long>(b.signal));
        j.Field("data", static_cast<long long>(b.data));
        // A beacon carries either "to" or "distance", never both, so the key that is present tells
        // a reader which kind of position it has.
        if (b.absolute) j.Field("to", b.to, 2);
        else j.Field("distance", b.distance, 2);
        j.Field("label", RouteLabel(b, s.stations));
        j.Close('}');
    });
    j.Close('}');
}

// Parallel columns drawn from the same vector: index i means the same chart point in each.
// Skipping a point in one column alone would shift it against the others.
void WriteChart(JsonWriter& j, const Results& r) {
    j.Key("chart");
    j.Open('{');
    j.Array("t", r.chart, [&](const ChartPoint& p) { j.Num(p.time, 3); });
    j.Array("x", r.chart, [&](const ChartPoint& p) { j.Num(p.position, 2); });
    j.Array("speed", r.chart, [&](const ChartPoint& p) { j.Num(p.speed, 2); });
    j.Array("permitted", r.chart, [&](const ChartPoint& p) { j.Num(p.permitted, 0); });
    j.Array("target", r.chart, [&](const ChartPoint& p) { j.Num(p.target, 0); });
    j.Close('}');
}

// Unlike its neighbours this adds several members straight to the open object, and nothing in them
// depends on the run.
void WriteChannels(JsonWriter& j) {
    j.Key("channels");
    WriteChannelTable(j);
    j.Key("vehicle");
    j.Open('[');
    // The strings carry no slot number, so the order of kVehicleNames has to be kept.
    for (const char* name : kVehicleNames) {
        j.Str(name);
    }
    j.Close(']');
    j.Field("vehicleBase", static_cast<long long>(kVehicleBase));
    // The windshield's channel ranges with the default options.
    struct Range {
        int first, count;
        const char* kind;
    };
// The list macro applies the macro it is given to each of its rows. This one keeps the first three
// of six arguments, and its trailing comma turns the rows into an initialiser list. Macros ignore
// scope, hence the #undef straight after use.
#define CABSIM_RANGE(first, count, kind, group, meaning, names) Range{first, count, kind},
    const std::vector<Range> ranges = {CABSIGNAL_WINDSHIELD_DRAWING(CABSIM_RANGE)};
#undef CABSIM_RANGE
    j.Array("windshield", ranges, [&](const Range& w) {
        j.Open('{');
        j.Field("first", static_cast<long long>(w.first));
        j.Field("count", static_cast<long long>(w.count));
        j.Field("kind", w.kind);
        j.Close('}');
    });
    // Beacon types by name, for the chart's labels: kBeaconLineSpeed -> "line speed".
    struct BeaconType {
        const char* constant;
        int type;
        const char* reads;
        const char* meaning;
    };
// #name takes the constant's spelling as text before it is expanded, so the row keeps both the
// name and, in `type`, its value.
#define CABSIM_BEACON(name, type, reads, meaning) BeaconType{#name, type, reads, meaning},
    const std::vector<BeaconType> types = {CABSIGNAL_BEACONS(CABSIM_BEACON)};
#undef CABSIM_BEACON
    j.Array("beaconTypes", types, [&](const BeaconType& b) {
        std::string shortName;
        // The 7 skips the prefix "kBeacon", so each constant in the list must begin with those
        // seven characters.
        for (const char* p = b.constant + 7; *p != '\0'; ++p) {
            if (*p >= 'A' && *p <= 'Z') {
                // No space before the first word: in "LineSpeed" the L finds shortName empty, the
                // S does not. Each capital starts a word, so two in a row would be split, "AB"
                // becoming "a b".
                if (!shortName.empty()) shortName += ' ';
                shortName += static_cast<char>(*p - 'A' + 'a');
            } else {
                shortName += *p;
            }
        }
        j.Open('{');
        j.Field("type", static_cast<long long>(b.type));
        j.Field("short", shortName);
        j.Field("reads", b.reads);
        j.Field("meaning", b.meaning);
        j.Close('}');
    });
}

// The change log as three columns: ms since the previous change, slot, new value.
void WriteChanges(JsonWriter& j, const Results& r) {
    j.Key("changes");
    j.Open('{');
    std::vector<long long> ms;
    ms.reserve(r.changes.size());
    // `place` only moves forward, so changes and places must both be in ascending frame order. It
    // stops at the first place whose frame is not below the change's, or at the last place: with
    // places at frames 0, 10 and 20, a change at frame 12 takes the time of frame 20, and so does
    // one at frame 25.
    size_t place = 0;
    for (const ChannelChange& c : r.changes) {
        while (place + 1 < r.places.size() && r.places[place].frame < c.frame) ++place;
        // Absolute times are rounded first and subtracted later, so rounding errors do not add up:
        // 0.0334, 0.0667 and 0.1 s become 33, 67 and 100 ms, written as 33, 34, 33, which still
        // sum to 100. Without places each time is 0.
        ms.push_back(r.places.empty() ? 0 : std::llround(r.places[place].time * 1000.0));
    }
    j.Key("dt");
    j.Open('[');
    // Starting from 0 makes the first entry the time since the start of the clock, so a running
    // sum of the column gives back absolute milliseconds.
    long long last = 0;
    for (long long t : ms) {
        j.Int(t - last);
        last = t;
    }
    j.Close(']');
    j.Array("slot", r.changes, [&](const ChannelChange& c) { j.Int(c.channel); });
    j.Array("value", r.changes, [&](const ChannelChange& c) { j.Int(c.value); });
    j.Close('}');
}

// The report page around its data (JSON). The name reaches the title through the page script
// (document.title), never as markup.
bool ReportPage(std::string_view data, std::string& page, std::string& error, PagePolicy* own = nullptr) {
    // A PageSlot only views its text, so the joined style needs a string that outlives the
    // FillPage call. The report's rules come second and so win over uPlot's at equal specificity.
    const std::string style = std::string(kUplotCss) + "\n" + kReportCss;
    if (FillPage(kReportHtml,
                 {{"STYLE", style}, {"ERRORS", kErrorStatusJs}, {"DATA", data}, {"UPLOT", kUplotJs}, {"CAB", kCabJs},
                  {"TIMELINE", kTimelineJs}, {"CHARTS", kChartsJs}, {"SCRIPT", kReportJs}},
                 kReportPolicy, page, error, own))
        return true;
    // FillPage has already put its reason into `error`; the path added here says which template it
    // concerns.
    error += " (sim/report/report.html)";
    return false;
}

}  // namespace

// Writes a bare array without a key, so inside an object the caller has to write the key first, as
// WriteChannels does.
void WriteChannelTable(JsonWriter& j) {
    j.Open('[');
    for (const ChannelInfo& c : ChannelTable()) {
        j.Open('{');
        j.Field("id", ChannelLabel(c.channel));
        j.Field("slot", static_cast<long long>(c.channel));
        j.Field("column", c.column);
        j.Field("constant", c.constant);
        j.Field("meaning", c.meaning);
        j.Field("values", c.values);
        j.Field("kind", c.kind);
        j.Field("group", c.group);
        j.Field("names", c.names);
        j.Close('}');
    }
    j.Close(']');
}

// Fills the whole page around an empty JSON object just to obtain `own`; the page itself is
// dropped.
PagePolicy ReportSources() {
    std::string page, error;
    PagePolicy own;
    ReportPage("{}", page, error, &own);
    return own;
}

bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error) {
    JsonWriter j;
    // A size estimate that only saves reallocations: 100000 changes and 20000 chart points reserve
    // 1.6 + 0.8 + 0.1 = 2.5 MB. Longer output still fits, as the string grows.
    j.out.reserve(r.changes.size() * 16 + r.chart.size() * 40 + 100000);
    j.Open('{');
    WriteRun(j, s, r);
    WriteResults(j, r, checks);
    WriteRoute(j, s);
    WriteChart(j, r);
    WriteChannels(j);
    WriteChanges(j, r);
    j.Close('}');

    // The page is completed in memory before the file is opened, so a template error leaves an
    // existing report at `path` untouched.
    std::string page;
    if (!ReportPage(j.out, page, error)) return false;
    // Binary mode keeps the bytes as built; text mode on Windows would turn each \n into \r\n.
    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may reach the disk only here and fail then. After a failure a
    // partial file can remain.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace cabsim
