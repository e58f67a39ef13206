// Timer test and the numeric conversions every module shares.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cabsignal {

// A timer slot holds a start time in ms of the host clock, or one of:
inline constexpr int32_t kTimerUnstarted = 0;  // next tOn stores now and does not fire
inline constexpr int32_t kTimerIdle = -1;      // a start far in the past: fires at once
inline constexpr int32_t kTimerStopped = -2;   // never fires, never changes
using TimerSlot = int32_t;

// Periodic timer test. Fires at most once per call and advances the slot by exactly one
// period per firing, so after a gap it catches up one period per call. Differences wrap in
// two's complement 32-bit arithmetic, as the host clock does.
inline bool tOn(TimerSlot& slot, int32_t now, int32_t period) noexcept {
    if (slot == kTimerUnstarted) {
        slot = now;
        return false;
    }
    const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(slot));
    if (elapsed < period) return false;
    if (slot == kTimerStopped) return false;
    slot = static_cast<int32_t>(static_cast<uint32_t>(slot) + static_cast<uint32_t>(period));
    return true;
}

// Truncation toward zero that is defined for every input: NaN gives 0 and values beyond the
// int32 range saturate.
inline int32_t TruncToInt(double x) noexcept {
#if defined(__SSE2__)
    // The processor's truncation gives INT32_MIN for NaN and out-of-range values, so only that
    // one result needs a second look; every frame converts a dozen values.
    const int32_t r = _mm_cvttsd_si32(_mm_set_sd(x));
    if (r != INT32_MIN) [[likely]] return r;
#else
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
#endif
    if (x > 0.0) return INT32_MAX;
    if (x < 0.0) return INT32_MIN;
    return 0;
}

// double -> float rounding to nearest for every input. A finite double beyond the float range
// has no defined conversion in C++, so it is mapped to what IEEE rounding gives: FLT_MAX up to
// half an ulp beyond it, infinity from there on (the tie goes to infinity, FLT_MAX being odd).
inline float NarrowToFloat(double x) noexcept {
    constexpr double kMax = static_cast<double>(FLT_MAX);
    constexpr double kOverflow = kMax + 0x1p103;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (x > kMax) return x >= kOverflow ? kInf : FLT_MAX;
    if (x < -kMax) return x <= -kOverflow ? -kInf : -FLT_MAX;
    return static_cast<float>(x);
}

// trunc(x) as a double (for digit extraction): NaN stays NaN, which TruncToInt maps to 0.
inline double TruncDouble(double x) noexcept {
#if defined(__SSE2__) && defined(__x86_64__)
    // INT64_MIN marks NaN and |x| >= 2^63; below that the conversion is exact for integral x.
    const int64_t r = _mm_cvttsd_si64(_mm_set_sd(x));
    if (r != INT64_MIN) [[likely]] return static_cast<double>(r);
    return x;
#else
    if (!(x > -4503599627370496.0 && x < 4503599627370496.0)) return x;  // |x| >= 2^52: integral
    return static_cast<double>(static_cast<int64_t>(x));
#endif
}

// Decimal digit k of x: |trunc(x / 10^k - 10 * trunc(x / 10^(k+1)))|; for a negative x the
// digit of its magnitude.
inline int32_t DecimalDigit(double x, double tenPowK, double tenPowK1) noexcept {
    const int32_t d = TruncToInt(x / tenPowK - 10.0 * TruncDouble(x / tenPowK1));
    return d < 0 ? (d == INT32_MIN ? INT32_MAX : -d) : d;
}

}  // namespace cabsignal
