// The vocabulary of the kernels: GCC's vector extensions (sampler/vector_types.h),
// eight lanes of grey levels or taps at a time, and the few operations they
// have no operator for. Each of those is written twice, side by side: one
// instruction of AVX2 and FMA, and its portable twin, which gives the same
// lanes bit for bit on any processor. The target (sampler/kernels/target.h)
// picks one of the pair here and nowhere else.
#pragma once

#include "sampler/kernels/dependencies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

#include "sampler/sampler_rules.inc"

template <typename V>
inline V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

constexpr I8 lane_numbers = {0, 1, 2, 3, 4, 5, 6, 7};

// Comparisons (-1 where they hold) and the selection c ? a : b, lane by
// lane, for the loops where they count. Their portable twins take the
// vectors in halves: g++ makes a 256-bit comparison or selection one lane
// at a time where the processor's vectors are 128 bits wide.
#if DORVANE_AVX2_KERNELS
template <typename V>
inline I8 greater_equal(V a, V b) {
    return a >= b;
}
template <typename V>
inline I8 greater(V a, V b) {
    return a > b;
}
template <typename V>
inline I8 equal(V a, V b) {
    return a == b;
}
template <typename V>
inline V select(I8 condition, V a, V b) {
    return condition ? a : b;
}
#else
template <typename V>
inline auto low_half(V v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
template <typename V>
inline auto high_half(V v) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
template <typename H>
inline auto joined(H low, H high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
template <typename V>
inline I8 greater_equal(V a, V b) {
    return reinterpret_cast<I8>(joined(low_half(a) >= low_half(b), high_half(a) >= high_half(b)));
}
template <typename V>
inline I8 greater(V a, V b) {
    return reinterpret_cast<I8>(joined(low_half(a) > low_half(b), high_half(a) > high_half(b)));
}
template <typename V>
inline I8 equal(V a, V b) {
    return reinterpret_cast<I8>(joined(low_half(a) == low_half(b), high_half(a) == high_half(b)));
}
template <typename V>
inline V select(I8 condition, V a, V b) {
    typedef decltype(low_half(a)) Half;
    const Half low = low_half(condition) ? low_half(a) : low_half(b);
    const Half high = high_half(condition) ? high_half(a) : high_half(b);
    return reinterpret_cast<V>(joined(low, high));
}
#endif

#if DORVANE_AVX2_KERNELS

// Bit j set where lane j of the mask is set (its sign bit).
inline unsigned lane_bits(I8 mask) { return static_cast<unsigned>(_mm256_movemask_ps(reinterpret_cast<__m256>(mask))); }

// Whether any bit of any lane is set.
inline bool any_bits(I8 v) {
    const __m256i bits = reinterpret_cast<__m256i>(v);
    return !_mm256_testz_si256(bits, bits);
}

// Whether a and b have a set bit in common, in one test.
inline bool any_common_bits(I8 a, I8 b) {
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b));
}

// v[index[j] mod 8] in lane j.
inline I8 permute(I8 v, I8 index) {
    return reinterpret_cast<I8>(_mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(index)));
}

// table[index[j] mod 8] in lane j.
inline F8 permute(const float* table, I8 index) {
    return reinterpret_cast<F8>(_mm256_permutevar8x32_ps(load<__m256>(table), reinterpret_cast<__m256i>(index)));
}

// table[index[j]] in lane j, for any indices into table.
inline F8 gather(const float* table, I8 index) {
    return reinterpret_cast<F8>(_mm256_i32gather_ps(table, reinterpret_cast<__m256i>(index), 4));
}

// The eight bytes p[0 ... 7] as integers.
inline I8 widen_bytes(const uint8_t* p) {
    return reinterpret_cast<I8>(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// a * b + c with one rounding.
inline F8 fused_multiply_add(F8 a, F8 b, F8 c) {
    return reinterpret_cast<F8>(
        _mm256_fmadd_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(c)));
}

// p[0], p[8], ..., p[56].
inline I8 every_eighth(const int32_t* p) {
    return reinterpret_cast<I8>(_mm256_i32gather_epi32(p, _mm256_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56), 4));
}

// The same for the first n lanes (n from 0 to 8), 0 in the others; nothing
// is read for the others.
inline I8 every_eighth_first(const int32_t* p, int32_t n) {
    const __m256i lanes = reinterpret_cast<__m256i>(lane_numbers < n);
    return reinterpret_cast<I8>(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), p,
                                                            _mm256_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56), lanes, 4));
}

