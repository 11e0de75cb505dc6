// The rounding rule: halves away from zero.
//
//   round_nearest(x) = trunc(x + 0.5) for x > 0, trunc(x - 0.5) otherwise,
//   the addition in double on the float argument.
// Values beyond the 32-bit range (and NaN) saturate instead of being
// undefined: NaN gives 0.
#pragma once

#include <cstdint>

inline int32_t round_nearest(float x) {
    double shifted = x > 0 ? static_cast<double>(x) + 0.5 : static_cast<double>(x) - 0.5;
    if (!(shifted > -2147483649.0)) return x != x ? 0 : INT32_MIN;
    if (shifted >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(shifted);
}

// One step of a running sum in single precision: the addition in double,
// rounded to float after it.
inline float add_in_single(float sum, double term) { return static_cast<float>(static_cast<double>(sum) + term); }
