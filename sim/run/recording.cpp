#include "sim/run/recording.h"

#include <algorithm>

#include "sim/session/wide.h"

namespace cabsim {

using namespace cabsignal;

namespace {

// Both arrays are compared in groups of 32 entries (four vectors, 128 bytes), as one array of
// channels: the panel's groups first, then the sounds'. A frame changes a handful of entries, so
// a group costs one test, and only a group that differs is looked into. The sounds change
// seldom: their array is tested whole first (after a frame, together with the guards beside both
// arrays, which change never).
using differing::kArrayGroups;
using differing::kGroupEntries;
using differing::kGroups;
constexpr int kGroupLanes = kGroupEntries / wide::kLanes;
static_assert(kChannelCount % kGroupEntries == 0 && kGroups <= 32 && kSoundBase == kChannelCount);

bool GroupSame(const int32_t* held, const int32_t* now) {
    wide::Lanes d{};
    for (int v = 0; v < kGroupLanes; ++v) {
        wide::Lanes x;
        wide::Load(x, held + v * wide::kLanes);
        wide::Xor(x, now + v * wide::kLanes);
        d |= x;
    }
    return wide::None(d);
}

}  // namespace

uint32_t differing::Portable(const int32_t* held, const int32_t* panel, const int32_t* sound, uint32_t* entries) {
    const bool soundSame = std::equal(sound, sound + kChannelCount, held + kSoundBase);
    uint32_t groups = 0;
    for (int g = 0; g < kGroups; ++g) {
        const bool isSound = g >= kArrayGroups;
        if (isSound && soundSame) break;
        const int32_t* h = held + g * kGroupEntries;
        const int32_t* n = (isSound ? sound : panel) + (g % kArrayGroups) * kGroupEntries;
        if (GroupSame(h, n)) continue;
        uint32_t bits = 0;
        for (int i = 0; i < kGroupEntries; ++i) bits |= static_cast<uint32_t>(h[i] != n[i]) << i;
        entries[g] = bits;
        groups |= 1u << g;
    }
    return groups;
}

namespace {

#if CABSIM_WIDE_X86
// Bit i set where entry i of a group changed, from the group's four vectors of differences.
// Packing to bytes keeps a nonzero difference nonzero (signed saturation), but interleaves the
// vectors' halves: the permutation puts the 4-entry pieces back in entry order.
CABSIM_WIDE_AVX2 inline uint32_t Changed(__m256i d0, __m256i d1, __m256i d2, __m256i d3) {
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(d0, d1), _mm256_packs_epi32(d2, d3));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ordered, _mm256_setzero_si256())));
}

// The groups of `now` that differ, as bits from `first`. Four named vectors rather than an array:
// an array of them would go through the stack.
CABSIM_WIDE_AVX2 inline uint32_t GroupsAvx2(const int32_t* held, const int32_t* now, uint32_t* entries, int first) {
    static_assert(kGroupLanes == 4);
    uint32_t groups = 0;
#pragma GCC unroll 8
    for (int g = 0; g < kArrayGroups; ++g) {
        const int32_t* h = held + g * kGroupEntries;
        const int32_t* n = now + g * kGroupEntries;
        const __m256i d0 = _mm256_xor_si256(wide::Load256(h), wide::Load256(n));
        const __m256i d1 = _mm256_xor_si256(wide::Load256(h + 8), wide::Load256(n + 8));
        const __m256i d2 = _mm256_xor_si256(wide::Load256(h + 16), wide::Load256(n + 16));
        const __m256i d3 = _mm256_xor_si256(wide::Load256(h + 24), wide::Load256(n + 24));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3));
        if (_mm256_testz_si256(any, any)) continue;
        entries[first + g] = Changed(d0, d1, d2, d3);
        groups |= 1u << (first + g);
    }
    return groups;
}

// The sounds' differences from what is held, ORed together.
CABSIM_WIDE_AVX2 inline __m256i SoundDiffAvx2(const int32_t* held, const int32_t* now) {
    __m256i d = _mm256_setzero_si256();
#pragma GCC unroll 32
    for (int i = 0; i < kChannelCount; i += wide::kLanes)
        d = _mm256_or_si256(d, _mm256_xor_si256(wide::Load256(held + i), wide::Load256(now + i)));
    return d;
}

