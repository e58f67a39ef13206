// A host array as a careful host allocates it: the 256 entries a plug-in may write, with guard
// entries on both sides so that any write outside them shows.
#pragma once

#include <cstdint>

#include "sim/session/wide.h"

namespace cabsim {

inline constexpr int kHostEntries = 256;
inline constexpr int kHostGuard = 16;
inline constexpr int32_t kHostGuardValue = 0x5A5A5A5A;
static_assert(kHostGuard % wide::kLanes == 0);

struct GuardedArray {
    int32_t raw[kHostGuard + kHostEntries + kHostGuard];

    explicit GuardedArray(int32_t fill = 0) { Fill(fill); }
    // Guards set again, every entry `fill`.
    void Fill(int32_t fill) {
        for (int32_t& v : raw) v = kHostGuardValue;
        for (int i = 0; i < kHostEntries; ++i) raw[kHostGuard + i] = fill;
    }
    int32_t* data() { return raw + kHostGuard; }
    const int32_t* data() const { return raw + kHostGuard; }
    int32_t& operator[](int i) { return raw[kHostGuard + i]; }
    int32_t operator[](int i) const { return raw[kHostGuard + i]; }
    // Every guard entry as it was: checked after every call, so as wide words, without a branch.
    bool GuardsIntact() const { return GuardsIntact(*this); }
    // The same for several arrays at once.
    template <class... A>
    static bool GuardsIntact(const A&... arrays) {
        return wide::AllEqual<kHostGuard>(kHostGuardValue, static_cast<const int32_t*>(arrays.raw)...,
                                          static_cast<const int32_t*>(arrays.raw + kHostGuard + kHostEntries)...);
    }
    // The first guard entry that changed, as an index relative to data() (-16..-1, 256..271), or 0
    // when they are intact.
    int BrokenGuard() const {
        if (GuardsIntact()) return 0;
        for (int i = 0; i < kHostGuard; ++i)
            if (raw[i] != kHostGuardValue) return i - kHostGuard;
        for (int i = 0; i < kHostGuard; ++i)
            if (raw[kHostGuard + kHostEntries + i] != kHostGuardValue) return kHostEntries + i;
        return 0;
    }
};

}  // namespace cabsim
