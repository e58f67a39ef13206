// What generated host sessions draw their calls from: a byte source (the fuzz input, or a seeded
// generator) and the edge values a hostile host passes. The validator's sessions and the fuzzer's
// decoder draw from these same sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace cabsim {

// ---- byte sources -------------------------------------------------------------------------

// The fuzz input; reads past the end give 0.
class BufferSource {
public:
    BufferSource(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    bool done() const { return n_ == 0; }

private:
    const uint8_t* p_;
    size_t n_;
};

// An endless stream from a seeded generator (splitmix64), the same on every machine.
class RandomSource {
public:
    explicit RandomSource(uint64_t seed) : s_(seed) {}
    uint8_t u8() {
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
    bool done() const { return false; }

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

inline constexpr uint32_t kInterestingFloatBits[] = {
    0x7FC00000u,  // NaN
    0xFFC00000u,  // -NaN
    0x7F800001u,  // signalling NaN
    0x7F800000u,  // +inf
    0xFF800000u,  // -inf
    0x7F7FFFFFu,  // largest float
    0xFF7FFFFFu,  // most negative float
    0x00800000u,  // smallest normal
    0x00000001u,  // smallest subnormal
    0x80000000u,  // -0
    0x00000000u,  // 0
    0x4F000000u,  // 2^31
    0xCF000000u,  // -2^31
    0x5F000000u,  // 2^63
    0x3DCCCCCDu,  // 0.1
    0x3F800000u,  // 1
    0x41C80000u,  // 25
    0x41C80001u,  // just over 25
    0x42A00000u,  // 80
    0x430C0000u,  // 140
    0x4E6E6B28u,  // 1e9
    0xBF800000u,  // -1
    0xC1200000u,  // -10
};

inline constexpr uint64_t kInterestingDoubleBits[] = {
    0x7FF8000000000000ull,  // NaN
    0x7FF0000000000000ull,  // +inf
    0xFFF0000000000000ull,  // -inf
    0x7FEFFFFFFFFFFFFFull,  // largest double
    0xFFEFFFFFFFFFFFFFull,  // most negative double
    0x0000000000000001ull,  // smallest subnormal
    0x8000000000000000ull,  // -0
    0x0000000000000000ull,  // 0
    0x41F0000000000000ull,  // 2^32
    0xC1E0000000000000ull,  // -2^31
    0x4330000000000000ull,  // 2^52
    0x40F90C8000000000ull,  // 102600 (a correction-window bound)
    0x40F90CA000000000ull,  // 102602
    0x40FA7D4000000000ull,  // 108500
    0x40FFBF2000000000ull,  // 129906
    0x416312D000000000ull,  // 1e7
};

}  // namespace cabsim
