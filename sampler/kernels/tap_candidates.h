// The drawn level's candidate responses written to a pixel's cells, eight
// taps at a time: the commit of the windowed forms, sequential or over sets.
#pragma once

#include "sampler/kernels/lanes.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// cells[pos[k]] := float(value[k] + step * weight[k]) in double, in tap order
// (where two taps share a cell the later one's value stays); value and
// weight hold the taps rounded up to 8.
inline void write_tap_candidates(float* cells, const int64_t* pos, const float* value, const double* weight,
                                 int32_t taps, double step) {
    const D4 steps = splat(step);
    float drawn[8];
    for (int32_t k0 = 0; k0 < taps; k0 += 8) {
        const F4 low = candidate_responses(__builtin_convertvector(load<F4>(value + k0), D4), steps,
                                           load<D4>(weight + k0));
        const F4 high = candidate_responses(__builtin_convertvector(load<F4>(value + k0 + 4), D4), steps,
                                            load<D4>(weight + k0 + 4));
        store(drawn, __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7));
        // Whole groups without a loop to exit: its exit would be mispredicted.
        if (k0 + 8 <= taps) {
#pragma GCC unroll 8
            for (int32_t j = 0; j < 8; ++j) cells[pos[k0 + j]] = drawn[j];
        } else {
            for (int32_t j = 0; j < taps - k0; ++j) cells[pos[k0 + j]] = drawn[j];
        }
    }
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
