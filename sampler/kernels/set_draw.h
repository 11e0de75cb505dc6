// The draw of a pixel in the sweep over sets (sampler/set_draws.h), eight
// levels at once: lane g of a vector is level g, so each level's energy is
// still its float sum over the listed bins in their order, and the draw has
// the bits of draw_set_pixel. A bin's terms are one gather from its window
// where its window holds every level's count and every term there is made;
// the others take the one-level path, listed_bin_terms. More than eight
// levels take draw_set_pixel itself, as the portable target does (its
// lanes would gather one at a time).
#pragma once

#include "sampler/kernels/lanes.h"
#include "sampler/set_draws.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

__attribute__((noinline)) F8 one_level_terms(const SetBins& bins, const SetMoves& moves, DrawScratch& scratch,
                                             int32_t bin, const int32_t* h, int32_t a, int32_t levels, double exponent) {
    float terms[8] = {};
    listed_bin_terms(bins, moves, scratch, bin, h, a, levels, exponent, terms);
    return load<F8>(terms);
}

}  // namespace

void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch) {
    const int32_t levels = bins.levels;
    if (levels < 1 || levels > 8) {
        ::draw_set_pixel(bins, moves, draft, deviate, used_count, temp, power, scratch);
        return;
    }
    ready_draw_terms(bins, scratch, power);
    const double exponent = static_cast<double>(power);
    const int32_t a = draft.old;
    const I8 live = greater(I8{} + levels, lane_numbers);
    const unsigned live_lanes = lane_bits(live);
    const float* windows = scratch.window.data();
    const int32_t* first = scratch.first.data();
    F8 energy = {};
    const size_t listed = draft.bins.size();
    const int32_t* h = draft.counts.data();
    for (size_t e = 0; e < listed; ++e, h += levels) {
        const int32_t bin = draft.bins[e];
        const int32_t whole = moves.whole[bin];
        // The window line a bin eight ahead will gather from, on its way:
        // a thread's windows outgrow the core's nearest cache.
        if (e + 8 < listed) {
            const int32_t ahead = draft.bins[e + 8];
            __builtin_prefetch(windows + static_cast<size_t>(ahead) * window_width + (moves.whole[ahead] & (window_width - 1)));
        }
        if (whole != no_centre) {
            // The count of level g is whole - h[a] + h[g]; levels that do
            // not exist take the pixel's own.
            const I8 count = select(live, load_first(h, levels), I8{} + h[a]) + (whole - h[a]);
            const I8 place = count - first[bin];
            if (!any_bits(place & (I8{} + ~(window_width - 1)))) {
                const F8 term = gather(windows + static_cast<size_t>(bin) * window_width, count & (window_width - 1));
                if ((lane_bits(~equal(term, term)) & live_lanes) == 0) {
                    energy += term;
                    continue;
                }
            }
        }
        energy += one_level_terms(bins, moves, scratch, bin, h, a, levels, exponent);
    }
    store_first(scratch.energy.data(), levels, energy);
    finish_set_draw(draft, deviate, levels, used_count, temp, scratch);
}

}  // namespace DORVANE_KERNEL_TARGET
