// The drive page's engine: cabsim's own run loop, vehicle model, route events and call log,
// with the library linked in, compiled to WebAssembly. The page reaches it through the C
// functions below; nothing here knows about the page beyond them.
//
// The run loop runs as it does in cabsim, frame by frame, and after each frame asks the driver
// at the page. When the frame's time has caught up with the time the page has granted, the loop
// waits (cab_wait, an asynchronous import): the page draws the cab, takes the driver's inputs and
// grants the next slice of time, and the loop goes on where it stood.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/channels.h"
#include "sim/host/trace.h"
#include "sim/run/recording.h"
#include "sim/report/report.h"
#include "sim/run/driver.h"
#include "sim/run/expectations.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

extern "C" void cab_wait();  // implemented by the page: suspends the loop until it grants more time

namespace {

using cabsim::Controls;
using cabsim::Observation;

// What the page can ask the driver to do (the values are the library's own), and the state it
// reads after each wait, as doubles at fixed places. The page learns both from drive_layout(),
// so that it never types a code or a place of its own and always matches the engine it carries.
#define DRIVE_INPUTS(X) \
    X(Reverser, reverser, 1) X(Power, power, 2) X(Brake, brake, 3) X(KeyDown, keyDown, 4) X(KeyUp, keyUp, 5) \
    X(Horn, horn, 6) X(Doors, doors, 7)
#define DRIVE_STATE(X)                                                                                            \
    X(kTime, time) X(kPosition, position) X(kSpeed, speed) X(kPressure, pressure) X(kBrake, brake) X(kPower, power) \
    X(kReverser, reverser) X(kDriverBrake, driverBrake) X(kDriverPower, driverPower) X(kMode, mode)                \
    X(kPermitted, permitted) X(kDoorsOpen, doorsOpen) X(kStation, station) X(kFrames, frames) X(kEnded, ended)

#define DRIVE_INPUT_CODE(name, page, code) name = code,
enum class Input : int { DRIVE_INPUTS(DRIVE_INPUT_CODE) };
#undef DRIVE_INPUT_CODE

struct Pending {
    Input what;
    int value;
};

#define DRIVE_STATE_FIELD(name, page) name,
enum StateField : int { DRIVE_STATE(DRIVE_STATE_FIELD) kStateFields };
#undef DRIVE_STATE_FIELD

class PageDriver : public cabsim::Driver {
public:
    void Frame(const Observation& o, const HandleOutput& out, const cabsim::ChannelRecorder& recorded) override {
        last_ = o;
        out_ = out;
        recorded_ = &recorded;
        if (trace_ != nullptr) {
            cabsim::TraceHead(frames_, out, line_);
            cabsim::TraceChanges('p', o.panel, panelTrace_, line_);
            cabsim::TraceChanges('s', o.sound, soundTrace_, line_);
            line_ += '\n';
            std::fwrite(line_.data(), 1, line_.size(), trace_);
        }
        // A sound set to play once in any frame is played, even when several frames run between
        // two of the page's animation frames.
        for (int i = 0; i < cabsignal::kChannelCount; ++i) {
            if (o.sound[i] == cabsignal::kSoundPlayOnce && lastSound_[i] != cabsignal::kSoundPlayOnce) ++once_[i];
            lastSound_[i] = o.sound[i];
        }
        ++frames_;
        Publish();
        if (o.time >= granted_) cab_wait();
    }

    void Start(Controls& c) override { controls_ = &c; }

    void Act(Controls& c) override {
        for (const Pending& p : pending_) {
            switch (p.what) {
                case Input::Reverser: c.Reverser(p.value); break;
                case Input::Power: c.Power(p.value); break;
                case Input::Brake: c.Brake(p.value); break;
                case Input::KeyDown: c.KeyDown(p.value); break;
                case Input::KeyUp: c.KeyUp(p.value); break;
                case Input::Horn: c.Horn(p.value); break;
                case Input::Doors: c.Doors(p.value != 0); break;
            }
        }
        pending_.clear();
    }