// The guard entries on both sides of both arrays XORed with the value they hold, ORed together:
// zero while they are intact.
CABSIM_WIDE_AVX2 inline __m256i GuardDiffAvx2(const int32_t* panel, const int32_t* sound) {
    return wide::DiffFromAvx2<kHostGuard>(kHostGuardValue, panel - kHostGuard, panel + kHostEntries,
                                          sound - kHostGuard, sound + kHostEntries);
}

// Guarded: panel and sound are GuardedArray entries, and `intact` is set. The guards change never,
// the sounds seldom: one test of both serves nearly every frame.
template <bool Guarded>
CABSIM_WIDE_AVX2 uint32_t DifferingAvx2(const int32_t* held, const int32_t* panel, const int32_t* sound,
                                        uint32_t* entries, bool* intact) {
    const uint32_t groups = GroupsAvx2(held, panel, entries, 0);
    const __m256i d = SoundDiffAvx2(held + kSoundBase, sound);
    if constexpr (Guarded) {
        const __m256i g = GuardDiffAvx2(panel, sound);
        const __m256i both = _mm256_or_si256(d, g);
        *intact = true;
        if (_mm256_testz_si256(both, both)) return groups;
        *intact = _mm256_testz_si256(g, g) != 0;
    }
    if (_mm256_testz_si256(d, d)) return groups;
    return groups | GroupsAvx2(held + kSoundBase, sound, entries, kArrayGroups);
}
#endif

}  // namespace

uint32_t differing::Wide(const int32_t* held, const int32_t* panel, const int32_t* sound, uint32_t* entries) {
#if CABSIM_WIDE_X86
    if (wide::kAvx2) return DifferingAvx2<false>(held, panel, sound, entries, nullptr);
#endif
    return Portable(held, panel, sound, entries);
}

uint32_t differing::WideGuarded(const int32_t* held, const GuardedArray& panel, const GuardedArray& sound,
                                uint32_t* entries, bool& intact) {
#if CABSIM_WIDE_X86
    if (wide::kAvx2) return DifferingAvx2<true>(held, panel.data(), sound.data(), entries, &intact);
#endif
    intact = GuardedArray::GuardsIntact(panel, sound);
    return Portable(held, panel.data(), sound.data(), entries);
}

bool differing::HasWide() {
#if CABSIM_WIDE_X86
    return wide::kAvx2;
#else
    return false;
#endif
}

ChannelRecorder::ChannelRecorder() {
    std::fill(held_, held_ + kChannelCount, 0);
    std::fill(held_ + kChannelCount, held_ + kChannelSlots, kSoundStop);
}

void ChannelRecorder::BeforeFrame(int64_t frame, const int32_t* panel, const int32_t* sound) {
    uint32_t entries[kGroups], words[kArrayGroups];
    const uint32_t groups = differing::Wide(held_, panel, sound, entries);
    loggedBetween_ |= Take(frame, panel, sound, groups, entries, words);
    panelBetween_.Add(groups & kPanelGroups, words);
}

void ChannelRecorder::TakeBetween(int64_t frame, double time, double position) {
    panelChanged_.Add(panelBetween_.groups, panelBetween_.entries.word);
    panelBetween_.groups = 0;
    places_.push_back(FramePlace{frame, time, position});
    loggedBetween_ = false;
}

void ChannelRecorder::TakeSounds(int64_t frame, const int32_t* sound, uint32_t groups, const uint32_t* entries) {
    for (; groups != 0; groups &= groups - 1) {
        const int g = __builtin_ctz(groups);
        for (uint32_t bits = entries[g]; bits != 0; bits &= bits - 1) {
            const int i = g * kGroupEntries + __builtin_ctz(bits);
            const int32_t value = sound[i];
            held_[kSoundBase + i] = value;
            changes_.push_back(ChannelChange{frame, kSoundBase + i, value});
            if (value == kSoundPlayOnce && triggerCount_ < kChannelCount) triggers_[triggerCount_++] = i;
        }
    }
}

void ChannelRecorder::TakeTriggersNow(int64_t nextFrame, int32_t* sound) {
    // An entry holds a trigger only if it changed to 1 since the last take: Take noted each one.
    for (int k = 0; k < triggerCount_; ++k) {
        const int i = triggers_[k];
        if (sound[i] != kSoundPlayOnce || held_[kChannelCount + i] != kSoundPlayOnce) continue;
        sound[i] = kSoundContinue;
        held_[kChannelCount + i] = kSoundContinue;
        changes_.push_back(ChannelChange{nextFrame, kSoundBase + i, kSoundContinue});
        loggedBetween_ = true;
    }
    triggerCount_ = 0;
}

}  // namespace cabsim
