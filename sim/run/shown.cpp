#include "sim/run/shown.h"

#include <algorithm>
#include <utility>
#include <limits>

namespace cabsim {

using namespace cabsignal;

namespace {

// The drop cells the windshield alone writes, none of the protection's or the ATO's panels,
// as runs of neighbouring cells [first, end).
struct DropRun {
    int first, end;
};
struct DropRuns {
    DropRun run[kShownDropCells.count];
    int count = 0;
};
constexpr DropRuns kDropRuns = [] {
    bool other[kChannelCount] = {};
#define CABSIM_NOT_A_DROP(name, index, values, meaning) other[index] = true;
    CABSIGNAL_PANEL_CHANNELS(CABSIM_NOT_A_DROP)
#undef CABSIM_NOT_A_DROP
    DropRuns d{};
    const int end = kShownDropCells.first + kShownDropCells.count;
    for (int i = kShownDropCells.first; i < end;) {
        if (other[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < end && !other[j]) ++j;
        d.run[d.count++] = DropRun{i, j};
        i = j;
    }
    return d;
}();

// One loop per run with bounds known when compiling: the counting is a few vector instructions.
template <int First, int End>
int CountRun(const int32_t* panel) {
    int n = 0;
    for (int i = First; i < End; ++i) n += panel[i] == 1;
    return n;
}

template <size_t... R>
int CountRuns(const int32_t* panel, std::index_sequence<R...>) {
    return (CountRun<kDropRuns.run[R].first, kDropRuns.run[R].end>(panel) + ... + 0);
}

}  // namespace

int ShownMode(const int32_t* panel) {
    const int64_t m = static_cast<int64_t>(panel[kPanelModeHundreds]) * 10 + panel[kPanelModeTens];
    return static_cast<int>(std::clamp<int64_t>(m, INT32_MIN, INT32_MAX));
}

// The pointer stands at |140 - permitted| - 5 in cab signalling and follow mode. Restricted
// driving and standby supervise the protection's restricted speed with the pointer at rest: the
// value there is that limit, which the cab shows only by its warning and trip above it.
double ShownPermitted(int mode, const int32_t* panel) {
    if (mode == kShownCabSignalling || mode == kShownFollow) return 135.0 - panel[kPanelPermitPointer];
    if (mode == kShownRestricted || mode == kShownStandby) return cabsignal::kRestrictedSpeed;
    return std::numeric_limits<double>::quiet_NaN();
}

double ShownTarget(const int32_t* panel) {
    int32_t h = panel[kPanelTargetHundreds], t = panel[kPanelTargetTens], u = panel[kPanelTargetUnits];
    if (h < 0 || h > 9 || t < 0 || t > 9 || u < 0 || u > 9) return std::numeric_limits<double>::quiet_NaN();
    return h * 100 + t * 10 + u;
}

int ShownDrops(const int32_t* panel) {
    return CountRuns(panel, std::make_index_sequence<static_cast<size_t>(kDropRuns.count)>{});
}

}  // namespace cabsim
