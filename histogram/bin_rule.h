// The bin rule: the single mapping from a response to its bin.
//
//   bin(v) = round_nearest((v - mark[0]) / unit), the quotient rounded to
//            float, then clamped to [0, bins - 1].
// Everything below the first bin falls into bin 0, everything above the
// last into bin bins-1; a quotient that is not a number falls into bin 0.
#pragma once

#include <cstdint>

#include "filters/filter.h"
#include "image/rounding.h"

inline int32_t bin_index(float value, float mark0, float unit, int32_t bins) {
    float q = static_cast<float>((static_cast<double>(value) - static_cast<double>(mark0)) / static_cast<double>(unit));
    if (!(q > 0.0f)) return 0;  // round_nearest of q <= 0 is <= 0; NaN as well
    if (q >= static_cast<float>(bins)) return bins - 1;
    const int32_t b = round_nearest(q);
    return b > bins - 1 ? bins - 1 : b;
}

inline int32_t filter_bin(const Filter& filter, float value) {
    return bin_index(value, filter.mark[0], filter.unit, filter.bins);
}
