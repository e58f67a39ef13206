#include "sim/run/run.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "plugin/channels.h"
#include "sim/host/guard.h"
#include "sim/host/plugin.h"
#include "sim/run/beacon_record.h"
#include "sim/run/chart.h"
#include "sim/run/contract.h"
#include "sim/run/driver.h"
#include "sim/run/expectations.h"
#include "sim/run/frame.h"
#include "sim/run/host_clock.h"
#include "sim/run/interventions.h"
#include "sim/run/progress.h"
#include "sim/run/script.h"
#include "sim/run/shown.h"
#include "sim/run/signals.h"
#include "sim/run/stations.h"
#include "sim/run/trace.h"
#include "sim/vehicle/vehicle.h"

namespace cabsim {

using namespace cabsignal;


bool Run(const Scenario& s, const RunOptions& opts, Results& res, std::string& error) {
    Plugin lib;
    if (!lib.Open(opts.library, error)) return false;
    if (opts.record != nullptr) lib.Record(opts.record);

    const Vehicle& veh = s.vehicle;
    Guard::Place(-1, 0, s.startPosition);
    lib.Load();
    // A host only talks to a plug-in of the interface version it knows.
    if (int32_t version = lib.GetPluginVersion(); version != cabsignal::kPluginVersion) {
        char b[64];
        std::snprintf(b, sizeof b, "0x%08x, expected 0x%08x", static_cast<unsigned>(version),
                      static_cast<unsigned>(cabsignal::kPluginVersion));
        error = opts.library + ": plug-in interface version " + b;
        lib.Dispose();
        return false;
    }
    // The cab as the host holds it: the driver's handles and the doors live in the observation
    // the scenario's conditions read, so every call that moves them shows there at once.
    Observation obs;
    // Doors never reported are open to the library until the first door event: the host says so too.
    obs.doorsOpen = !s.reportDoors;
    int reverser = s.initialReverser;
    obs.driverPower = s.initialPower;
    obs.driverBrake = s.initialBrake;
    lib.SetVehicleSpec(ATS_VEHICLESPEC{veh.brakeNotches, veh.powerNotches, {0, 0, 0}});
    lib.Initialize(s.initializeCode);
    lib.SetReverser(reverser);
    lib.SetPower(obs.driverPower);
    lib.SetBrake(obs.driverBrake);
    lib.SetSignal(s.initialSignal);
    if (s.reportDoors) lib.DoorClose();
    Controls controls(lib, reverser, obs.driverPower, obs.driverBrake, obs.doorsOpen);

    VehicleModel train(veh, s.startPosition, s.initialBrake);
    static_assert(kChannelCount == kHostEntries);
    ArrayContract arrays;
    int32_t* const panel = arrays.Panel().data();
    int32_t* const sound = arrays.Sound().data();
    obs.panel = panel;
    obs.sound = sound;

    const int64_t startMs = LaterMs(0, s.startTime);
    const int64_t endMs = LaterMs(startMs, s.endTime);
    const FrameClock clock{startMs, s.step};
    // Where the run ends besides its frames; NaN compares false, so no end position never ends it.
    const double endPosition = s.endPosition > 0.0 ? s.endPosition : std::numeric_limits<double>::quiet_NaN();
    // The number of the frame that ends the run at the latest (frames are numbered from 0): the
    // first whose clock reaches the end time, or the last one allowed. The count of frames is set
    // when the run ends, as nothing reads it before.
    const int64_t lastFrame = clock.FirstReaching(
        endMs, (opts.maxFrames > 0 ? opts.maxFrames : std::numeric_limits<int64_t>::max()) - 1);
    const double startPosition = s.startPosition;

    res = Results{};
    res.interfaceVersion = cabsignal::kPluginVersion;  // checked above
    res.topSpeedAt = s.startPosition;
    res.step = s.step;
    HandleContract contract(veh);
    ChannelRecorder recorder;

    // The observers every run has, called in this order; the order of the route's and the driver's
    // hooks is the order of their calls into the library. They are called by their own (final)
    // types, so that a frame pays no call through a pointer for them; the ones an option adds
    // come after them through the lists.
    BeaconFeed beacons(s, res.beacons);
    // The conditions the route's signals and the driver's actions wait for: one watch, begun once
    // per gap, before either acts.
    ConditionWatch gapConditions(obs);
    SignalFeed signals(s.signals, s.startPosition, gapConditions);
    StationStops stops(s.stations, res.stations);
    ScriptedDriver script(s.actions, gapConditions);
    InterventionLog interventions(res);
    ExpectationWatch expectations(s.expect, obs, res);
    std::vector<FrameObserver*> onFrame, onEnd, onAct;
    std::optional<ChartSampler> chart;
    if (opts.chart) {
        chart.emplace(res.chart, s.endTime);
        onFrame.push_back(&*chart);
        onEnd.push_back(&*chart);
    }
    std::optional<CsvTrace> csv;
    if (opts.csv != nullptr) onFrame.push_back(&csv.emplace(opts.csv, opts.csvChannels));
    std::optional<ProgressLine> progress;
    if (opts.progress) {
        onFrame.push_back(&progress.emplace(endMs - startMs));
        onEnd.push_back(&*progress);
    }
    std::optional<DriverSeat> seat;
    if (opts.driver != nullptr) {
        onFrame.push_back(&seat.emplace(*opts.driver));
        onAct.push_back(&*seat);
        opts.driver->Start(controls);
    }

    // Most runs add none: one test then passes both lists by.
    const bool extras = !onFrame.empty() || !onAct.empty();
    // What the cab shows, read off the panel; again only where a frame changed it.
    ShownPanel cab(recorder.Current());
    // What a frame passes on: built once, as they hold references; each frame fills in its values.
    // The state's reserved entries stay 0.
    ATS_VEHICLESTATE st{};
    HandleOutput out{};
    ShownFrame shown{-1, 0, 0.0, st, out, panel, sound, 0, 0.0, 0.0, obs, recorder};
    // The guard reads where the run stands off the frame itself (-1 until the first, as placed
    // above), and keeps the last frame's place once the loop is over.
    struct FollowedPlace {
        const ShownFrame& f;
        explicit FollowedPlace(const ShownFrame& shown) : f(shown) {
            Guard::Follow({&f.number, &f.elapsedMs, &f.state.location});
        }
        ~FollowedPlace() { Guard::Place(f.number, f.elapsedMs, f.state.location); }
        FollowedPlace(const FollowedPlace&) = delete;
        FollowedPlace& operator=(const FollowedPlace&) = delete;
    } const followedPlace(shown);
    // The next frame's host clock is where the last gap left it: the first frame's to begin with.
    Gap gap{clock.At(0), 0.0, 0.0, 0.0f, 0.0, shown.time, st.location, st.speed, shown.mode, panel, lib, controls, obs};
    // The train as the conditions see it: set here for the first frame, then after each move.
    auto observeTrain = [&](double time) {
        obs.time = time;
        obs.position = train.Position();
        obs.speed = train.Speed();
        obs.pressure = train.Pressure();
    };
    // The calls besides the frames' are counted from the end of each frame; the first frame has
    // none before it.
    lib.ResetEventCalls();
    // The frame's clock, ms and s since the start, is kept where the frame shows it: each gap
    // leaves the next frame's there once it is over.
    shown.elapsedMs = gap.nextMs - startMs;
    shown.time = static_cast<double>(shown.elapsedMs) / 1000.0;
    observeTrain(shown.time);
    for (int64_t n = 0;; ++n) {
        st.location = train.Position();
        st.speed = train.Speed();
        st.time = static_cast<int32_t>(gap.nextMs);
        st.brakeCylinderPressure = train.Pressure();
        shown.number = n;
        const double ts = shown.time;
        // What the event handlers wrote since the last frame, if any ran.
        if (lib.EventCalls() != 0) recorder.BeforeFrame(n, panel, sound);
        lib.ElapseOutermost(st, panel, sound, out);  // the loop holds no bracket open
        contract.Apply(out, ts, n, res.contract);
        obs.brake = out.brake;
        obs.power = out.power;
        obs.reverser = out.reverser;

        // The doors' slot is the observation's 1 or 0 as it stands.
        const VehicleRow vehicle{out, obs.driverBrake, obs.driverPower, obs.doorsOpen,
                                 static_cast<int32_t>(st.brakeCylinderPressure)};
        if (!recorder.AfterFrame(n, ts, st.location, arrays.Panel(), arrays.Sound(), vehicle))
            arrays.Report(ts, n, res.contract);

        // What the cab shows after this frame.
        cab.Follow(panel, recorder.PanelChanges());
        const int mode = cab.Mode();
        const double permitted = cab.Permitted(), target = cab.Target();
        const int drops = cab.Drops();
        obs.mode = mode;
        obs.permitted = permitted;
        obs.drops = drops;
        shown.mode = mode;
        shown.permitted = permitted;
        shown.target = target;
        stops.Frame(shown);
        beacons.Frame(shown);
        interventions.Frame(shown);
        expectations.Frame(shown);
        if (extras)
            for (FrameObserver* o : onFrame) o->Frame(shown);

        if (st.location >= endPosition || n >= lastFrame) {
            res.frames = n + 1;
            expectations.End(shown);
            for (FrameObserver* o : onEnd) o->End(shown);
            res.endTime = ts;
            res.endPosition = st.location;
            res.finalMode = mode;
            break;
        }
        recorder.TakeTriggers(n + 1, sound);
        lib.ResetEventCalls();

        // Between this frame and the next: the train moves, then the route and the driver act.
        const int64_t elapsedNext = clock.Offset(n + 1);
        train.Step(static_cast<double>(elapsedNext - shown.elapsedMs) / 1000.0, out.brake, out.power, out.reverser);
        const double tns = static_cast<double>(elapsedNext) / 1000.0;
        gap.nextMs = startMs + elapsedNext;
        gap.time = tns;
        gap.position = train.Position();
        gap.speed = train.Speed();
        // What lies at the start position is passed on leaving it, even if the train first settles back.
        gap.reach = std::max(gap.position, startPosition);
        beacons.Route(gap);
        signals.Route(gap);
        stops.Route(gap);
        observeTrain(tns);
        gapConditions.Begin();
        signals.Act(gap);
        script.Act(gap);
        if (extras)
            for (FrameObserver* o : onAct) o->Act(gap);
        shown.elapsedMs = elapsedNext;
        shown.time = tns;
    }
    lib.Dispose();
    contract.Finish(res.contract);
    res.changes = std::move(recorder.Changes());
    res.places = std::move(recorder.Places());
    if (csv && !csv->Finish()) {
        error = "cannot write the CSV trace";
        return false;
    }
    return true;
}

}  // namespace cabsim
