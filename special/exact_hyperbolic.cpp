// Correctly rounded sin, sinh and cosh for the Bessel function's series,
// evaluated in triple-double and rounded once:
//   sin x  = sum_n (-1)^n x^(2n+1) / (2n+1)!          (|x| <= 4)
//   sinh x = sum_n x^(2n+1) / (2n+1)!                 (|x| < 1/2)
//          = (e^x - e^-x) / 2                          (otherwise)
//   cosh x = (e^x + e^-x) / 2
// A transcendental value of a nonzero double is never a midpoint of two
// doubles, so the rounding of a 2^-120-accurate value is decided in all but
// astronomically rare cases; there the better guess is returned.
#include <cmath>

#include "special/exact_math.h"
#include "special/triple_double.h"

namespace {

constexpr double relative_error = 0x1p-120;

// sum_n sign^n x^(2n+1) / (2n+1)!, until the terms fall below 2^-150 of x.
Triple odd_series(double x, double sign) {
    const Triple x_triple{x, 0.0, 0.0};
    const Triple x2 = triple_mul(x_triple, x_triple);
    Triple term = x_triple;
    Triple sum = x_triple;
    for (int n = 1; n < 60; ++n) {
        term = triple_mul(term, x2);
        term = triple_div(term, Triple{static_cast<double>((2 * n) * (2 * n + 1)) * sign, 0.0, 0.0});
        sum = triple_add(sum, term);
        if (std::fabs(term.h) < 0x1p-150 * std::fabs(x)) break;
    }
    return sum;
}

double round_signed(Triple v) {
    const bool negative = v.h < 0.0;
    if (negative) v = Triple{-v.h, -v.m, -v.l};
    const double magnitude = round_triple(v, 0, relative_error).value;
    return negative ? -magnitude : magnitude;
}

// e^x + sign e^-x as 2^k * v, for 1/2 <= x <= 710.
Triple exp_pair(double x, double sign, int& k) {
    int k_plus = 0, k_minus = 0;
    const Triple plus = triple_exp(Triple{x, 0.0, 0.0}, k_plus);
    const Triple minus = triple_exp(Triple{-x, 0.0, 0.0}, k_minus);
    k = k_plus;
    const int shift = k_minus - k_plus;  // <= -1
    if (shift < -400) return plus;       // e^-x is far below the last bit
    const double scale = std::ldexp(sign, shift);
    return triple_add(plus, Triple{minus.h * scale, minus.m * scale, minus.l * scale});
}

}  // namespace

// Below 2^-27 the cubic term is under a quarter of the last place of x,
// so x itself is the rounded value (and the series' squares would underflow).
constexpr double linear_below = 0x1p-27;

double exact_sin(double x) {
    if (std::fabs(x) < linear_below || x != x) return x;
    if (std::fabs(x) > 4.0) return std::sin(x);
    return round_signed(odd_series(x, -1.0));
}

double exact_sinh(double x) {
    if (std::fabs(x) < linear_below || x != x) return x;
    const double a = std::fabs(x);
    if (a > 710.5) return x > 0 ? HUGE_VAL : -HUGE_VAL;
    double magnitude;
    if (a < 0.5) {
        magnitude = round_triple(odd_series(a, 1.0), 0, relative_error).value;
    } else {
        int k = 0;
        const Triple v = exp_pair(a, -1.0, k);
        magnitude = round_triple(v, k - 1, relative_error).value;
    }
    return x < 0 ? -magnitude : magnitude;
}

double exact_cosh(double x) {
    if (x != x) return x;
    const double a = std::fabs(x);
    if (a > 710.5) return HUGE_VAL;
    if (a < 0x1p-30) return 1.0;  // cosh x = 1 + x^2/2 + ..., below half an ulp of 1
    int k = 0;
    Triple v;
    if (a < 0.5) {
        // 1 + (e^a + e^-a - 2)/2 without cancellation: cosh a = 1 + 2 sinh^2(a/2).
        const Triple s = odd_series(a / 2.0, 1.0);
        const Triple s2 = triple_mul(s, s);
        v = triple_add(Triple{1.0, 0.0, 0.0}, triple_add(s2, s2));
    } else {
        v = exp_pair(a, 1.0, k);
        k -= 1;
    }
    return round_triple(v, k, relative_error).value;
}
