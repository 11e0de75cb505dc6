// Error-free transformations in plain IEEE double arithmetic (no fused
// multiply-add, no wider formats): a + b = s + e and a * b = p + e exactly.
// The build's -ffp-contract=off keeps the compiler from fusing them.
#pragma once

#include <cstdint>
#include <bit>

namespace exact_math_detail {

inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline double double_of(uint64_t b) { return std::bit_cast<double>(b); }

// 2^e for -1022 <= e <= 1023.
inline double power_of_two(int e) { return double_of(static_cast<uint64_t>(e + 1023) << 52); }

// x * 2^e for |e| <= 2044, exact when the result is normal; a result past
// the largest double becomes infinite.
inline double scale_by_power_of_two(double x, int e) {
    if (e > 1023) return x * power_of_two(1023) * power_of_two(e - 1023);
    if (e < -1022) return x * power_of_two(-1022) * power_of_two(e + 1022);
    return x * power_of_two(e);
}

// A finite x > 0 as m * 2^e with m in [1, 2); a subnormal x is first scaled
// by 2^54. bits receives the bits of the (scaled) x, whose leading fraction
// bits index tables.
inline double split_binary(double x, int& e, uint64_t& bits) {
    e = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        e = -54;
    }
    bits = bits_of(x);
    e += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    return double_of((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
}

// s = fl(a + b), e = a + b - s exactly.
inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// As two_sum when |a| >= |b| (or a == 0).
inline void fast_two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// Veltkamp split: a = hi + lo, each with at most 26 significant bits (|a| < 2^995).
inline void split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// Dekker product: p = fl(a * b), e = a * b - p exactly (no overflow or underflow).
inline void two_prod(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

}  // namespace exact_math_detail
