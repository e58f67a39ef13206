#include "sim/run/run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "plugin/channels.h"
#include "sim/host/guard.h"
#include "sim/host/plugin.h"
#include "sim/run/contract.h"
#include "sim/run/driver.h"
#include "sim/run/beacon_record.h"
#include "sim/run/vehicle.h"

namespace cabsim {

namespace {

using namespace cabsignal;
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The permitted speed as the pointer shows it: the pointer stands at |140 - permitted| - 5 in
// cab signalling and follow mode; restricted driving and standby supervise 25 km/h with the
// pointer at rest; other modes show none.
double ShownPermitted(int mode, const int32_t* panel) {
    if (mode == 6 || mode == 8) return 135.0 - panel[kPanelPermitPointer];
    if (mode == 5 || mode == 16) return 25.0;
    return std::numeric_limits<double>::quiet_NaN();
}

// Target speed from the three digit panels; blank codes (10 and up) mean none is shown.
double ShownTarget(const int32_t* panel) {
    int32_t h = panel[kPanelTargetHundreds], t = panel[kPanelTargetTens], u = panel[kPanelTargetUnits];
    if (h < 0 || h > 9 || t < 0 || t > 9 || u < 0 || u > 9) return std::numeric_limits<double>::quiet_NaN();
    return h * 100 + t * 10 + u;
}

// Drops in the default rain cells 200 to 249, leaving out the cells that the protection and the
// ATO overwrite every frame (their values are not drops).
int CountDrops(const int32_t* panel) {
    int n = 0;
    for (int i = 206; i < 250; ++i) {
        if ((i >= 210 && i <= 212) || (i >= 222 && i <= 225)) continue;
        n += panel[i] == 1;
    }
    return n;
}

bool Intervening(int mode) { return mode == 10 || mode == 17 || mode == 18; }

// Per-frame CSV rows go through one buffer: formatting with to_chars, writing in large blocks.
// Every field reserves room for the longest text its type can give, so no value overruns it.
class CsvWriter {
public:
    explicit CsvWriter(std::FILE* f) : f_(f), buf_(kBlock + kLongestField) {}
    ~CsvWriter() { Flush(); }
    void Text(const char* s) {
        for (size_t n = std::strlen(s); n > 0;) {
            Reserve(1);
            size_t k = std::min(n, buf_.size() - len_);
            std::memcpy(buf_.data() + len_, s, k);
            len_ += k, s += k, n -= k;
        }
    }
    void Int(int64_t v) {
        Reserve(kLongestInt);
        len_ = static_cast<size_t>(std::to_chars(buf_.data() + len_, buf_.data() + buf_.size(), v).ptr - buf_.data());
    }
    void Fixed(double v, int digits) {
        if (std::isnan(v)) return;  // an empty field: nothing shown
        Reserve(kLongestFixed);
        auto r = std::to_chars(buf_.data() + len_, buf_.data() + buf_.size(), v, std::chars_format::fixed, digits);
        if (r.ec == std::errc()) len_ = static_cast<size_t>(r.ptr - buf_.data());
    }
    void Sep() { Reserve(1), buf_[len_++] = ','; }
    // Up to `most` bytes written in place by `fill`, which returns how many it wrote.
    template <typename Fill>
    void Raw(size_t most, Fill fill) {
        Reserve(most);
        if (len_ + most > buf_.size()) buf_.resize(len_ + most);  // more than a block: the buffer grows
        len_ += fill(buf_.data() + len_);
    }
    void End() { Reserve(1), buf_[len_++] = '\n'; }
    bool Flush() {
        if (f_ != nullptr && len_ > 0 && std::fwrite(buf_.data(), 1, len_, f_) != len_) failed_ = true;
        len_ = 0;
        return !failed_;
    }
    bool Failed() const { return failed_; }

private:
    // A double in fixed notation: sign, up to 309 integer digits, the point and 3 decimals.
    static constexpr size_t kLongestFixed = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + 3;
    static constexpr size_t kLongestInt = 1 + std::numeric_limits<int64_t>::digits10 + 1;
    static constexpr size_t kLongestField = std::max(kLongestFixed, kLongestInt);
    static constexpr size_t kBlock = 1 << 16;
    void Reserve(size_t n) {
        if (len_ + n > buf_.size()) Flush();
    }
    std::FILE* f_;
    std::vector<char> buf_;
    size_t len_ = 0;
    bool failed_ = false;
};

// A host clock in ms plus `seconds`: the scenario bounds both, so this stays far inside int64.
int64_t Later(int64_t ms, double seconds) {
    const double add = std::clamp(seconds, 0.0, kMaxScenarioSeconds) * 1000.0;
    return ms + static_cast<int64_t>(std::llround(add));
}

// A mode code from its two digit panels, whatever the library wrote there.
int ModeCode(const int32_t* panel) {
    const int64_t m = static_cast<int64_t>(panel[kPanelModeHundreds]) * 10 + panel[kPanelModeTens];
    return static_cast<int>(std::clamp<int64_t>(m, INT32_MIN, INT32_MAX));
}

struct ActionState {
    bool fired = false;
    bool held = false;           // the condition held at the last check
    int64_t due = -1;            // ms when the next triggered action is carried out, -1 none pending
    std::vector<int64_t> later;  // further triggers while one is pending, ascending
    size_t next = 0;             // the first of `later` still pending
};

// What the cab showed at a moment that decided a condition, kept without allocating.
struct Moment {
    Observation obs;
    int32_t panel[kChannelCount];
    int32_t sound[kChannelCount];
    Condition::Miss miss{1 << 30, 0.0};
    bool taken = false;
    void Take(const Observation& o) {
        obs = o;
        std::memcpy(panel, o.panel, sizeof panel);
        std::memcpy(sound, o.sound, sizeof sound);
        obs.panel = panel;
        obs.sound = sound;
        taken = true;
    }
    std::string Values(const Condition& c) const {
        if (!taken) return "";
        char at[32];
        const auto length = std::to_chars(at, at + sizeof at, obs.time, std::chars_format::fixed, 2).ptr - at;
        return std::string(at, static_cast<size_t>(length)) + " s: " + c.Values(obs);
    }
};

struct KeyRelease {
    int key;
    int64_t at;
};

}  // namespace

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
    lib.SetVehicleSpec(ATS_VEHICLESPEC{veh.brakeNotches, veh.powerNotches, {0, 0, 0}});
    lib.Initialize(s.initializeCode);
    int drvReverser = s.initialReverser, drvPower = s.initialPower, drvBrake = s.initialBrake;
    lib.SetReverser(drvReverser);
    lib.SetPower(drvPower);
    lib.SetBrake(drvBrake);
    lib.SetSignal(s.initialSignal);
    if (s.reportDoors) lib.DoorClose();

