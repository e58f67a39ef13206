// `cabsim drive SCENARIO --html drive.html`: writes one self-contained page in which a person
// drives the scenario's train: the real library and cabsim's own run loop, compiled to
// WebAssembly, with the cab, the track ahead, handles and keys, sounds and the report of the run
// so far. The scenario is read and checked here first; the page reads the same TOML text with
// the same reader. Exit status: 0 written, 2 invalid scenario, usage or I/O error.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "drive_assets.h"
#include "plugin/channels.h"
#include "report_assets.h"
#include "sim/cli/commands.h"
#include "sim/cli/usage.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/report/report.h"
#include "sim/run/beacon_record.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

namespace {

constexpr const char* kEngineName = "drive_engine.js";

// The build writes the engine as one module that defines createDriveEngine and ends by exporting
// it: an empty file, a cut one or another script would give a page that never starts.
bool WholeEngine(std::string_view js) {
    constexpr std::string_view kStart = "var createDriveEngine", kEnd = "exports[\"createDriveEngine\"] = createDriveEngine;";
    while (!js.empty() && std::isspace(static_cast<unsigned char>(js.front()))) js.remove_prefix(1);
    while (!js.empty() && std::isspace(static_cast<unsigned char>(js.back()))) js.remove_suffix(1);
    return js.starts_with(kStart) && js.ends_with(kEnd);
}

// The engine fetches its WebAssembly module from a data: URL inside its script and instantiates
// it; the report of the run so far opens in a frame from a blob: URL the page makes, and such a
// frame keeps the page's policy: the report's own script and style are allowed too.
PagePolicy DrivePolicy() {
    PagePolicy p = ReportSources();
    p.scripts += " 'wasm-unsafe-eval'";
    p.directives = "connect-src data:; frame-src blob:";
    return p;
}

// The channel table, as plugin/channels.h has it: index, constant name, values, meaning; and the
// rows the report's cab panel is built from (sim/report/cab.js).
void WriteChannelData(JsonWriter& j) {
    j.Open('{');
    auto rows = [&](const char* group, auto&& table) {
        j.Key(group);
        j.Open('[');
        table([&](const char* name, int index, const char* values, const char* meaning) {
            j.Open('{');
            j.Field("index", index);
            j.Field("name", name);
            j.Field("values", values);
            j.Field("meaning", meaning);
            j.Close('}');
        });
        j.Close(']');
    };
#define CABSIM_ROW(name, index, values, meaning) row(#name, index, values, meaning);
    rows("panel", [](auto&& row) { CABSIGNAL_PANEL_CHANNELS(CABSIM_ROW) });
    rows("sound", [](auto&& row) { CABSIGNAL_SOUND_CHANNELS(CABSIM_ROW) });
    rows("keys", [](auto&& row) { CABSIGNAL_KEYS(CABSIM_ROW) });
    rows("beacons", [](auto&& row) { CABSIGNAL_BEACONS(CABSIM_ROW) });
#undef CABSIM_ROW
    j.Key("table");
    WriteChannelTable(j);
    j.Close('}');
}

// What the page shows besides the cab: the route (for the track ahead) and the vehicle's handles.
void WriteRouteData(JsonWriter& j, const Scenario& s) {
    j.Open('{');
    j.Field("name", s.name);
    j.Field("description", s.description);
    j.Field("brakeNotches", s.vehicle.brakeNotches);
    j.Field("powerNotches", s.vehicle.powerNotches);
    j.Key("start");
    j.Exact(s.startPosition);
    j.Field("reverser", s.initialReverser);
    j.Field("power", s.initialPower);
    j.Field("brake", s.initialBrake);
    j.Array("beacons", s.beacons, [&](const Beacon& b) {
        j.Open('{');
        j.Key("at");
        j.Exact(b.at);
        j.Field("type", b.type);
        j.Field("signal", b.signal);
        j.Field("data", b.data);
        j.Key(b.absolute ? "to" : "distance");
        j.Exact(b.absolute ? b.to : b.distance);
        j.Field("label", RouteLabel(b, s.stations));
        j.Close('}');
    });
    j.Array("stations", s.stations, [&](const Station& st) {
        j.Open('{');
        j.Field("name", st.name);
        j.Key("stop");
        j.Exact(st.stop);
        j.Field("doors", st.doors);
        j.Field("pass", st.pass);
        j.Close('}');
    });
    j.Close('}');
}

// The tables the scenario reads, by the names it gives them: the page's engine puts each where its
// reader looks for it, beside the page's copy of the scenario.
bool WriteTableData(JsonWriter& j, const Scenario& s, std::string& error) {
    j.Open('[');
    for (const Scenario::Input& in : s.inputs) {
        std::string bytes, why;
        if (!ReadWholeFile(in.path, bytes, why)) {
            error = "cannot read " + in.path + ": " + why;
            return false;
        }
        j.Open('{');
        j.Field("written", in.written);
        j.Field("text", bytes);
        j.Close('}');
    }
    j.Close(']');
    return true;
}

}  // namespace

