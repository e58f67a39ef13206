// What generated host sessions draw their calls from: a byte source (the fuzz input, or a seeded
// generator) and the edge values a hostile host passes. Every kind of session draws from these,
// the validator's, the fuzzer's and the benchmarks' driver alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "sim/compat/numbers.h"

namespace cabsim {

// ---- byte sources -------------------------------------------------------------------------

// Where a generated session draws every choice from, a byte at a time; done() ends the session.
class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual uint8_t u8() = 0;
    virtual bool done() const = 0;
};

// The fuzz input; reads past the end give 0.
class BufferSource final : public ValueSource {
public:
    BufferSource(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t u8() override {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    bool done() const override { return n_ == 0; }

private:
    const uint8_t* p_;
    size_t n_;
};

// An endless stream from a seeded generator (splitmix64), the same on every machine.
class RandomSource final : public ValueSource {
public:
    explicit RandomSource(uint64_t seed) : s_(seed) {}
    uint8_t u8() override {
        if (left_ == 0) {
            uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word_ = z ^ (z >> 31);
            left_ = 8;
        }
        --left_;
        const auto b = static_cast<uint8_t>(word_);
        word_ >>= 8;
        return b;
    }
    bool done() const override { return false; }

private:
    uint64_t s_;
    uint64_t word_ = 0;
    int left_ = 0;
};

// ---- edge values ------------------------------------------------------------------------

inline constexpr int32_t kInterestingInts[] = {
    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
    std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max() - 1,
    -10000, -1000, -101, -100, -10, -9, -1, 0, 1, 2, 3, 9, 10, 19, 20, 21, 22, 25, 40, 50, 60,
    80, 99, 100, 101, 120, 255, 256, 257, 999, 1000, 1001, 5000, 65535, 65536, 102620, 104300,
    110100, 999999, 1000000, 1000001, 80104500, 40102620, 999999999, 2147000000,
};

// Floats and doubles a hostile host passes: not-a-numbers (quiet, negative, signalling),
// infinities, the extremes and the smallest, both zeros, the bounds of the integer types, and the
// speeds and positions where the library's own thresholds lie.
template <typename T>
struct EdgeValues {
    static constexpr T nan = std::numeric_limits<T>::quiet_NaN();
    static constexpr T inf = std::numeric_limits<T>::infinity();
    static constexpr T max = std::numeric_limits<T>::max();
    static constexpr T tiny = std::numeric_limits<T>::denorm_min();
};

using F = EdgeValues<float>;
inline constexpr float kInterestingFloats[] = {
    F::nan, -F::nan, compat::BitCast<float>(0x7F800001u) /* signalling */, F::inf, -F::inf, F::max, -F::max,
    std::numeric_limits<float>::min(), F::tiny, -0.0f, 0.0f, 2147483648.0f, -2147483648.0f,
    9223372036854775808.0f, 0.1f, 1.0f, 25.0f, compat::BitCast<float>(0x41C80001u) /* just over 25 */, 80.0f, 140.0f,
    1e9f, -1.0f, -10.0f,
};

using D = EdgeValues<double>;
inline constexpr double kInterestingDoubles[] = {
    D::nan, D::inf, -D::inf, D::max, -D::max, D::tiny, -0.0, 0.0, 4294967296.0, -2147483648.0, 4503599627370496.0,
    102600.0 /* a correction-window bound */, 102602.0, 108500.0, 130034.0, 1e7,
};

}  // namespace cabsim