    VehicleModel train(veh, s.startPosition, s.initialBrake);
    int32_t panel[kChannelCount] = {};
    int32_t sound[kChannelCount] = {};

    const int64_t startMs = Later(0, s.startTime);
    const int64_t endMs = Later(startMs, s.endTime);
    auto frameTime = [&](int64_t n) {
        return startMs + static_cast<int64_t>(std::floor(static_cast<double>(n) * s.step * 1000.0 + 0.5));
    };

    res = Results{};
    res.interfaceVersion = cabsignal::kPluginVersion;  // checked above
    res.topSpeedAt = s.startPosition;
    res.stations.resize(s.stations.size());
    for (size_t i = 0; i < s.stations.size(); ++i) {
        res.stations[i].name = s.stations[i].name;
        res.stations[i].pass = s.stations[i].pass;
        res.stations[i].doors = s.stations[i].doors;
    }
    res.seenAt.assign(s.expect.seen.size(), -1.0);
    res.neverAt.assign(s.expect.never.size(), -1.0);
    std::vector<Moment> seenClosest(s.expect.seen.size()), neverFirst(s.expect.never.size());
    // Room for a typical run's points up front; a longer run grows the vector as it goes.
    if (opts.chart) res.chart.reserve(std::min<size_t>(static_cast<size_t>(s.endTime) * 8 + 4096, size_t{1} << 20));

