// The windowed form of the pixel update (sampler/update.cpp), for eight grey
// levels or fewer and whole counts: the windows of terms each bin keeps.
//
// It gives the bits of the crossing-count form and differs in four ways:
// - A tap's candidates are one fused multiply-add, fma(g - a, w, response),
//   where that is the same float as float(response + (g - a) * w) in
//   double: whenever the exponents of response and w differ by 24 or less
//   (or the response is 0), the double sum is exact (|g - a| < 8 adds three
//   bits to the 24 of w), and both round the exact sum to float once. Other
//   taps take the double expression (count_more).
// - A tap counts only the edges between the bins of its lowest and highest
//   candidate responses (the candidates are monotone in the level), bounded
//   from the float quotient and the tap's reach with a margin that makes
//   the bounds certain (sort_taps); a tap whose bounds agree crosses
//   nothing. Taps are sorted by the number of edges to count, so that every
//   count runs a fixed number of them (1, 2 or 4, else eights), into lists
//   of the whole bank: a loop per list, not per filter and list, whose end
//   would be a mispredicted branch each time. At edge e a tap adds
//   [v >= low[e]] - [response >= low[e]], which is 0 at edges it cannot
//   cross. The rows and edges of every filter are in the sampler's arena.
// - With s = syn_hist[b] a whole number below 2^23 the count of level g is
//   s + delta[g][b] exactly, and the bin's window holds the term
//   float(pow(|float(n - target)|, power)) of the width (32, or 64 for
//   filters of 25 taps or more) counts n around s: a level's term is one
//   lookup among the 16 around s (32 in a wide window, the term cache
//   beyond), and a bin no tap can move adds the term of s. A window moves
//   only when s has drifted width / 4 from its middle.
// - syn_hist is never reduced: every sum above is exact, so s + delta is the
//   reduced count plus the candidate's local count. The commit adds the
//   drawn level's delta, with no branch on the bins.
#pragma once

#include "sampler/kernels/lanes.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// Counts the windows hold: whole numbers from 0 to 2^23, so that a count
// plus or minus a local count is exact in float.
inline bool window_count_usable(float count) {
    return count >= 0.0f && count <= 8388608.0f && count == static_cast<float>(static_cast<int32_t>(count));
}

inline TermCache bin_terms(const TermCache& first, const FilterScratch& s, int32_t b) {
    TermCache cache = first;
    cache.entry += static_cast<size_t>(b) * 2 * static_cast<size_t>(s.plan.term_slots);
    return cache;
}

// The slot of count n in a window, and its repeat.
inline void hold_term(float* window, int32_t n, int32_t width, int32_t repeat, float term) {
    const int32_t slot = n & (width - 1);
    window[slot] = term;
    if (slot < repeat) window[slot + width] = term;
}

// Hold the counts count - width / 2 ... count + width / 2 - 1 in the window
// of bin b, making only the terms it lacks. False when the count is not one
// the windows hold.
inline bool centre_window(Filter& f, FilterScratch& s, int32_t b, const TermCache& first) {
    const float count = f.syn_hist[b];
    if (!window_count_usable(count)) return false;
    const int32_t width = s.plan.window_width;
    const float target = f.target_hist[b];
    const int32_t new_first = static_cast<int32_t>(count) - width / 2;
    int32_t make_low = new_first;
    int32_t make_high = new_first + width;  // the counts to make: [make_low, make_high)
    if (s.windows.window_valid[b] != 0 && s.windows.window_target[b] == float_bits(target)) {
        const int32_t held = s.windows.window_first[b];
        if (held >= new_first && held < make_high)
            make_high = held;
        else if (held < new_first && held + width > new_first)
            make_low = held + width;
    }
    float* window = s.windows.window.data() + static_cast<size_t>(width + s.plan.window_repeat) * b;
    if (s.plan.window_repeat < width) {
        // The chunked form makes a term when a level first asks for it (not
        // a number until then): its windows are wide, and most counts in
        // them are never met.
        for (int32_t n = make_low; n < make_high; ++n) hold_term(window, n, width, s.plan.window_repeat, std::numeric_limits<float>::quiet_NaN());
    } else {
        const TermCache cache = bin_terms(first, s, b);
        for (int32_t n = make_low; n < make_high; ++n) {
            const float term = cache.at(static_cast<double>(n), target);
            window[n & (width - 1)] = term;
            window[(n & (width - 1)) + width] = term;
        }
    }
    s.windows.window_count[b] = static_cast<int32_t>(count);
    s.windows.window_first[b] = new_first;
    s.windows.window_valid[b] = -1;
    s.windows.window_target[b] = float_bits(target);
    return true;
}

// Every window in step with syn_hist and target_hist (whatever changed them
// since): in use (-1: the commit sets 1 when the count drifts width / 4
// from the middle), for the count as last seen and the same target. False
// when a count is not one the windows hold.
inline bool check_windows(Filter& f, FilterScratch& s, const TermCache& first) {
    const int32_t bins = f.bins;
    const float* syn = f.syn_hist.data();
    const float* target = f.target_hist.data();
    const int32_t* count = s.windows.window_count.data();
    const int32_t* valid = s.windows.window_valid.data();
    const uint32_t* held_target = s.windows.window_target.data();
    for (int32_t b = 0; b < bins; b += 8) {
        const int32_t lanes = std::min(bins - b, 8);
        const F8 held = __builtin_convertvector(load_first(count + b, lanes), F8);
        const F8 now = reinterpret_cast<F8>(load_first(syn + b, lanes));
        const I8 same_target = equal(load_first(target + b, lanes), load_first(held_target + b, lanes));
        const I8 same = equal(now, held) & same_target & load_first(valid + b, lanes);
        unsigned stale = ~lane_bits(same) & live_bits(b, bins);
        while (stale != 0) {
            const int32_t j = __builtin_ctz(stale);
            stale &= stale - 1;
            if (!centre_window(f, s, b + j, first)) return false;
        }
    }
    return true;
}


// Whether a filter's last update passed every check of its state at this
// power and its taps are in the arena: a later update of the sweep may
// trust it without the checks.
inline bool trusted_in_step(const FilterScratch& s, uint32_t power_bits) {
    return s.in_step && s.in_arena && s.key.power == power_bits;
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
