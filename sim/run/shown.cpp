#include "sim/run/shown.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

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

// The entries each value is read from.
constexpr int kBits = EntrySet::kBits;
constexpr int kWords = EntrySet::kWords;
constexpr void Add(EntrySet& e, int i) { e.word[i / kBits] |= uint32_t{1} << (i % kBits); }
constexpr EntrySet Entries(std::initializer_list<int> entries) {
    EntrySet e;
    for (int i : entries) Add(e, i);
    return e;
}
constexpr EntrySet kModeEntries = Entries({kPanelModeHundreds, kPanelModeTens});
constexpr EntrySet kPermittedEntries = Entries({kPanelModeHundreds, kPanelModeTens, kPanelPermitPointer});
constexpr EntrySet kTargetEntries = Entries({kPanelTargetHundreds, kPanelTargetTens, kPanelTargetUnits});
constexpr EntrySet kDropEntries = [] {
    EntrySet e;
    for (int r = 0; r < kDropRuns.count; ++r)
        for (int i = kDropRuns.run[r].first; i < kDropRuns.run[r].end; ++i) Add(e, i);
    return e;
}();
constexpr ChangedPanel kEveryEntry = [] {
    ChangedPanel c;
    c.groups = (uint32_t{1} << kWords) - 1;
    for (uint32_t& w : c.entries.word) w = ~uint32_t{0};
    return c;
}();

constexpr EntrySet kShownEntries = [] {
    EntrySet e;
    for (int w = 0; w < kWords; ++w)
        e.word[w] = kPermittedEntries.word[w] | kTargetEntries.word[w] | kDropEntries.word[w];
    return e;
}();
// The groups of entries (words) they lie in.
constexpr uint32_t kShownGroups = [] {
    uint32_t groups = 0;
    for (int w = 0; w < kWords; ++w)
        if (kShownEntries.word[w] != 0) groups |= uint32_t{1} << w;
    return groups;
}();

// Unrolled, so that the words where `b` has no entry cost nothing.
inline bool Meet(const EntrySet& a, const EntrySet& b) {
    uint32_t common = 0;
#pragma GCC unroll 8
    for (int w = 0; w < kWords; ++w)
        if (b.word[w] != 0) common |= a.word[w] & b.word[w];
    return common != 0;
}

}  // namespace

const uint32_t ShownPanel::kReadGroups = kShownGroups;

ShownPanel::ShownPanel(const int32_t* panel) : drops_(0) { Read(panel, kEveryEntry); }

void ShownPanel::Read(const int32_t* panel, const ChangedPanel& frame) {
    // Only the words of the groups read here, and of those only the ones the frame changed.
    EntrySet changed;
#pragma GCC unroll 8
    for (int w = 0; w < kWords; ++w)
        if (kShownEntries.word[w] != 0) changed.word[w] = frame.Word(w);
    if (!Meet(changed, kShownEntries)) return;
    if (Meet(changed, kModeEntries)) mode_ = ShownMode(panel);
    if (Meet(changed, kPermittedEntries)) permitted_ = ShownPermitted(mode_, panel);
    if (Meet(changed, kTargetEntries)) target_ = ShownTarget(panel);
#pragma GCC unroll 8
    for (int w = 0; w < kWords; ++w) {
        if (kDropEntries.word[w] == 0) continue;
        for (uint32_t cells = changed.word[w] & kDropEntries.word[w]; cells != 0; cells &= cells - 1) {
            const int bit = __builtin_ctz(cells);
            const bool drop = panel[w * kBits + bit] == 1;
            if (drop == ((drops1_.word[w] >> bit & 1) != 0)) continue;
            drops1_.word[w] ^= uint32_t{1} << bit;
            drops_ += drop ? 1 : -1;
        }
    }
}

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
