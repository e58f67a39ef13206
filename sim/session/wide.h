// Host arrays compared 32 bytes at a time. The portable code uses the compiler's vector types, so
// every target (WebAssembly included) builds it; on x86 an AVX2 body is chosen once at run time,
// since the baseline builds there may assume no more than SSE2 (or nothing, on 32-bit Windows).
// AVX2 bodies are leaf functions that keep few vectors live: the 64-bit Windows stack is not
// aligned for spilling one.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define CABSIM_WIDE_X86 1
#include <immintrin.h>
#define CABSIM_WIDE_AVX2 __attribute__((target("avx2")))
#else
#define CABSIM_WIDE_X86 0
#endif

namespace cabsim::wide {

inline constexpr int kLanes = 8;  // entries in one vector
using Lanes = int32_t __attribute__((vector_size(kLanes * sizeof(int32_t))));

// Vectors pass by reference only: by value, their calling convention would depend on the target.
inline void Load(Lanes& v, const int32_t* p) { std::memcpy(&v, p, sizeof v); }
inline void Xor(Lanes& d, const int32_t* p) {
    Lanes v;
    Load(v, p);
    d ^= v;
}

// Every lane 0.
inline bool None(const Lanes& v) {
    uint64_t w[sizeof(Lanes) / sizeof(uint64_t)];
    std::memcpy(w, &v, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}

// Whether the N entries (4 to 8) at a and at b are the same, as two runs of four that may overlap.
template <int N>
bool Equal(const int32_t* a, const int32_t* b) {
    static_assert(N >= 4 && N <= 8);
    using Quad = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));
    Quad a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof a0);
    std::memcpy(&b0, b, sizeof b0);
    std::memcpy(&a1, a + N - 4, sizeof a1);
    std::memcpy(&b1, b + N - 4, sizeof b1);
    const Quad d = (a0 ^ b0) | (a1 ^ b1);
    uint64_t w[2];
    std::memcpy(w, &d, sizeof w);
    return (w[0] | w[1]) == 0;
}

#if CABSIM_WIDE_X86
// Whether the AVX2 bodies may run: settled before main, read on every call.
inline bool DetectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
inline const bool kAvx2 = DetectAvx2();

CABSIM_WIDE_AVX2 inline __m256i Load256(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
#endif

// Whether the Count entries (a multiple of kLanes) at each of `at` all hold `value`.
template <int Count, class... P>
bool AllEqualPortable(int32_t value, P... at) {
    Lanes d{};
    auto side = [&](const int32_t* p) {
        for (int i = 0; i < Count; i += kLanes) {
            Lanes x = Lanes{} + value;
            Xor(x, p + i);
            d |= x;
        }
    };
    (side(at), ...);
    return None(d);
}

#if CABSIM_WIDE_X86
// The Count entries at each of `at` XORed with `value`, ORed together: zero where all hold it.
// Always inlined into an AVX2 body, so that the vector never passes through a call.
template <int Count, class... P>
[[gnu::always_inline]] CABSIM_WIDE_AVX2 inline __m256i DiffFromAvx2(int32_t value, P... at) {
    const __m256i v = _mm256_set1_epi32(value);
    __m256i d = _mm256_setzero_si256();
    auto side = [&](const int32_t* p) __attribute__((target("avx2"))) {
        for (int i = 0; i < Count; i += kLanes) d = _mm256_or_si256(d, _mm256_xor_si256(Load256(p + i), v));
    };
    (side(at), ...);
    return d;
}

template <int Count, class... P>
CABSIM_WIDE_AVX2 bool AllEqualAvx2(int32_t value, P... at) {
    const __m256i d = DiffFromAvx2<Count>(value, at...);
    return _mm256_testz_si256(d, d) != 0;
}
#endif

template <int Count, class... P>
bool AllEqual(int32_t value, P... at) {
#if CABSIM_WIDE_X86
    if (kAvx2) return AllEqualAvx2<Count>(value, at...);
#endif
    return AllEqualPortable<Count>(value, at...);
}

}  // namespace cabsim::wide
