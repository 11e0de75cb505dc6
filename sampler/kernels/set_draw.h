// The draw of a pixel in the sweep over sets (sampler/set_draws.h), eight
// levels at once: lane g of a vector is level g, so each level's energy is
// still its float sum over the listed bins in their order, and the draw has
// the bits of draw_set_pixel. A bin's terms are one gather from its window
// where every level's count lies in it and every term there is made; the
// others take the one-level path of draw_set_pixel, lane by lane. More than
// eight levels take draw_set_pixel itself.
#pragma once

#include "sampler/kernels/lanes.h"
#include "sampler/set_draws.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The terms of the listed bin at every live level, one level at a time (0
// in the other lanes): counts outside the window or not whole, or terms not
// made yet.
__attribute__((noinline)) F8 level_terms(const SetBins& bins, const SetMoves& moves, DrawScratch& scratch, int32_t bin,
                                         int32_t centre, const int32_t* h, int32_t a, int32_t levels, double exponent) {
    const int32_t offset = centre != no_centre ? moves.whole[bin] - centre - h[a] + window_half : 0;
    const double count = static_cast<double>(moves.count[bin] - static_cast<float>(h[a]));
    float terms[8] = {};
    for (int32_t g = 0; g < levels; ++g) terms[g] = level_term(bins, scratch, bin, centre, offset + h[g], h[g], count, exponent);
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
    ready_draw_terms(scratch, power);
    const double exponent = static_cast<double>(power);
    const int32_t a = draft.old;
    const I8 live = greater(I8{} + levels, lane_numbers);
    const unsigned every_lane = 0xffu;
    const float* windows = scratch.window.data();
    F8 energy = {};
    const size_t listed = draft.bins.size();
    const int32_t* h = draft.counts.data();
    for (size_t e = 0; e < listed; ++e, h += levels) {
        const int32_t bin = draft.bins[e];
        const int32_t whole = moves.whole[bin];
        int32_t centre = no_centre;
        if (whole != no_centre) {
            centre = window_centre(bins, scratch, bin, whole);
            // Levels that do not exist look at the pixel's own count, inside the window.
            const I8 counts = select(live, load_first(h, levels), I8{} + h[a]);
            const I8 place = counts + (whole - centre - h[a] + window_half);
            const I8 inside = greater_equal(place, I8{}) & greater(I8{} + window_width, place);
            if (lane_bits(inside) == every_lane) {
                const F8 term = gather(windows + static_cast<size_t>(bin) * window_width, place);
                if ((lane_bits(~equal(term, term)) & lane_bits(live)) == 0) {
                    energy += term;
                    continue;
                }
            }
        }
        energy += level_terms(bins, moves, scratch, bin, centre, h, a, levels, exponent);
    }
    store_first(scratch.energy.data(), levels, energy);
    finish_set_draw(draft, deviate, levels, used_count, temp, scratch);
}

}  // namespace DORVANE_KERNEL_TARGET
