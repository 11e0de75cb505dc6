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
// lane: the kernels write every comparison of eight lanes with these. Their
// portable twins take the vectors in halves: g++ makes a 256-bit comparison
// or selection one lane at a time where the processor's vectors are 128
// bits wide, and so every operation it combines with one (a & with a
// comparison's mask too).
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
// The halves of a vector and a vector of two, through memory: g++ makes a
// shuffle of 256-bit vectors one lane at a time too, a copy of a half none.
template <typename V>
struct Halves {
    typedef std::remove_cvref_t<decltype(V{}[0])> Element;
    typedef Element Half __attribute__((vector_size(sizeof(V) / 2)));
    typedef Element Twice __attribute__((vector_size(2 * sizeof(V))));
};
template <typename V>
using HalfOf = typename Halves<V>::Half;
template <typename H>
using TwiceOf = typename Halves<H>::Twice;

template <typename V>
inline HalfOf<V> low_half(V v) {
    HalfOf<V> half;
    std::memcpy(&half, &v, sizeof half);
    return half;
}
template <typename V>
inline HalfOf<V> high_half(V v) {
    HalfOf<V> half;
    std::memcpy(&half, reinterpret_cast<const char*>(&v) + sizeof half, sizeof half);
    return half;
}
template <typename H>
inline TwiceOf<H> joined(H low, H high) {
    TwiceOf<H> whole;
    std::memcpy(&whole, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&whole) + sizeof low, &high, sizeof high);
    return whole;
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

// a * b + c where the sum is exact in double (and so rounds once either way).
inline F8 exact_multiply_add(F8 a, float b, float c) {
    return fused_multiply_add(a, F8{b, b, b, b, b, b, b, b}, F8{c, c, c, c, c, c, c, c});
}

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

#else  // the portable twins, on vectors of 128 bits

// Every operation of the twins is one that g++ makes 128-bit instructions
// of wherever the processor has such vectors (SSE2 on any x86-64): it splits
// the arithmetic of wider vectors in halves, but makes their comparisons,
// selections and shuffles one lane at a time. A lookup by a variable lane,
// which SSE2 lacks, is a scalar load.
typedef uint64_t U4 __attribute__((vector_size(32)));

// The lanes folded in halves, no lane taken out by a variable index.
inline int32_t or_of_lanes(I8 v) {
    const I4 half = low_half(v) | high_half(v);
    const I4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return quarter[0] | quarter[1];
}

inline unsigned lane_bits(I8 mask) {
    const I4 low = (low_half(mask) >> 31) & I4{1, 2, 4, 8};
    const I4 high = (high_half(mask) >> 31) & I4{16, 32, 64, 128};
    const I4 half = low | high;
    const I4 quarter = half | __builtin_shufflevector(half, half, 2, 3, 0, 1);
    return static_cast<unsigned>(quarter[0] | quarter[1]);
}

inline bool any_bits(I8 v) { return or_of_lanes(v) != 0; }

inline bool any_common_bits(I8 a, I8 b) { return any_bits(a & b); }

inline I8 permute(I8 v, I8 index) {
    int32_t lanes[8];
    int32_t at[8];
    store(lanes, v);
    store(at, index);
    I8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = lanes[at[j] & 7];
    return picked;
}

inline F8 permute(const float* table, I8 index) {
    int32_t at[8];
    store(at, index);
    F8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = table[at[j] & 7];
    return picked;
}

inline F8 gather(const float* table, I8 index) {
    int32_t at[8];
    store(at, index);
    F8 picked;
    for (int32_t j = 0; j < 8; ++j) picked[j] = table[at[j]];
    return picked;
}

// The lookups of sixteen and thirty-two entries are gathers here: each lane
// one load, where the wide target combines whole rows of eight.
inline F8 pick_near(const float* table, I8 index) { return gather(table, index & 15); }

inline F8 pick(const float* table, I8 index) { return gather(table, index & 31); }

