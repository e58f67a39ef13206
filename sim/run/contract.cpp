/*
 * Holds the library's handles to the vehicle's ranges and reports writes outside the two arrays. A
 * handle outside its range is clamped in every frame, but only its first fault is told in full;
 * Finish adds the total after the run. A broken guard is reported once per array.
 */
#include "sim/run/contract.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace cabsim {

// The ranges are declared before low_ and high_, so they are ready to be copied here. The fourth
// pair spans every int32_t, so that field can never fail the joint test.
HandleContract::HandleContract(const Vehicle& v)
    : brake_{"brake", 0, v.brakeNotches + 1},
      power_{"power", 0, v.powerNotches},
      reverser_{"reverser", -1, 1},
      low_{brake_.low, power_.low, reverser_.low, INT32_MIN},
      high_{brake_.high, power_.high, reverser_.high, INT32_MAX} {}

int32_t HandleContract::Check(Range& r, int32_t v, double time, int64_t frame, std::vector<std::string>& faults) {
    if (v >= r.low && v <= r.high) return v;
    const int32_t applied = std::clamp(v, r.low, r.high);
    // Every frame outside counts, only the first makes a message. With 8 brake notches the range
    // is 0 to 9, so a returned 12 is applied as 9.
    if (r.count++ == 0) {
        char b[200];
        std::snprintf(b, sizeof b, "the library returned %s %d at %.3f s (frame %lld), outside %d to %d; applied as %d",
                      r.name, v, time, static_cast<long long>(frame), r.low, r.high, applied);
        faults.push_back(b);
    }
    return applied;
}

void HandleContract::Correct(HandleOutput& out, double time, int64_t frame, std::vector<std::string>& faults) {
    out.brake = Check(brake_, out.brake, time, frame, faults);
    out.power = Check(power_, out.power, time, frame, faults);
    out.reverser = Check(reverser_, out.reverser, time, frame, faults);
}

}  // namespace cabsim

namespace cabsim {

void HandleContract::Finish(std::vector<std::string>& faults) const {
    for (const Range* r : {&brake_, &power_, &reverser_}) {
        // A single frame outside is already fully told by the message from Check.
        if (r->count < 2) continue;
        char b[160];
        std::snprintf(b, sizeof b, "the library returned %s outside %d to %d in %lld frames in all", r->name, r->low,
                      r->high, static_cast<long long>(r->count));
        faults.push_back(b);
    }
}

void ArrayContract::Report(double time, int64_t frame, std::vector<std::string>& faults) {
    auto check = [&](const GuardedArray& a, const char* role, bool& reported) {
        const int at = a.BrokenGuard();
        // 0 can mean "no guard broken" because entry 0 belongs to the array itself and is never a
        // guard.
        if (reported || at == 0) return;
        reported = true;
        char text[240];
        std::snprintf(text, sizeof text,
                      "the library wrote entry %d of the %s array at %.3f s (frame %" PRId64
                      "), outside its entries 0 to 255 (guard 0x%08" PRIX32 " is now 0x%08" PRIX32 ")",
                      at, role, time, frame, static_cast<uint32_t>(kHostGuardValue), static_cast<uint32_t>(a[at]));
        faults.push_back(text);
    };
    check(panel_, "panel", panelReported_);
    check(sound_, "sound", soundReported_);
}

}  // namespace cabsim