    size_t beaconIdx = 0;
    while (beaconIdx < s.beacons.size() && s.beacons[beaconIdx].at < s.startPosition) ++beaconIdx;
    // Signal changes by position and by time, each in the order the train meets them; changes on a
    // condition are checked every frame.
    std::vector<const SignalChange*> posSignals, timeSignals, condSignals;
    for (const SignalChange& c : s.signals) {
        if (c.trigger == Trigger::Position && c.at >= s.startPosition) posSignals.push_back(&c);
        if (c.trigger == Trigger::Time) timeSignals.push_back(&c);
        if (c.trigger == Trigger::Condition) condSignals.push_back(&c);
    }
    auto byAt = [](const SignalChange* a, const SignalChange* b) { return a->at < b->at; };
    std::stable_sort(posSignals.begin(), posSignals.end(), byAt);
    std::stable_sort(timeSignals.begin(), timeSignals.end(), byAt);
    std::vector<bool> condSignalDone(condSignals.size(), false);
    size_t posSignalIdx = 0, timeSignalIdx = 0;

    std::vector<ActionState> act(s.actions.size());
    std::vector<KeyRelease> releases;  // keys still held down, in no order
    releases.reserve(64);
    HandleContract contract(veh);

    size_t nextStation = 0;
    int servingStation = -1;  // index of the station whose doors are open
    int64_t doorsCloseAt = 0;
    int lastStation = 0;
    int departingStation = -1;
    bool doorsOpen = false;
    StationResult* phaseAfterDoors = nullptr;  // the station whose doors opened before this frame

    CsvWriter csv(opts.csv);
    if (opts.csv != nullptr)
        csv.Text("time,position,speed,pressure,brake,power,reverser,driver_brake,driver_power,mode,permitted,"
                 "target_speed,target_distance_segments,signal,ato_selected,ato_run,ato_lamp,dvs_stage,brake_lamp,"
                 "overspeed_sound,doors_open,wiper");
    ChannelColumns channelColumns(opts.csvChannels);
    if (opts.csv != nullptr) csv.Text(channelColumns.Header().c_str()), csv.End();
    ChannelRecorder recorder;
    res.step = s.step;

    Observation obs;
    obs.panel = panel;
    obs.sound = sound;
    int prevMode = -1;
    double prevPermitted = std::numeric_limits<double>::quiet_NaN();
    int prevDvs = 0;
    double lastChartPos = -std::numeric_limits<double>::infinity();
    float lastChartSpeed = -1.0f;
    double lastChartTime = -1e9;
    double elapsedLocation = 0.0;  // what the library holds as the train position
    Controls controls(lib, drvReverser, drvPower, drvBrake, doorsOpen);
    if (opts.driver != nullptr) opts.driver->Start(controls);
    BeaconRecorder beaconsRead(res.beacons);

