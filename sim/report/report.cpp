// The report is one HTML file: the template and front end from sim/report/ (embedded at build
// time) and one JSON block with the run, its results, the channel change log and the channel
// table. Every number goes through std::to_chars (compat::ToCharsFixed for decimals) so that every
// platform writes the same bytes.
#include "sim/report/report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "plugin/channels.h"
#include "report_assets.h"
#include "sim/compat/numbers.h"
#include "sim/host/platform.h"
#include "sim/run/beacon_record.h"
#include "sim/run/figures.h"
#include "uplot_assets.h"

namespace cabsim {

namespace {

// What the report may do besides running its own inline script and style: nothing.
const PagePolicy kReportPolicy{};

class Json {
public:
    std::string out;

    // Every value starts with Sep(): a comma unless it is the first in its array or object, or
    // follows its key.
    void Raw(std::string_view s) {
        Sep();
        out += s;
        first_ = false;
    }
    // A JSON string that is also inert inside a <script> element.
    void Str(std::string_view s) {
        Sep();
        AppendJsonString(out, s);
    }
    void Int(long long v) {
        Sep();
        char b[24];
        out.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
        first_ = false;
    }
    // Fixed decimals; NaN and infinities as null. Trailing zeros are kept: the text is the same
    // everywhere, which is what matters.
    void Num(double v, int digits) {
        Sep();
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        if (v == 0.0) v = 0.0;  // no "-0.0"
        char b[48];
        out.append(b, static_cast<size_t>(compat::ToCharsFixed(b, b + sizeof b, v, digits).ptr - b));
    }
    void Key(std::string_view k) {
        Str(k);
        out += ':';
        first_ = true;
    }
    void Open(char c) {
        Sep();
        out += c;
        first_ = true;
    }
    void Close(char c) {
        out += c;
        first_ = false;
    }
    // Before a value in an array or object: a comma unless it is the first.
    void Sep() {
        if (!first_) out += ',';
        first_ = false;
    }
    template <typename T, typename F>
    void Array(std::string_view key, const std::vector<T>& v, F each) {
        Key(key);
        Open('[');
        for (const T& x : v) each(x);
        Close(']');
    }

private:
    bool first_ = true;
};

void Field(Json& j, std::string_view k, double v, int digits) {
    j.Key(k);
    j.Num(v, digits);
}
void Field(Json& j, std::string_view k, long long v) {
    j.Key(k);
    j.Int(v);
}
void Field(Json& j, std::string_view k, std::string_view v) {
    j.Key(k);
    j.Str(v);
}
void Field(Json& j, std::string_view k, const char* v) {  // not the bool overload
    j.Key(k);
    j.Str(v);
}
void Field(Json& j, std::string_view k, bool v) {
    j.Key(k);
    j.Raw(v ? "true" : "false");
}

void WriteRun(Json& j, const Scenario& s, const Results& r) {
    j.Key("run");
    j.Open('{');
    Field(j, "name", s.name);
    Field(j, "description", s.description);
    Field(j, "step", s.step, 6);
    Field(j, "startTime", s.startTime, 3);
    Field(j, "endTime", r.endTime, 3);
    Field(j, "frames", static_cast<long long>(r.frames));
    Field(j, "startPosition", s.startPosition, 3);
    Field(j, "endPosition", r.endPosition, 3);
    Field(j, "topSpeed", r.topSpeed, 2);
    Field(j, "topSpeedAt", r.topSpeedAt, 1);
    Field(j, "maxOver", r.maxOver > -1e8 ? r.maxOver : NAN, 2);
    Field(j, "maxOverAt", r.maxOverAt, 1);
    Field(j, "maxOverPermitted", r.maxOverPermitted, 0);
    Field(j, "finalMode", static_cast<long long>(r.finalMode));
    // The summary's own words and rounding, as the terminal shows them.
    Field(j, "figures", RunFigures(s, r) + ". " + SpeedFigures(r));
    j.Close('}');
}

void WriteResults(Json& j, const Results& r, const std::vector<Check>& checks) {
    j.Key("results");
    j.Open('{');
    j.Array("checks", checks, [&](const Check& c) {
        j.Open('{');
        Field(j, "ok", c.ok);
        Field(j, "text", c.text);
        j.Close('}');
    });
    j.Array("stations", r.stations, [&](const StationResult& st) {
        j.Open('{');
        Field(j, "name", st.name);
        Field(j, "doors", st.doors);
        Field(j, "pass", st.pass);
        Field(j, "arrived", st.arrived);
        Field(j, "arrival", st.arrival, 3);
        Field(j, "stopError", st.stopError, 3);
        Field(j, "doorsOpen", st.doorsOpen, 3);
        Field(j, "doorsClosed", st.doorsClosed, 3);
        Field(j, "departure", st.departure, 3);
        j.Close('}');
    });
    j.Array("interventions", r.interventions, [&](const Intervention& iv) {
        j.Open('{');
        Field(j, "time", iv.time, 3);
        Field(j, "position", iv.position, 2);
        Field(j, "speed", iv.speed, 2);
        Field(j, "permitted", iv.permitted, 0);
        Field(j, "mode", static_cast<long long>(iv.mode));
        Field(j, "why", iv.why);
        Field(j, "brake", static_cast<long long>(iv.brake));
        Field(j, "commanded", static_cast<long long>(iv.commanded));
        Field(j, "brakeShown", InterventionBrake(iv));
        Field(j, "released", iv.released, 3);
        j.Close('}');
    });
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
        Field(j, "time", b.time, 3);
        Field(j, "position", b.position, 2);
        Field(j, "type", static_cast<long long>(b.type));
        Field(j, "signal", static_cast<long long>(b.signal));
        Field(j, "distance", b.distance, 2);
        Field(j, "data", static_cast<long long>(b.data));
        Field(j, "reading", b.reading);
        Field(j, "label", b.label);
        Field(j, "authority", b.authority, 2);
        Field(j, "section", b.section, 2);
        j.Array("effects", b.effects, [&](const BeaconEffect& e) {
            j.Open('{');
            Field(j, "text", e.text);
            Field(j, "seen", e.seen == BeaconEffect::Seen::Seen ? "seen"
                             : e.seen == BeaconEffect::Seen::Expected ? "expected" : "disagrees");
            Field(j, "shown", e.shown);
            j.Close('}');
        });
        Field(j, "ignored", b.ignored);
        Field(j, "checked", b.checked);
        Field(j, "agrees", b.agrees);
        j.Close('}');
    });
    j.Close('}');
}

