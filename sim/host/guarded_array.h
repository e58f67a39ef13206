// A host array (panel or sound, 256 entries) with guard entries on both sides: a library that
// writes outside its entries changes a guard instead of whatever lies beside the array, and the
// host can say which entry it wrote.
#pragma once

#include <cstdint>

namespace cabsim {

inline constexpr int kArrayEntries = 256;
inline constexpr int kGuard = 16;
inline constexpr int32_t kGuardValue = 0x5A5A5A5A;

struct GuardedArray {
    int32_t raw[kGuard + kArrayEntries + kGuard];

    // Entries 0, guards kGuardValue.
    void Reset() {
        for (int32_t& v : raw) v = kGuardValue;
        for (int i = 0; i < kArrayEntries; ++i) raw[kGuard + i] = 0;
    }
    int32_t* data() { return raw + kGuard; }
    const int32_t* data() const { return raw + kGuard; }
    // The first guard entry that changed, as an index relative to data() (-16..-1, 256..271),
    // or 0 when they are intact.
    int BrokenGuard() const {
        for (int i = 0; i < kGuard; ++i)
            if (raw[i] != kGuardValue) return i - kGuard;
        for (int i = 0; i < kGuard; ++i)
            if (raw[kGuard + kArrayEntries + i] != kGuardValue) return kArrayEntries + i;
        return 0;
    }
    // What guard `at` (as BrokenGuard gives it) holds now.
    int32_t GuardAt(int at) const { return raw[kGuard + at]; }
};

}  // namespace cabsim
