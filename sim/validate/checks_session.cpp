// determinism, frame-cost and handles: what the plug-in returns and how long it takes.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sim/host/platform.h"
#include "sim/run/channel_table.h"
#include "sim/validate/checks.h"
#include "sim/session/observers.h"
#include "sim/session/session.h"

namespace cabsim::validate {

namespace {

Result Fail(std::string details) { return Result{Status::Failed, std::move(details)}; }

// The call count depends on strictness and the seed comes from the context, so two processes given
// the same context build the same plan. The `values` field is left at the plan's own default; only
// the vehicle varies between callers.
SessionPlan Plausible(const Context& ctx, NotchRanges v = kBatteryVehicle) {
    SessionPlan plan;
    plan.seed = ctx.seed;
    plan.calls = SessionCalls(ctx.strictness);
    plan.vehicle = v;
    return plan;
}

// ---- determinism ----------------------------------------------------------------------------

// What a call leaves: the handles of the last frame and both arrays of the current frame.
struct State {
    // Everything starts at zero because an array the session does not have is never copied in, and
    // both processes must then agree on its contents. A State also travels between processes as
    // raw bytes, so it has to stay trivially copyable: no pointers, strings or vectors.
    HandleOutput handles{};
    int32_t panel[kHostEntries] = {};
    int32_t sound[kHostEntries] = {};
    static State Of(const Session& s) {
        State st;
        st.handles = s.handles();
        // A negative index means there is no such array at this point, and the zeros stay. The
        // copy takes all kHostEntries values, not just the channels that have names.
        if (s.panelArray() >= 0) std::memcpy(st.panel, s.array(s.panelArray()).data(), sizeof st.panel);
        if (s.soundArray() >= 0) std::memcpy(st.sound, s.array(s.soundArray()).data(), sizeof st.sound);
        return st;
    }
};

// Reduces a state to 8 bytes, so a whole session can be kept and compared cheaply; the full state
// is fetched later, for one call only. Fields are fed in one by one rather than as raw memory, so
// padding could never make equal states look different.
uint64_t Digest(const State& st) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    // Each step depends on the previous h, so the same values in another order give another
    // digest. Multiplication carries changes only towards the high bits; adding h >> 29 brings
    // them back down. Unsigned overflow wraps and is intended.
    auto mix = [&h](uint32_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
    mix(static_cast<uint32_t>(st.handles.brake));
    mix(static_cast<uint32_t>(st.handles.power));
    mix(static_cast<uint32_t>(st.handles.reverser));
    mix(static_cast<uint32_t>(st.handles.constantSpeed));
    for (int32_t v : st.panel) mix(static_cast<uint32_t>(v));
    for (int32_t v : st.sound) mix(static_cast<uint32_t>(v));
    return h;
}

// One process's session: a digest after every call, or (part "at-N") the whole state after
// call N and the call itself.
class Recorder : public SessionObserver {
public:
    // With 0 the recorder keeps a digest for every call; a positive value is the 1-based number of
    // the one call whose state is wanted.
    explicit Recorder(int64_t stopAt) : stopAt_(stopAt) {}
    bool After(const Session& s) override {
        const State st = State::Of(s);
        if (stopAt_ > 0) {
            if (s.call() < stopAt_) return true;
            state = st;
            call = s.Describe();
            // Ends the session here, so that `state` and `call` remain those of call N and are not
            // replaced by a later one.
            return false;
        }
        digests.push_back(Digest(st));
        return true;
    }
    std::vector<uint64_t> digests;
    State state;
    std::string call;

private:
    int64_t stopAt_;
};

bool WriteBytes(const std::string& path, const void* p, size_t n) {
    std::FILE* f = OpenFile(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(p, 1, n, f) == n;
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered data may only reach the disk, and fail, at that point.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened reads as empty, without an error of its own.
std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result DeterminismPart(const Context& ctx) {
    Plugin p;
    std::string error;
    if (!p.Open(ctx.library, error)) return Unbound(error);
    // Part "at-17" gives 17; "first" and "second" lack the prefix and give 0, which records the
    // whole session.
    const int64_t stopAt = ctx.part.rfind("at-", 0) == 0 ? std::stoll(ctx.part.substr(3)) : 0;
    Recorder rec(stopAt);
    Session s(p, Plausible(ctx));
    s.Run({&rec});
    const bool ok = stopAt > 0 ? WriteBytes(ctx.data, &rec.state, sizeof rec.state)
                               : WriteBytes(ctx.data, rec.digests.data(), rec.digests.size() * sizeof(uint64_t));
    if (!ok) return Fail("cannot write " + ctx.data);
    // The details carry the description of call N back to the parent, which puts it in front of
    // the difference; for a whole session they are empty.
    return Result{Status::Passed, rec.call};
}

// The first difference between two states, named.
std::string FirstDifference(const State& a, const State& b) {
    char text[200];
    const int32_t ha[4] = {a.handles.brake, a.handles.power, a.handles.reverser, a.handles.constantSpeed};
    const int32_t hb[4] = {b.handles.brake, b.handles.power, b.handles.reverser, b.handles.constantSpeed};
    static constexpr const char* kHandle[4] = {"brake", "power", "reverser", "constantSpeed"};
    for (int i = 0; i < 4; ++i) {
        if (ha[i] == hb[i]) continue;
        std::snprintf(text, sizeof text, "handle %s: %" PRId32 " in the first process, %" PRId32 " in the second",
                      kHandle[i], ha[i], hb[i]);
        return text;
    }
    // Panel is searched before sound, and the first differing index ends the search.
    for (int panel = 1; panel >= 0; --panel) {
        const int32_t* x = panel ? a.panel : a.sound;
        const int32_t* y = panel ? b.panel : b.sound;
        for (int i = 0; i < kHostEntries; ++i) {
            if (x[i] == y[i]) continue;
            std::snprintf(text, sizeof text, ": %" PRId32 " in the first process, %" PRId32 " in the second", x[i], y[i]);
            return ChannelName(panel != 0, i) + text;
        }
    }
    // Reached when the rerun pair agrees at this call although the original pair did not: these
    // are fresh processes, and behaviour that varies between runs need not vary again in the same
    // place.
    return "no difference in the full state (the digests differ)";
}

}  // namespace

// Serves both sides: with a part set it is the child that plays and records one session, without
// one it is the parent that starts the children and compares their files.
Result RunDeterminism(const Context& ctx) {
    if (!ctx.part.empty()) return DeterminismPart(ctx);
    const std::string a = ctx.scratch + "/determinism.first", b = ctx.scratch + "/determinism.second";
    for (const auto& [part, path] : {std::pair{"first", a}, std::pair{"second", b}}) {
        const Result r = ctx.RunPart("determinism", part, path);
        // The part's own status is passed on, so a library that cannot be bound stays Skipped and
        // a dead child stays Crashed instead of counting as nondeterminism.
        if (r.status != Status::Passed) return Result{r.status, std::string(part) + " session: " + r.details};
    }
    const std::vector<char> da = ReadBytes(a), db = ReadBytes(b);
    const size_t n = std::min(da.size(), db.size()) / sizeof(uint64_t);
    // n doubles as "no difference found" and also stops the loop below at the first hit. Digest i
    // belongs to call i + 1, so a difference at index 16 is rerun as part "at-17".
    size_t first = n;
    for (size_t i = 0; i < n && first == n; ++i)
        if (std::memcmp(da.data() + i * 8, db.data() + i * 8, 8) != 0) first = i;
    if (first == n && da.size() == db.size())
        return Result{Status::Passed, std::to_string(n) + " calls, identical handles and arrays after each"};
    // The common calls all match here, but one file is longer.
    if (first == n) return Fail("the two sessions made a different number of calls");

    // Run both again to the first differing call and name what differs.
    const std::string at = "at-" + std::to_string(first + 1);
    State sa, sb;
    std::string call;
    struct Side {
        State* state;
        std::string path;
        const char* name;
    };
    for (const Side& side : {Side{&sa, a, "first"}, Side{&sb, b, "second"}}) {
        State* state = side.state;
        const std::string& path = side.path;
        const char* name = side.name;
        const Result r = ctx.RunPart("determinism", at, path);
        // The path still holds the digests of the earlier run until the part overwrites it, so the
        // bytes count only if the part passed and the size is exactly that of a State; the memcpy
        // below relies on this.
        const std::vector<char> bytes = ReadBytes(path);
        if (r.status != Status::Passed || bytes.size() != sizeof(State))
            return Fail("the sessions differ after call " + std::to_string(first + 1) + "; rerunning the " + name +
                        " to it: " + r.details);
        std::memcpy(state, bytes.data(), sizeof(State));
        call = r.details;
    }
    return Fail(call + ": " + FirstDifference(sa, sb));
}

// ---- frame cost -----------------------------------------------------------------------------

namespace {

class FrameTimer : public SessionObserver {
public:
    // Room for every planned call is reserved up front, so that recording does not reallocate in
    // the middle of the session.
    explicit FrameTimer(size_t expected) { ns.reserve(expected); }
    bool After(const Session& s) override {
        if (!s.frame()) return true;
        ns.push_back(s.callNs());
        // The slowest frame, named for a failure: the call to rerun under a profiler.
        if (s.callNs() > slowestNs) {
            slowestNs = s.callNs();
            slowest = s.Describe();
        }
        return true;
    }
    std::vector<int64_t> ns;
    // Below any real duration, so the first frame is always taken. The slowest call is described
    // as it happens because sorting `ns` later loses which call each time came from.
    int64_t slowestNs = -1;
    std::string slowest;
};

struct Bound {
    double medianUs, p99Us;
};
// Indexed by strictness - 1. The first entry is a placeholder: RunFrameCost returns before reading
// it. Raising kMaxStrictness needs another entry here.
constexpr Bound kBounds[] = {{0, 0}, {250, 1000}, {50, 200}};  // by strictness 1, 2, 3
constexpr double kHostFrameUs = 1e6 / 60;

}  // namespace

Result RunFrameCost(const Context& ctx) {
    Plugin p;
    std::string error;
    if (!p.Open(ctx.library, error)) return Unbound(error);
    const SessionPlan plan = Plausible(ctx);
    FrameTimer timer(static_cast<size_t>(plan.calls));
    Session s(p, plan);
    s.Run({&timer});
    std::vector<int64_t>& v = timer.ns;
    if (v.empty()) return Fail("the session made no frames");
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle values: index 2 of 4 frames.
    const double median = static_cast<double>(v[v.size() / 2]) / 1000.0;
    // Of 1000 sorted frames this is index 990, leaving nine at or above it. With 100 frames or
    // fewer it is the last index, so the percentile equals the maximum.
    const double p99 = static_cast<double>(v[std::min(v.size() - 1, v.size() * 99 / 100)]) / 1000.0;
    const double max = static_cast<double>(v.back()) / 1000.0;
    char text[240];
    std::snprintf(text, sizeof text, "Elapse over %zu frames: median %.2f us, 99th percentile %.2f us, maximum %.1f us",
                  v.size(), median, p99, max);
    std::string figure = text;
    if (ctx.strictness <= 1) return Result{Status::Info, figure + " (no bound at strictness 1)"};
    const Bound& b = kBounds[ctx.strictness - 1];
    if (median > b.medianUs || p99 > b.p99Us) {
        std::snprintf(text, sizeof text, "; the bound at strictness %d is a median within %.0f us and a 99th percentile within %.0f us",
                      ctx.strictness, b.medianUs, b.p99Us);
        return Fail(figure + text + "; the slowest was " + timer.slowest);
    }
    // One frame beyond about 16667 us only warns, since a single outlier can come from the machine
    // rather than the library.
    if (max > kHostFrameUs)
        return Result{Status::Warning, figure + "; the slowest frame took longer than a 60 Hz host frame"};
    return Result{Status::Passed, figure};
}

// ---- handles --------------------------------------------------------------------------------

namespace {

class HandleObserver : public SessionObserver {
public:
    explicit HandleObserver(NotchRanges v) : v_(v) {}
    bool After(const Session& s) override {
        if (!s.frame()) return true;
        const HandleOutput& h = s.handles();
        char text[200];
        // Both ends of each range are allowed, and the emergency notch is the highest valid brake
        // value.
        if (h.brake < 0 || h.brake > v_.emergency() || h.power < 0 || h.power > v_.power) {
            ++outside;
            if (firstOutside.empty()) {
                // If both handles are out of range, the brake is the one named. Later frames are
                // only counted, so the session runs to its end and the total is complete.
                const bool brake = h.brake < 0 || h.brake > v_.emergency();
                std::snprintf(text, sizeof text, ": %s %" PRId32 " beyond the vehicle's range 0..%" PRId32,
                              brake ? "brake" : "power", brake ? h.brake : h.power, brake ? v_.emergency() : v_.power);
                firstOutside = s.Describe() + text;
            }
        }
        return true;
    }
    std::string firstOutside;
    int64_t outside = 0;

private:
    NotchRanges v_;
};

std::string VehicleText(NotchRanges v) {
    return std::to_string(v.brake) + " service brake notches, emergency " + std::to_string(v.emergency()) + ", " +
           std::to_string(v.power) + " power notches";
}

}  // namespace

Result RunHandles(const Context& ctx) {
    std::string error;
    std::vector<NotchRanges> vehicles = {kBatteryVehicle};
    if (ctx.strictness >= kMaxStrictness) vehicles.push_back(kSmallVehicle);
    std::string passed, warning;
    for (const NotchRanges& v : vehicles) {
        // Each vehicle gets a newly opened library and new observers, so counts and failures are
        // not mixed between vehicles.
        Plugin p;
        if (!p.Open(ctx.library, error)) return Unbound(error);
        ReverserObserver reverser;
        HandleObserver obs(v);
        Session s(p, Plausible(ctx, v));
        const int64_t calls = s.Run({&reverser, &obs});
        if (!reverser.failure.empty()) return Fail(reverser.failure + " (vehicle: " + VehicleText(v) + ")");
        const bool battery = v.brake == kBatteryVehicle.brake && v.power == kBatteryVehicle.power;
        // Out-of-range notches fail the check on the battery vehicle but only warn on the smaller
        // one, which runs at the highest strictness. A reverser failure, tested above, fails on
        // either.
        if (obs.outside > 0 && battery)
            return Fail(obs.firstOutside + " (vehicle: " + VehicleText(v) + "; " + std::to_string(obs.outside) +
                        " frames in all)");
        if (obs.outside > 0)
            warning += "smaller vehicle (" + VehicleText(v) + "): " + obs.firstOutside + "; " +
                       std::to_string(obs.outside) + " frames in all";
        passed += (passed.empty() ? "" : "; ") + std::to_string(calls) + " calls within " + VehicleText(v);
    }
    // A warning replaces the passed text, including what was gathered for the battery vehicle.
    if (!warning.empty()) return Result{Status::Warning, warning};
    return Result{Status::Passed, passed};
}

}  // namespace cabsim::validate