int DriveCommand(int argc, char** argv) {
    CLI::App app{
        "Writes a self-contained web page in which you drive the scenario's train yourself: the real "
        "library and cabsim's run loop in WebAssembly, the cab panel, the track ahead, handles, keys and "
        "sounds. The page opens offline, from the file. See docs/drive.md."};
    app.name("cabsim drive");
    std::string scenarioPath, htmlPath, engine = BesideProgram(kEngineName);
    bool keepScript = false;
    double seconds = 3600.0;
    app.add_option("scenario", scenarioPath, "scenario file (TOML): the vehicle and the route")->required();
    app.add_option("--html", htmlPath, "write the page here")->required();
    app.add_flag("--keep-script", keepScript,
                 "keep the scenario's driver script running: watch it drive and take over at any moment");
    app.add_option("--time", seconds, "seconds of host time the drive may last")
        ->capture_default_str()
        ->check(Between(1.0, 86400.0));
    app.add_option("--engine", engine, "the drive engine (default: drive_engine.js beside cabsim, as the packages have it)");
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    Scenario s;
    try {
        s = ReadScenario(scenarioPath);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return kExitInvalid;
    }
    std::string toml, engineJs, why;
    if (!ReadWholeFile(scenarioPath, toml, why)) {
        std::fprintf(stderr, "cabsim: cannot read %s: %s\n", scenarioPath.c_str(), why.c_str());
        return kExitInvalid;
    }
    // The page's data: the scenario's own text and tables, the route and the channel table.
    JsonWriter data;
    data.Open('{');
    data.Field("file", std::filesystem::path(scenarioPath).filename().string());
    data.Field("toml", toml);
    data.Key("tables");
    if (!WriteTableData(data, s, why)) {
        std::fprintf(stderr, "cabsim: %s\n", why.c_str());
        return kExitInvalid;
    }
    if (!ReadWholeFile(engine, engineJs, why)) {
        std::fprintf(stderr,
                     "cabsim: cannot read the drive engine %s: %s; it comes with cabsim in the packages (in a "
                     "build tree, build the wasm preset: cmake --preset wasm && cmake --build --preset wasm), "
                     "or name one with --engine\n",
                     engine.c_str(), why.c_str());
        return kExitInvalid;
    }
    if (!WholeEngine(engineJs)) {
        std::fprintf(stderr,
                     "cabsim: %s is not a whole drive engine (%s): build the wasm preset again, or name the "
                     "drive_engine.js it writes with --engine\n",
                     engine.c_str(), engineJs.empty() ? "it is empty" : "it is cut short, or another script");
        return kExitInvalid;
    }
    if (engineJs.find("</script") != std::string::npos) {
        std::fprintf(stderr, "cabsim: %s: the engine contains '</script' and cannot go inline\n", engine.c_str());
        return kExitInvalid;
    }
    std::error_code ec;
    if (std::filesystem::equivalent(scenarioPath, htmlPath, ec)) {
        std::fprintf(stderr, "cabsim: --html %s is the scenario itself; name another file\n", htmlPath.c_str());
        return kExitInvalid;
    }

    data.Field("keepScript", keepScript);
    data.Key("seconds");
    data.Exact(seconds);
    data.Key("route");
    WriteRouteData(data, s);
    data.Key("channels");
    WriteChannelData(data);
    data.Close('}');
    std::string page, fault;
    if (!FillPage(kDriveHtml,
                  {{"REPORT_STYLE", kReportCss}, {"DRIVE_STYLE", kDriveCss}, {"DATA", data.out}, {"CAB", kCabJs},
                   {"ENGINE", engineJs}, {"KEYMAP", kDriveKeymapJs}, {"SOUNDS", kDriveSoundsJs},
                   {"TRACK", kDriveTrackJs}, {"SCRIPT", kDriveJs}},
                  DrivePolicy(), page, fault)) {
        std::fprintf(stderr, "cabsim: %s (a build fault)\n", fault.c_str());
        return kExitInvalid;
    }

    // Written beside the target and moved over it, so a failed write leaves no half page.
    const std::string tmp = htmlPath + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            std::fprintf(stderr, "cabsim: cannot write %s\n", htmlPath.c_str());
            return kExitInvalid;
        }
    }
    std::filesystem::rename(tmp, htmlPath, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        std::fprintf(stderr, "cabsim: cannot write %s\n", htmlPath.c_str());
        return kExitInvalid;
    }
    std::printf("  drive page: %s (%.1f MB)\n", htmlPath.c_str(), static_cast<double>(page.size()) / 1e6);
    return kExitOk;
}

}  // namespace cabsim