    for (int64_t n = 0;; ++n) {
        const int64_t t = frameTime(n);
        ATS_VEHICLESTATE st{};
        st.location = train.Position();
        st.speed = train.Speed();
        st.time = static_cast<int32_t>(t);
        st.brakeCylinderPressure = train.Pressure();
        Guard::Place(n, t - startMs, st.location);
        if (n > 0) recorder.BeforeFrame(n, panel, sound);
        HandleOutput out = lib.Elapse(st, panel, sound);
        contract.Apply(out, static_cast<double>(t - startMs) / 1000.0, n, res.contract);
        elapsedLocation = st.location;
        ++res.frames;
        if (phaseAfterDoors != nullptr) phaseAfterDoors->atoPhaseDoorsOpen = panel[kPanelAtoRun], phaseAfterDoors = nullptr;

        // What the cab shows after this frame.
        const double ts = static_cast<double>(t - startMs) / 1000.0;
        const int mode = ModeCode(panel);
        const double permitted = ShownPermitted(mode, panel);
        const double target = ShownTarget(panel);
        obs.time = ts;
        obs.position = st.location;
        obs.speed = st.speed;
        obs.pressure = st.brakeCylinderPressure;
        obs.brake = out.brake;
        obs.power = out.power;
        obs.driverBrake = drvBrake;
        obs.driverPower = drvPower;
        obs.reverser = out.reverser;
        obs.doorsOpen = doorsOpen;
        obs.station = lastStation;
        obs.mode = mode;
        obs.permitted = permitted;
        obs.drops = CountDrops(panel);
        beaconsRead.AfterFrame(mode, panel, st.speed, st.location);
        const int32_t vehicle[kVehicleSlots] = {out.brake,   out.power,         drvBrake,
                                                drvPower,    out.reverser,      doorsOpen ? 1 : 0,
                                                static_cast<int32_t>(st.brakeCylinderPressure)};
        recorder.AfterFrame(n, ts, st.location, panel, sound, vehicle);

        if (st.speed > res.topSpeed) {
            res.topSpeed = st.speed;
            res.topSpeedAt = st.location;
        }
        if (!std::isnan(permitted) && st.speed - permitted > res.maxOver) {
            res.maxOver = st.speed - permitted;
            res.maxOverAt = st.location;
            res.maxOverPermitted = permitted;
        }
        if (Intervening(mode) && !Intervening(prevMode)) {
            Intervention iv;
            iv.time = ts;
            iv.position = st.location;
            iv.speed = st.speed;
            iv.permitted = prevPermitted;
            iv.mode = mode;
            char why[160];
            if (mode == 17) {
                std::snprintf(why, sizeof why, "the train moved during the self-test");
            } else if (mode == 18) {
                std::snprintf(why, sizeof why, "the train rolled back behind its standstill point");
            } else if (!std::isnan(prevPermitted) && st.speed >= prevPermitted + 9.0) {
                std::snprintf(why, sizeof why, "overspeed: %.1f km/h against %.0f km/h permitted%s", st.speed,
                              prevPermitted, panel[kPanelMode] == 6 ? " (line-speed supervision)" : "");
            } else {
                std::snprintf(why, sizeof why, "tripped at %.1f km/h in mode %d (authority ends here)", st.speed,
                              prevMode);
            }
            iv.why = why;
            res.interventions.push_back(std::move(iv));
        } else if (!Intervening(mode) && Intervening(prevMode) && !res.interventions.empty()) {
            res.interventions.back().released = ts;
        }
        const int dvs = panel[kPanelDvsStage];
        if (dvs != prevDvs) {
            res.dvs.push_back(DvsEvent{ts, st.location, prevDvs, dvs});
            prevDvs = dvs;
        }
        for (size_t i = 0; i < s.expect.seen.size(); ++i) {
            if (res.seenAt[i] >= 0) continue;
            const Condition::Miss miss = s.expect.seen[i].Distance(obs);
            if (miss.failing == 0) res.seenAt[i] = ts;
            else if (miss < seenClosest[i].miss) seenClosest[i].Take(obs), seenClosest[i].miss = miss;
        }
        for (size_t i = 0; i < s.expect.never.size(); ++i)
            if (res.neverAt[i] < 0 && s.expect.never[i].Holds(obs)) res.neverAt[i] = ts, neverFirst[i].Take(obs);
        prevMode = mode;
        if (!Intervening(mode)) prevPermitted = permitted;

        // A chart point per metre, at every start and stop, and each second while the speed
        // changes without the train moving a metre.
        if (opts.chart && ((st.location > lastChartPos + 1.0 || (st.speed == 0.0f) != (lastChartSpeed == 0.0f)) ||
                           (ts >= lastChartTime + 1.0 && st.speed != lastChartSpeed))) {
            res.chart.push_back(
                ChartPoint{ts, st.location, st.speed, static_cast<float>(permitted), static_cast<float>(target)});
            lastChartPos = std::max(lastChartPos, st.location);
            lastChartSpeed = st.speed;
            lastChartTime = ts;
        }
        if (opts.csv != nullptr) {
            csv.Fixed(ts, 3), csv.Sep(), csv.Fixed(st.location, 3), csv.Sep(), csv.Fixed(st.speed, 3), csv.Sep();
            csv.Fixed(st.brakeCylinderPressure, 0), csv.Sep(), csv.Int(out.brake), csv.Sep(), csv.Int(out.power), csv.Sep();
            csv.Int(out.reverser), csv.Sep(), csv.Int(drvBrake), csv.Sep(), csv.Int(drvPower), csv.Sep();
            csv.Int(mode), csv.Sep(), csv.Fixed(permitted, 0), csv.Sep(), csv.Fixed(target, 0), csv.Sep();
            csv.Int(int64_t{panel[kPanelDistanceBarLow]} + panel[kPanelDistanceBarHigh]), csv.Sep();
            csv.Int(panel[kPanelSignal]), csv.Sep(), csv.Int(panel[kPanelAtoSelected]), csv.Sep();
            csv.Int(panel[kPanelAtoRun]), csv.Sep(), csv.Int(panel[kPanelAtoLamp]), csv.Sep(), csv.Int(dvs), csv.Sep();
            csv.Int(panel[kPanelBrakeLamp]), csv.Sep(), csv.Int(sound[kSoundOverspeed]), csv.Sep();
            csv.Int(doorsOpen ? 1 : 0), csv.Sep(), csv.Int(panel[80]);
            if (!channelColumns.Empty()) csv.Raw(channelColumns.MaxLength(), [&](char* p) { return channelColumns.Append(panel, sound, p); });
            csv.End();
        }
        if (opts.progress && n % 3600 == 0) {
            double frac = static_cast<double>(t - startMs) / static_cast<double>(endMs - startMs);
            std::fprintf(stderr, "\r  %7.1f s  %10.1f m  %6.1f km/h  %3.0f%%  ", ts, st.location, st.speed, frac * 100.0);
        }

        if (opts.driver != nullptr) opts.driver->Frame(obs, out, recorder);

        if (t >= endMs || (s.endPosition > 0.0 && st.location >= s.endPosition) ||
            (opts.maxFrames > 0 && res.frames >= opts.maxFrames)) {
            // The charts over time reach the end of the run, even when the train stands still.
            if (opts.chart && (res.chart.empty() || res.chart.back().time < ts))
                res.chart.push_back(
                    ChartPoint{ts, st.location, st.speed, static_cast<float>(permitted), static_cast<float>(target)});
            res.endTime = ts;
            res.endPosition = st.location;
            res.finalMode = mode;
            for (const Condition& c : s.expect.final) {
                res.finalHolds.push_back(c.Holds(obs));
                Moment end;
                end.Take(obs);
                res.finalValues.push_back(end.Values(c));
            }
            for (size_t i = 0; i < s.expect.seen.size(); ++i)
                res.seenClosest.push_back(res.seenAt[i] < 0 ? seenClosest[i].Values(s.expect.seen[i]) : "");
            for (size_t i = 0; i < s.expect.never.size(); ++i) res.neverValues.push_back(neverFirst[i].Values(s.expect.never[i]));
            break;
        }
        recorder.TakeTriggers(n + 1, sound);

        // Between this frame and the next: the train moves, then the route and the driver act.
        const int64_t tn = frameTime(n + 1);
        train.Step(static_cast<double>(tn - t) / 1000.0, out.brake, out.power, out.reverser);
        const double x = train.Position();
        const float v = train.Speed();
        // What lies at the start position is passed on leaving it, even if the train first settles back.
        const double reach = std::max(x, s.startPosition);
        const double tns = static_cast<double>(tn - startMs) / 1000.0;

        while (beaconIdx < s.beacons.size() && s.beacons[beaconIdx].at <= reach) {
            const Beacon& b = s.beacons[beaconIdx++];
            float d = b.absolute ? static_cast<float>(b.to - elapsedLocation) : b.distance;
            lib.SetBeaconData(ATS_BEACONDATA{b.type, b.signal, d, b.data});
            beaconsRead.Passed(b, d, tns, elapsedLocation, prevMode, panel);
        }
        while (posSignalIdx < posSignals.size() && posSignals[posSignalIdx]->at <= reach)
            lib.SetSignal(posSignals[posSignalIdx++]->aspect);
        while (timeSignalIdx < timeSignals.size() && timeSignals[timeSignalIdx]->at <= tns)
            lib.SetSignal(timeSignals[timeSignalIdx++]->aspect);

        // The host's station stop: the doors open when the train stands within the window.
        if (departingStation >= 0 && v != 0.0f) {
            res.stations[static_cast<size_t>(departingStation)].departure = tns;
            departingStation = -1;
        }
        if (servingStation >= 0) {
            if (tn >= doorsCloseAt) {
                lib.DoorClose();
                doorsOpen = false;
                res.stations[static_cast<size_t>(servingStation)].doorsClosed = tns;
                departingStation = servingStation;
                servingStation = -1;
                ++nextStation;
            }
        } else if (nextStation < s.stations.size()) {
            const Station& stn = s.stations[nextStation];
            if (stn.pass) {
                if (x > stn.stop + stn.window) ++nextStation;
            } else if (v == 0.0f && st.speed == 0.0f && std::fabs(x - stn.stop) <= stn.window) {
                // Only a train the library has seen stand gets its doors opened: opened in the
                // frame it comes to rest, they would reach a library whose last frame still
                // showed it moving, and the ATO would take that as doors opened on the move.
                lib.DoorOpen();
                doorsOpen = true;
                StationResult& r = res.stations[nextStation];
                r.arrived = true;
                r.arrival = ts;
                r.stopError = x - stn.stop;
                r.doorsOpen = tns;
                r.atoPhaseStanding = panel[kPanelAtoRun];
                phaseAfterDoors = &r;
                servingStation = static_cast<int>(nextStation);
                lastStation = static_cast<int>(nextStation) + 1;
                doorsCloseAt = Later(tn, stn.dwell);
            } else if (x > stn.stop + stn.window) {
                ++nextStation;  // overrun: the doors stay shut and the station counts as missed
            }
        }

        obs.time = tns;
        obs.position = x;
        obs.speed = v;
        obs.pressure = train.Pressure();
        obs.doorsOpen = doorsOpen;
        obs.station = lastStation;
        for (size_t i = 0; i < condSignals.size(); ++i) {
            if (!condSignalDone[i] && condSignals[i]->when.Holds(obs)) {
                condSignalDone[i] = true;
                lib.SetSignal(condSignals[i]->aspect);
            }
        }
        for (size_t i = 0; i < releases.size();) {
            if (releases[i].at <= tn) {
                lib.KeyUp(releases[i].key);
                releases[i] = releases.back();
                releases.pop_back();
            } else {
                ++i;
            }
        }
        for (size_t i = 0; i < s.actions.size(); ++i) {
            const Action& a = s.actions[i];
            ActionState& as = act[i];
            bool trig = false;
            switch (a.trigger) {
                case Trigger::Time: trig = !as.fired && tns >= a.at; break;
                case Trigger::Position: trig = !as.fired && reach >= a.at; break;
                case Trigger::Condition: {
                    bool h = a.when.Holds(obs);
                    trig = h && !as.held && (!as.fired || a.repeat);
                    as.held = h;
                    break;
                }
            }
            if (trig) {
                as.fired = true;
                if (as.due < 0) {
                    as.due = Later(tn, a.delay);
                } else {
                    as.later.push_back(Later(tn, a.delay));
                }
            }
            while (as.due >= 0 && as.due <= tn) {
                if (as.next < as.later.size()) {
                    as.due = as.later[as.next++];
                } else {
                    as.due = -1;
                    as.later.clear();
                    as.next = 0;
                }
                if (a.reverser != -1000) lib.SetReverser(drvReverser = a.reverser);
                if (a.power != -1000) lib.SetPower(drvPower = a.power);
                if (a.brake != -1000) lib.SetBrake(drvBrake = a.brake);
                if (a.keyDown != -1000) lib.KeyDown(a.keyDown);
                if (a.keyUp != -1000) lib.KeyUp(a.keyUp);
                if (a.key != -1000) {
                    lib.KeyDown(a.key);
                    if (a.hold <= 0.0) {
                        lib.KeyUp(a.key);
                    } else {
                        releases.push_back(KeyRelease{a.key, Later(tn, a.hold)});
                    }
                }
                if (a.door == 1) {
                    lib.DoorOpen();
                    doorsOpen = true;
                } else if (a.door == -1) {
                    lib.DoorClose();
                    doorsOpen = false;
                }
                if (a.horn != -1000) lib.HornBlow(a.horn);
                obs.driverBrake = drvBrake;
                obs.driverPower = drvPower;
                obs.doorsOpen = doorsOpen;
            }
        }
        if (opts.driver != nullptr) {
            opts.driver->Act(controls);
            obs.driverBrake = drvBrake;
            obs.driverPower = drvPower;
            obs.doorsOpen = doorsOpen;
        }
    }
    lib.Dispose();
    contract.Finish(res.contract);
    res.changes = std::move(recorder.Changes());
    res.places = std::move(recorder.Places());
    if (opts.progress) std::fprintf(stderr, "\r%70s\r", "");
    if (!csv.Flush()) {
        error = "cannot write the CSV trace";
        return false;
    }
    return true;
}

}  // namespace cabsim
