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
// - bins are intervals of floats with exact edges low[e] (sampler/scratch.cpp),
//   so bin(v) = #{e >= 1 : v >= low[e]}, and with
//     crossing[e][g] = #{k : v[g][k] >= low[e]} - #{k : response[P_k] >= low[e]}
//   delta[g][b] = crossing[b][g] - crossing[b+1][g]. One vector holds a tap's
//   v for eight levels; it is compared only with the edges the tap can reach
//   (a plan per current level from |coef| / unit, checked by testing the
//   next edge out; a tap that reaches further makes the filter count again
//   with every edge);
// - each bin keeps the terms of the counts around its own, so eight levels
//   take their terms at once; the keyed term cache serves the rest;
// - the responses of the drawn level are computed again at the commit, by
//   the same expression, instead of being kept for every level;
// - the sweep's later updates (evaluate_next_update) trust the checks of a
//   filter's state its previous update made, since only commits changed it.
// For eight levels or fewer the windowed form (sampler/kernels/window_terms.h)
// takes over where the counts are whole numbers, and for 9 to 256 levels
// the same form over chunks of eight levels (sampler/kernels/chunk_counts.h)
// (choose_update_form, sampler/update_form.h, decides every filter's form).
// Its filters' taps go to lists of the whole bank (the sampler's arena,
// sampler/state.h), so that one loop per list counts the crossings of every
// filter; the energies then follow in bank order (chunk by chunk above
// eight levels).
// The kernels (sampler/kernels/) are written in GCC's vector extensions
// (sampler/vector_types.h, with the few helpers of sampler/kernels/lanes.h
// for what they have no operator for), compiled once for AVX2 and FMA and
// once for any processor, with no contraction: every lane does the scalar
// operation, and the one fused multiply-add is written out where it gives
// the same bits (sampler/kernels/window_terms.h). The run's path
// (sampler/run_path.h, in the sampler's state) names the target; the
// candidate operations themselves are a target too. The rules the kernels
// and the candidate operations share are written once, in
// sampler/sampler_rules.inc.
#include "sampler/update.h"

#include <algorithm>

#include "sampler/candidates.h"
#include "sampler/kernels/kernels.h"

namespace {

// The kernels of the state's path; none for the candidate operations.
const UpdateKernels* update_kernels(const SamplerState& state) {
    switch (state.path.target) {
        case KernelTarget::candidate_operations:
            return nullptr;
        case KernelTarget::portable:
            return &portable_update_kernels;
        case KernelTarget::avx2:
#if DORVANE_HAVE_AVX2_KERNELS
            return &avx2_update_kernels;
#else
            break;
#endif
    }
    return &portable_update_kernels;
}

void evaluate(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
              SamplerState& state, float power, bool trust_step) {
    if (const UpdateKernels* chosen = update_kernels(state)) {
        const int32_t levels = bank.greylevel;
        for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
        chosen->evaluate_bank(bank, state, row, col, levels, synthesized.data[row][col], power, energy, trust_step);
        return;
    }
    // The candidate operations keep no windows: nothing is in step after them.
    const UpdateForm form = choose_update_form(UpdateFormFacts{false, false, false, false, false}, [] { return false; });
    for (FilterScratch& scratch : state.filters) {
        scratch.in_step = false;
        scratch.form = form;
    }
    state.form_runs[static_cast<int32_t>(form)] += static_cast<int64_t>(state.filters.size());
    compute_candidate_responses(row, col, synthesized, bank, state);
    compute_candidate_histograms(bank, state);
    candidate_energies(row, col, energy, synthesized, bank, state, power);
}

}  // namespace

void evaluate_update(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                     SamplerState& state, float power) {
    evaluate(row, col, energy, synthesized, bank, state, power, false);
}

void evaluate_next_update(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                          SamplerState& state, float power) {
    evaluate(row, col, energy, synthesized, bank, state, power, true);
}

void commit_update(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state) {
    if (const UpdateKernels* chosen = update_kernels(state)) {
        chosen->commit_bank(bank, state, row, col, grey);
        return;
    }
    commit_candidate_responses(row, col, grey, bank, state);
    add_candidate_histogram(grey, bank);
}

size_t share_terms_size(const FilterBank& bank, const SamplerState& state, const SamplerShare& share) {
    size_t bins = 0;
    for (int32_t i = share.first; i < share.end; ++i)
        bins += static_cast<size_t>(std::max(bank.filters[state.filters[i].filter].bins, 0));
    return 8 * static_cast<size_t>((bank.greylevel + 7) / 8) * bins;
}

void evaluate_share_update(int32_t row, int32_t col, int32_t current_level, FilterBank& bank, SamplerState& state,
                           SamplerShare& share, float power, bool trust_step) {
    update_kernels(state)->evaluate_share(bank, state, share, row, col, bank.greylevel, current_level, power, trust_step);
}

void commit_share_update(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state,
                         SamplerShare& share) {
    update_kernels(state)->commit_share(bank, state, share, row, col, grey);
}

void look_ahead_share_update(int32_t row, int32_t col, int32_t level, FilterBank& bank, SamplerState& state,
                             SamplerShare& share, float power, LookAheadPoll poll) {
    update_kernels(state)->look_ahead_share(bank, state, share, row, col, level, power, poll);
}

void add_share_terms(const FilterBank& bank, const SamplerState& state, const SamplerShare& share, const float* before,
                     float* after) {
    update_kernels(state)->add_share_terms(bank, state, share, bank.greylevel, before, after);
}