void WriteRoute(Json& j, const Scenario& s) {
    j.Key("route");
    j.Open('{');
    j.Array("stations", s.stations, [&](const Station& st) {
        j.Open('{');
        Field(j, "name", st.name);
        Field(j, "stop", st.stop, 2);
        Field(j, "pass", st.pass);
        j.Close('}');
    });
    j.Array("beacons", s.beacons, [&](const Beacon& b) {
        j.Open('{');
        Field(j, "at", b.at, 2);
        Field(j, "type", static_cast<long long>(b.type));
        Field(j, "signal", static_cast<long long>(b.signal));
        Field(j, "data", static_cast<long long>(b.data));
        if (b.absolute) Field(j, "to", b.to, 2);
        else Field(j, "distance", b.distance, 2);
        Field(j, "label", RouteLabel(b, s.stations));
        j.Close('}');
    });
    j.Close('}');
}

void WriteChart(Json& j, const Results& r) {
    j.Key("chart");
    j.Open('{');
    j.Array("t", r.chart, [&](const ChartPoint& p) { j.Num(p.time, 3); });
    j.Array("x", r.chart, [&](const ChartPoint& p) { j.Num(p.position, 2); });
    j.Array("speed", r.chart, [&](const ChartPoint& p) { j.Num(p.speed, 2); });
    j.Array("permitted", r.chart, [&](const ChartPoint& p) { j.Num(p.permitted, 0); });
    j.Array("target", r.chart, [&](const ChartPoint& p) { j.Num(p.target, 0); });
    j.Close('}');
}

