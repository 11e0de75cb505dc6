// The sweep's pixel update. With a the pixel's current level and s = g - a:
//
//   v[g][k]   = float(double(response[P_k]) + double(float(s)) * double(coef[taps-1-k]))   (g != a)
//   local[b]  = #{k : bin(response[P_k]) = b}
//   delta[g][b] = #{k : bin(v[g][k]) = b} - local[b]
//   syn[b]    = float(syn[b] - local[b])                                      (the reduction)
//   energy[g] = float sums over used filters, then bins, of
//               float(pow(|float(double(local[b] + delta[g][b]) + double(syn[b]) - double(target[b]))|, power))
//   commit:     response[P_k] = v[grey][k] in tap order; syn[b] = float(syn[b] + local[b] + delta[grey][b])
//
// which is the candidate evaluation with cand_hist[g][b] = local[b] + delta[g][b].
// What makes it fast:
// - bins come from exact float edges of each bin (sampler/scratch.cpp); v is
//   tested against the edges of the bin its tap was in at the level before,
//   walking out from a level by level; v is monotone in g, so a tap only
//   ever steps to neighbouring bins, and only the steps are counted, as
//   differences between consecutive levels summed afterwards;
// - a term is looked up only for a bin whose count differs from the
//   current one; every other level takes the bin's unchanged term;
// - the responses of the drawn level are computed again at the commit, by
//   the same expression, instead of being kept for every level.
// The kernels are compiled twice, for 128-bit and for 256-bit vectors (no
// FMA, no contraction: every lane does the scalar operation).
#include "sampler/update.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "histogram/bin_rule.h"
#include "sampler/scratch.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define DORVANE_X86_KERNELS 1
#endif

// The kernels pass 256-bit vectors between their own inlined helpers only
// (the warning comes at the end of the file, so it stays off for all of it).
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wpsabi"

#define UPDATE_KERNELS narrow_kernels
#include "sampler/update_kernels.inc"
#undef UPDATE_KERNELS

#ifdef DORVANE_X86_KERNELS
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define UPDATE_KERNELS wide_kernels
#define UPDATE_KERNELS_WIDE 1
#include "sampler/update_kernels.inc"
#undef UPDATE_KERNELS_WIDE
#undef UPDATE_KERNELS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

UpdateVectors requested = UpdateVectors::automatic;

bool use_wide() {
#ifdef DORVANE_X86_KERNELS
    static const bool available = __builtin_cpu_supports("avx2");
    return available && requested != UpdateVectors::narrow;
#else
    return false;
#endif
}

}  // namespace

void set_update_vectors(UpdateVectors choice) { requested = choice; }

bool wide_update_vectors_available() {
#ifdef DORVANE_X86_KERNELS
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void evaluate_update(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank, float power) {
    const int32_t levels = bank.greylevel;
    const int32_t current = synthesized.data[row][col];
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    const bool wide = use_wide();
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        prepare_sampler_scratch(filter, synthesized.cols, levels);
#ifdef DORVANE_X86_KERNELS
        if (wide) {
            wide_kernels::evaluate_filter(filter, row, col, synthesized.rows, synthesized.cols, levels, current, power,
                                          energy);
            continue;
        }
#endif
        narrow_kernels::evaluate_filter(filter, row, col, synthesized.rows, synthesized.cols, levels, current, power,
                                        energy);
    }
    (void)wide;
}

void commit_update(int32_t row, int32_t col, int32_t grey, FilterBank& bank) {
    const bool wide = use_wide();
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
#ifdef DORVANE_X86_KERNELS
        if (wide) {
            wide_kernels::commit_filter(filter, row, col, grey);
            continue;
        }
#endif
        narrow_kernels::commit_filter(filter, row, col, grey);
    }
    (void)wide;
}