// The bytes interleaved with zeros, then the words: the unpacking
// instructions of SSE2 where the lanes are little-endian.
inline I8 widen_bytes(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        typedef uint8_t Bytes __attribute__((vector_size(16)));
        typedef uint16_t Words __attribute__((vector_size(16)));
        typedef uint64_t Longs __attribute__((vector_size(16)));
        const Bytes bytes = reinterpret_cast<Bytes>(Longs{load<uint64_t>(p), 0});
        const Words words =
            reinterpret_cast<Words>(__builtin_shufflevector(bytes, Bytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        return joined(reinterpret_cast<I4>(__builtin_shufflevector(words, Words{}, 0, 8, 1, 9, 2, 10, 3, 11)),
                      reinterpret_cast<I4>(__builtin_shufflevector(words, Words{}, 4, 12, 5, 13, 6, 14, 7, 15)));
    } else {
        I8 wide;
        for (int32_t j = 0; j < 8; ++j) wide[j] = p[j];
        return wide;
    }
}

// The multiply-add of splats in quarters of two doubles: g++ builds a
// splat of four doubles in memory.
typedef double D2 __attribute__((vector_size(16)));

template <int32_t Q>
inline D2 quarter_in_double(F8 v) {
    const F4 half = Q < 2 ? low_half(v) : high_half(v);
    return __builtin_convertvector(Q % 2 == 0 ? low_half(half) : high_half(half), D2);
}

inline F4 in_float(D2 low, D2 high) { return __builtin_convertvector(joined(low, high), F4); }

template <typename H>
inline D4 in_double(H half) {
    return __builtin_convertvector(half, D4);
}

// p + c rounded to odd: the double nearest p + c, moved to its odd
// neighbour towards p + c where that sum is not exact and its last bit is
// even. Rounding that to float rounds p + c itself once (53 bits are more
// than twice 24 and two). The sum's error comes exactly from two-sum; a sum
// that is not finite stays as it is. Integer operations alone: g++ makes a
// mask of 64-bit lanes one lane at a time without SSE4.
inline D4 sum_rounded_to_odd(D4 p, D4 c) {
    const D4 sum = p + c;
    const D4 p_part = sum - c;
    const D4 c_part = sum - p_part;
    const D4 error = (p - p_part) + (c - c_part);
    const U4 bits = reinterpret_cast<U4>(sum);
    const U4 error_magnitude = reinterpret_cast<U4>(error) << 1;
    const U4 inexact = (error_magnitude | (U4{} - error_magnitude)) >> 63;
    const U4 not_finite = (((bits >> 52) & 0x7ffu) + 1u) >> 11;
    const U4 moves = inexact & ~not_finite & ~bits & 1u;
    const U4 towards_zero = (bits ^ reinterpret_cast<U4>(error)) >> 63;
    return reinterpret_cast<D4>(bits + ((moves ^ (U4{} - towards_zero)) + towards_zero));
}

// Whether a lane of the double sum may round to another float than the
// exact sum would: only a sum on a midpoint of floats can (normal floats
// have 29 bits fewer), or below the normal floats, where they have fewer
// still. 1 where it may.
inline U4 rounds_twice(D4 sum) {
    const U4 bits = reinterpret_cast<U4>(sum);
    const U4 midpoint = (((bits & 0x1fffffffu) ^ 0x10000000u) - 1u) >> 63;
    const U4 below_normal = (((bits >> 52) & 0x7ffu) - (1023u - 126u)) >> 63;
    return midpoint | below_normal;
}

// The product of two floats is exact in double, and so is their double sum
// rounded to float but where rounds_twice holds: there the sum rounded to
// odd, then to float.
inline F8 fused_multiply_add(F8 a, F8 b, F8 c) {
    const D4 p_low = in_double(low_half(a)) * in_double(low_half(b));
    const D4 p_high = in_double(high_half(a)) * in_double(high_half(b));
    D4 low = p_low + in_double(low_half(c));
    D4 high = p_high + in_double(high_half(c));
    if (__builtin_expect(any_bits(reinterpret_cast<I8>(rounds_twice(low) | rounds_twice(high))), 0)) {
        low = sum_rounded_to_odd(p_low, in_double(low_half(c)));
        high = sum_rounded_to_odd(p_high, in_double(high_half(c)));
    }
    return joined(__builtin_convertvector(low, F4), __builtin_convertvector(high, F4));
}

inline F8 exact_multiply_add(F8 a, float b, float c) {
    const D2 factor = {b, b};
    const D2 term = {c, c};
    return joined(in_float(quarter_in_double<0>(a) * factor + term, quarter_in_double<1>(a) * factor + term),
                  in_float(quarter_in_double<2>(a) * factor + term, quarter_in_double<3>(a) * factor + term));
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

inline F8 splat(float x) { return F8{x, x, x, x, x, x, x, x}; }
inline D4 splat(double x) { return D4{x, x, x, x}; }

inline I8 lane_is(int32_t j) { return equal(lane_numbers, I8{} + j); }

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