// The first n lanes (n from 0 to 8) from p, 0 in the others; nothing past p + n is read.
inline I8 load_first(const void* p, int32_t n) {
    const __m256i lanes = reinterpret_cast<__m256i>(lane_numbers < n);
    return reinterpret_cast<I8>(_mm256_maskload_epi32(static_cast<const int*>(p), lanes));
}

// The first n lanes of v to p; nothing past p + n is written.
inline void store_first(void* p, int32_t n, F8 v) {
    const __m256i lanes = reinterpret_cast<__m256i>(lane_numbers < n);
    _mm256_maskstore_ps(static_cast<float*>(p), lanes, reinterpret_cast<__m256>(v));
}

#else  // the portable twins, lane by lane

// The lanes folded in halves, no lane taken out by a variable index.
inline int32_t or_of_lanes(I8 v) {
    const I4 half = low_half(v) | high_half(v);
    const I4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return quarter[0] | quarter[1];
}

inline unsigned lane_bits(I8 mask) {
    return static_cast<unsigned>(or_of_lanes(greater(I8{}, mask) & I8{1, 2, 4, 8, 16, 32, 64, 128}));
}

inline bool any_bits(I8 v) { return or_of_lanes(v) != 0; }

inline bool any_common_bits(I8 a, I8 b) { return any_bits(a & b); }

inline I8 permute(I8 v, I8 index) {
    I8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = v[index[j] & 7];
    return picked;
}

inline F8 permute(const float* table, I8 index) {
    F8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = table[index[j] & 7];
    return picked;
}

inline F8 gather(const float* table, I8 index) {
    F8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = table[index[j]];
    return picked;
}

inline I8 widen_bytes(const uint8_t* p) {
    I8 wide;
    for (int32_t j = 0; j < 8; ++j) wide[j] = p[j];
    return wide;
}

// std::fma rounds once, as the instruction does.
inline F8 fused_multiply_add(F8 a, F8 b, F8 c) {
    F8 sum;
    for (int32_t j = 0; j < 8; ++j) sum[j] = std::fma(a[j], b[j], c[j]);
    return sum;
}

inline I8 every_eighth(const int32_t* p) {
    I8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = p[8 * j];
    return picked;
}

inline I8 every_eighth_first(const int32_t* p, int32_t n) {
    I8 picked = {};
    for (int32_t j = 0; j < n; ++j) picked[j] = p[8 * j];
    return picked;
}

inline I8 load_first(const void* p, int32_t n) {
    I8 lanes = {};
    std::memcpy(&lanes, p, sizeof(int32_t) * static_cast<size_t>(n));
    return lanes;
}

inline void store_first(void* p, int32_t n, F8 v) { std::memcpy(p, &v, sizeof(float) * static_cast<size_t>(n)); }

#endif

// table[index] for indices 0 ... 15.
inline F8 pick_near(const float* table, I8 index) {
    const F8 low = permute(table, index);
    const F8 high = permute(table + 8, index);
    return select(greater(I8{}, index << 28), high, low);
}

// table[index] for indices 0 ... 31.
inline F8 pick(const float* table, I8 index) {
    const F8 q0 = permute(table, index);
    const F8 q1 = permute(table + 8, index);
    const F8 q2 = permute(table + 16, index);
    const F8 q3 = permute(table + 24, index);
    const I8 odd_eighth = ~equal(index & 8, I8{});
    const F8 low = select(odd_eighth, q1, q0);
    const F8 high = select(odd_eighth, q3, q2);
    return select(~equal(index & 16, I8{}), high, low);
}

inline F8 splat(float x) { return F8{x, x, x, x, x, x, x, x}; }
inline D4 splat(double x) { return D4{x, x, x, x}; }

inline I8 lane_is(int32_t j) { return lane_numbers == j; }

// The levels g0 ... g0 + 7 that exist.
inline unsigned live_bits(int32_t g0, int32_t levels) {
    const int32_t width = levels - g0;
    return width >= 8 ? 0xffu : (1u << width) - 1u;
}

inline bool quotient_bounds_bins(const Filter& f) { return quotient_guesses_bins(f.mark[0], f.unit, f.bins); }

// The eight candidates of a tap whose response is current and weight
// weight, for the steps g - a in steps_low (levels g0 ... g0 + 3) and
// steps_high (g0 + 4 ... g0 + 7).
inline F8 candidates_of(D4 current, D4 weight, D4 steps_low, D4 steps_high) {
    return __builtin_shufflevector(candidate_responses(current, steps_low, weight),
                                   candidate_responses(current, steps_high, weight), 0, 1, 2, 3, 4, 5, 6, 7);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