    void Queue(Input what, int value) { pending_.push_back(Pending{what, value}); }
    void Grant(double seconds) { granted_ = seconds; }
    void SetTrace(std::FILE* f) { trace_ = f; }
    const Observation& Last() const { return last_; }
    const cabsim::ChannelRecorder* Recorded() const { return recorded_; }
    void FlushLog() {
        if (controls_ != nullptr) controls_->FlushLog();
    }
    double* State() { return state_; }
    void Publish() {
        const Observation& o = last_;
        state_[kTime] = o.time;
        state_[kPosition] = o.position;
        state_[kSpeed] = o.speed;
        state_[kPressure] = o.pressure;
        state_[kBrake] = out_.brake;
        state_[kPower] = out_.power;
        state_[kReverser] = out_.reverser;
        state_[kDriverBrake] = o.driverBrake;
        state_[kDriverPower] = o.driverPower;
        state_[kMode] = o.mode;
        state_[kPermitted] = o.permitted;
        state_[kDoorsOpen] = o.doorsOpen ? 1 : 0;
        state_[kStation] = o.station;
        state_[kFrames] = static_cast<double>(frames_);
    }
    void End() {
        state_[kEnded] = 1;
        controls_ = nullptr;  // the run and its controls are gone
    }
    int32_t* Once() { return once_; }

private:
    Observation last_;
    HandleOutput out_{};
    const cabsim::ChannelRecorder* recorded_ = nullptr;
    Controls* controls_ = nullptr;
    std::vector<Pending> pending_;
    double granted_ = 0.0;
    long frames_ = 0;
    std::FILE* trace_ = nullptr;
    std::string line_;
    cabsim::TraceBuffer panelTrace_, soundTrace_;
    double state_[kStateFields] = {};
    int32_t lastSound_[cabsignal::kChannelCount] = {};
    int32_t once_[cabsignal::kChannelCount] = {};  // plays since the page last cleared them
};

PageDriver driver;
cabsim::Scenario scenario;
cabsim::Results results;
std::string failure;

}  // namespace

