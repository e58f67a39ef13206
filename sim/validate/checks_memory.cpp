// Memory discipline (array-bounds, stale-array, no-allocation) and survival of hostile input
// (hostile-values, time-backwards).
#include <cinttypes>
#include <cstdio>
#include <string>

#include "sim/validate/alloc_count.h"
#include "sim/validate/checks.h"
#include "sim/session/observers.h"
#include "sim/session/session.h"

namespace cabsim::validate {

namespace {

constexpr const char* kHostilePart = "hostile";

// Counts the heap allocations made inside every call after Load.
class AllocObserver : public SessionObserver {
public:
    void Before(const Session&) override { AllocCountOpen(); }
    bool After(const Session& s) override {
        const uint64_t n = AllocCountClose();
        if (n == 0 || s.call() == 1) return true;  // call 1 is Load, which may allocate
        char text[96];
        std::snprintf(text, sizeof text, ": %" PRIu64 " heap allocation%s", n, n == 1 ? "" : "s");
        failure = s.Describe() + text;
        return false;
    }
    std::string failure;
};

SessionPlan PlanOf(const Context& ctx, Values values) {
    SessionPlan plan;
    plan.seed = ctx.seed;
    plan.calls = SessionCalls(ctx.strictness);
    plan.values = values;
    return plan;
}

// One session with one observer; its failure, or empty.
template <class O>
Result Watch(const Context& ctx, Values values) {
    Plugin p;
    std::string error;
    if (!p.Open(ctx.library, error)) return Unbound(error);
    O observer;
    Session s(p, PlanOf(ctx, values));
    const int64_t calls = s.Run({&observer});
    if (!observer.failure.empty())
        return Result{Status::Failed, observer.failure + " (" + ValuesName(values) + ")"};
    return Result{Status::Passed, std::to_string(calls) + " calls with " + ValuesName(values)};
}

// The plausible session here, the hostile one in a fresh process: a plug-in that does not
// survive hostile values fails hostile-values or time-backwards, and this check says how far
// it got with them.
template <class O>
Result PlausibleThenHostile(const Context& ctx, const char* id) {
    if (ctx.part == kHostilePart) return Watch<O>(ctx, Values::Everything);
    const Result plausible = Watch<O>(ctx, Values::Plausible);
    if (plausible.status != Status::Passed) return plausible;
    const Result hostile = ctx.RunPart(id, kHostilePart);
    if (hostile.status == Status::Crashed)
        return Result{Status::Warning, plausible.details + "; with hostile values the library did not get through: " +
                                           hostile.details + " (see hostile-values, time-backwards)"};
    if (hostile.status != Status::Passed) return hostile;
    return Result{Status::Passed, plausible.details + ", " + hostile.details};
}

// A session that only has to complete; a crash or a hang ends the process and the parent
// reports the call the guard noted.
Result Complete(const Context& ctx, Values values) {
    Plugin p;
    std::string error;
    if (!p.Open(ctx.library, error)) return Unbound(error);
    Session s(p, PlanOf(ctx, values));
    const int64_t calls = s.Run({});
    return Result{Status::Passed, std::to_string(calls) + " calls with " + ValuesName(values) + " completed"};
}

}  // namespace

Result RunArrayBounds(const Context& ctx) { return PlausibleThenHostile<BoundsObserver>(ctx, "array-bounds"); }
Result RunStaleArray(const Context& ctx) { return PlausibleThenHostile<StaleObserver>(ctx, "stale-array"); }
Result RunNoAllocation(const Context& ctx) {
    if (!AllocCountAvailable())
        return Result{Status::Skipped, "allocations cannot be counted in this build (only native builds without sanitizers replace the allocator)"};
    return PlausibleThenHostile<AllocObserver>(ctx, "no-allocation");
}
Result RunHostileValues(const Context& ctx) { return Complete(ctx, Values::Hostile); }
Result RunTimeBackwards(const Context& ctx) { return Complete(ctx, Values::TimeBackwards); }

}  // namespace cabsim::validate
