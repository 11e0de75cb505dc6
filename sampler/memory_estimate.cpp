// Sizes as laid out by sampler/scratch.cpp, each rounded up:
//   per tap (rounded up to 8): weights, offsets, positions, current
//     responses and bins, order, the arena's tap arrays (the responses
//     twice: the next update's counted ahead) and lists            <= 132 bytes
//   per tap (rounded up to 8) and grey level: candidate responses,
//     reaches, runs (16 bytes, twice over while their vector grows)  <= 48 bytes
//   per bin: candidate counts (4 per grey level), crossings (2 banks of
//     3 rows per bin, grey levels rounded up to 8, 4 bytes each), the terms
//     a thread of the sweep hands over (grey levels rounded up to 8), the term
//     cache (2 floats per slot), windows, lanes, edges, near terms,
//     histograms                                                     <= 1024 bytes besides
//   per filter: the differences of two taps (tap_meetings)            <= 2^18 bits
#include "sampler/memory_estimate.h"

#include <algorithm>

#include "filters/bank_files.h"
#include "sampler/state.h"

namespace {

// The term cache's slots for a filter of `taps` taps (scratch.cpp).
int64_t term_slots(int64_t taps) {
    int64_t slots = 256;
    while (slots <= taps && slots < (1 << 12)) slots <<= 1;
    return slots;
}

int64_t rounded_to_eight(int64_t count) { return (count + 7) / 8 * 8; }

}  // namespace

int64_t sampler_filter_bytes(int64_t taps, int64_t bins, int64_t levels) {
    // Counts outside what a bank and a run can hold (the bank's bounds and
    // 256 grey levels) are clamped, so that any figures give a defined sum.
    taps = std::clamp<int64_t>(taps, 0, int64_t{max_kernel_side} * max_kernel_side);
    bins = std::clamp<int64_t>(bins, 0, max_filter_bins);
    levels = std::clamp<int64_t>(levels, 1, 256);
    const int64_t stride = rounded_to_eight(levels);
    const int64_t per_bin = 4 * levels + 28 * stride + 8 * term_slots(taps) + 1024;
    return 132 * rounded_to_eight(taps) + 48 * rounded_to_eight(taps) * levels + per_bin * (bins + 8) + 40 * stride + 4096 +
           max_meeting_bits / 8;
}