extern "C" {

// Runs the scenario read from `path` (TOML, as cabsim reads it) for up to `seconds` of host
// time, recording the calls to `callsPath` and the frames as the page saw them to `tracePath`.
// `keepScript` 0 leaves the driving to the page alone. Returns 0 when the run ends, 2 when it
// cannot start (the reason in drive_failure()).
EMSCRIPTEN_KEEPALIVE int drive_run(const char* path, int keepScript, double seconds, const char* callsPath,
                                   const char* tracePath) {
    // The page's scenario was read and checked by cabsim drive before it went in. This is the one
    // function of the engine that catches exceptions (the frame loop stays free of them), so that
    // a fault in reading is the reader's message on the page.
    try {
        scenario = cabsim::ReadScenario(path);
    } catch (const std::exception& e) {  // the reader's message; the parser's own if it got that far
        failure = e.what();
        return 2;
    }
    if (keepScript == 0) scenario.actions.clear();
    scenario.endTime = seconds;
    scenario.endPosition = 0.0;  // the driver decides where to stop

    std::FILE* calls = std::fopen(callsPath, "wb");
    std::FILE* trace = std::fopen(tracePath, "wb");
    if (calls == nullptr || trace == nullptr) {
        failure = "cannot open the drive's call log or trace";
        return 2;
    }
    driver.SetTrace(trace);
    cabsim::RunOptions opts;
    opts.library = "cabsignal (linked)";
    opts.record = calls;
    opts.driver = &driver;
    const bool ok = cabsim::Run(scenario, opts, results, failure);
    driver.End();
    std::fclose(calls);
    std::fclose(trace);
    return ok ? 0 : 2;
}

// Puts a table the scenario at `scenarioPath` names `written` where the scenario's reader looks
// for it. Returns 0, or 2 when it cannot be written (the reason in drive_failure()).
EMSCRIPTEN_KEEPALIVE int drive_table(const char* scenarioPath, const char* written, const char* text) {
    const std::string path = cabsim::TablePath(scenarioPath, written);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const size_t size = std::strlen(text);
    const bool ok = f != nullptr && std::fwrite(text, 1, size, f) == size;
    if (f != nullptr && std::fclose(f) != 0) return 2;
    if (!ok) {
        failure = "cannot put the table " + std::string(written) + " beside the scenario";
        return 2;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* drive_failure() { return failure.c_str(); }

// Frames run until their time (s since the start) reaches `seconds`.
EMSCRIPTEN_KEEPALIVE void drive_grant(double seconds) { driver.Grant(seconds); }
// Queues a driver input for the gap before the next frame (see Input for `what`).
EMSCRIPTEN_KEEPALIVE void drive_input(int what, int value) { driver.Queue(static_cast<Input>(what), value); }
EMSCRIPTEN_KEEPALIVE double* drive_state() { return driver.State(); }
// {"input": {"reverser": 1, ...}, "state": ["time", ...]}: the codes drive_input takes and the
// place of each field in drive_state().
EMSCRIPTEN_KEEPALIVE const char* drive_layout() {
    static const std::string layout = [] {
        cabsim::JsonWriter j;
        j.Open('{');
        j.Key("input");
        j.Open('{');
#define DRIVE_INPUT_FIELD(name, page, code) j.Field(#page, code);
        DRIVE_INPUTS(DRIVE_INPUT_FIELD)
#undef DRIVE_INPUT_FIELD
        j.Close('}');
        j.Key("state");
        j.Open('[');
#define DRIVE_STATE_NAME(name, page) j.Str(#page);
        DRIVE_STATE(DRIVE_STATE_NAME)
#undef DRIVE_STATE_NAME
        j.Close(']');
        j.Close('}');
        return j.out;
    }();
    return layout.c_str();
}
EMSCRIPTEN_KEEPALIVE const int32_t* drive_panel() { return driver.Last().panel; }
EMSCRIPTEN_KEEPALIVE const int32_t* drive_sound() { return driver.Last().sound; }
// Per sound channel, how often it was set to play once since the page last cleared the counts.
EMSCRIPTEN_KEEPALIVE int32_t* drive_sound_once() { return driver.Once(); }

// Writes the report of the run so far to /report.html, as cabsim writes it at the end of a run:
// the run is closed at the last frame, and the expectations are checked against it.
EMSCRIPTEN_KEEPALIVE int drive_report() {
    cabsim::Results r = results;
    const Observation& o = driver.Last();
    r.endTime = o.time;
    r.endPosition = o.position;
    r.finalMode = o.mode;
    r.finalHolds.clear();
    if (const cabsim::ChannelRecorder* rec = driver.Recorded(); rec != nullptr) {
        r.changes = rec->Changes();
        r.places = rec->Places();
    }
    // What a finished run notes for its messages, for the moment reached (the closest moment of a
    // condition not yet seen is only known at the end).
    char at[32];
    std::snprintf(at, sizeof at, "%.2f s", o.time);
    r.finalValues.clear();
    for (const cabsim::Condition& c : scenario.expect.final) {
        r.finalHolds.push_back(o.panel != nullptr && c.Holds(o));
        r.finalValues.push_back(std::string(at) + ": " + (o.panel != nullptr ? c.Values(o) : std::string()));
    }
    r.seenClosest.assign(scenario.expect.seen.size(), "");
    r.neverValues.clear();
    for (double t : r.neverAt) {
        std::snprintf(at, sizeof at, "%.2f s", t);
        r.neverValues.push_back(at);
    }
    std::vector<cabsim::Check> checks = cabsim::CheckExpectations(scenario, r);
    return cabsim::WriteReport("/report.html", scenario, r, checks, failure) ? 0 : 2;
}

// Puts everything recorded so far into the call log and trace files.
EMSCRIPTEN_KEEPALIVE int drive_flush() {
    driver.FlushLog();
    return std::fflush(nullptr);
}

}  // extern "C"