void WriteChannels(Json& j) {
    j.Array("channels", ChannelTable(), [&](const ChannelInfo& c) {
        j.Open('{');
        Field(j, "id", ChannelLabel(c.channel));
        Field(j, "slot", static_cast<long long>(c.channel));
        Field(j, "column", c.column);
        Field(j, "constant", c.constant);
        Field(j, "meaning", c.meaning);
        Field(j, "values", c.values);
        Field(j, "kind", c.kind);
        Field(j, "group", c.group);
        Field(j, "names", c.names);
        j.Close('}');
    });
    j.Key("vehicle");
    j.Open('[');
    for (const char* name : kVehicleNames) {
        j.Str(name);
    }
    j.Close(']');
    Field(j, "vehicleBase", static_cast<long long>(kVehicleBase));
    // The windshield's channel ranges with the default options.
    struct Range {
        int first, count;
        const char* kind;
    };
#define CABSIM_RANGE(first, count, kind, group, meaning, names) Range{first, count, kind},
    const std::vector<Range> ranges = {CABSIGNAL_WINDSHIELD_DRAWING(CABSIM_RANGE)};
#undef CABSIM_RANGE
    j.Array("windshield", ranges, [&](const Range& w) {
        j.Open('{');
        Field(j, "first", static_cast<long long>(w.first));
        Field(j, "count", static_cast<long long>(w.count));
        Field(j, "kind", w.kind);
        j.Close('}');
    });
    // Beacon types by name, for the chart's labels: kBeaconLineSpeed -> "line speed".
    struct BeaconType {
        const char* constant;
        int type;
        const char* reads;
        const char* meaning;
    };
#define CABSIM_BEACON(name, type, reads, meaning) BeaconType{#name, type, reads, meaning},
    const std::vector<BeaconType> types = {CABSIGNAL_BEACONS(CABSIM_BEACON)};
#undef CABSIM_BEACON
    j.Array("beaconTypes", types, [&](const BeaconType& b) {
        std::string shortName;
        for (const char* p = b.constant + 7; *p != '\0'; ++p) {
            if (*p >= 'A' && *p <= 'Z') {
                if (!shortName.empty()) shortName += ' ';
                shortName += static_cast<char>(*p - 'A' + 'a');
            } else {
                shortName += *p;
            }
        }
        j.Open('{');
        Field(j, "type", static_cast<long long>(b.type));
        Field(j, "short", shortName);
        Field(j, "reads", b.reads);
        Field(j, "meaning", b.meaning);
        j.Close('}');
    });
}

// The change log as three columns: ms since the previous change, slot, new value.
void WriteChanges(Json& j, const Results& r) {
    j.Key("changes");
    j.Open('{');
    std::vector<long long> ms;
    ms.reserve(r.changes.size());
    size_t place = 0;
    for (const ChannelChange& c : r.changes) {
        while (place + 1 < r.places.size() && r.places[place].frame < c.frame) ++place;
        ms.push_back(r.places.empty() ? 0 : std::llround(r.places[place].time * 1000.0));
    }
    j.Key("dt");
    j.Open('[');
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
    const std::string style = std::string(kUplotCss) + "\n" + kReportCss;
    if (FillPage(kReportHtml,
                 {{"STYLE", style}, {"DATA", data}, {"UPLOT", kUplotJs}, {"CAB", kCabJs}, {"TIMELINE", kTimelineJs},
                  {"CHARTS", kChartsJs}, {"SCRIPT", kReportJs}},
                 kReportPolicy, page, error, own))
        return true;
    error += " (sim/report/report.html)";
    return false;
}

}  // namespace

PagePolicy ReportSources() {
    std::string page, error;
    PagePolicy own;
    ReportPage("{}", page, error, &own);
    return own;
}

bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error) {
    Json j;
    j.out.reserve(r.changes.size() * 16 + r.chart.size() * 40 + 100000);
    j.Open('{');
    WriteRun(j, s, r);
    WriteResults(j, r, checks);
    WriteRoute(j, s);
    WriteChart(j, r);
    WriteChannels(j);
    WriteChanges(j, r);
    j.Close('}');

    std::string page;
    if (!ReportPage(j.out, page, error)) return false;
    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace cabsim
