// Triple-double arithmetic for the accurate path of the exact exp, log and
// pow: a value is h + m + l (non-overlapping doubles), about 150 bits.
// Only plain IEEE double additions, multiplications and divisions are used.
#pragma once

#include <cstdint>

struct Triple {
    double h, m, l;
};

Triple triple_add(Triple a, Triple b);
Triple triple_mul(Triple a, Triple b);
Triple triple_mul_double(Triple a, double b);
Triple triple_div(Triple a, Triple b);

// ln 2 to about 160 bits.
Triple triple_ln2();

// exp(x) = 2^k * mantissa, mantissa in [0.7, 1.5], for |x| <= 750;
// relative error below 2^-140.
Triple triple_exp(Triple x, int& k);

// log(x) for finite x > 0, relative error below 2^-140.
Triple triple_log(double x);

// Rounding 2^k * v to the nearest double (ties to even), knowing that v is
// within relative_error * |v| of the true value (v > 0). When the true value
// could lie on either side of a midpoint, decided is false, value is the
// better guess, below and above are the doubles around the midpoint and the
// midpoint is midpoint_odd * 2^midpoint_exponent (midpoint_odd odd).
struct TripleRounding {
    bool decided;
    double value;
    double below, above;
    uint64_t midpoint_odd;
    int midpoint_exponent;
};
TripleRounding round_triple(Triple v, int k, double relative_error);
