// The sweep's pixel update: the energies of every candidate grey level at
// one pixel, then the commit of the drawn level. The results are those of
// the five candidate operations (sampler/candidates.h) to the bit: the same
// energies and, after the commit, the same syn_hist and response cells.
// cand_resp and cand_hist are not filled, since nothing else reads them, and
// between the two calls syn_hist may or may not lack the pixel's local
// counts: only the pair is defined. The code that runs is that of the
// target state.path names (sampler/run_path.h), and each filter's update
// takes one of the forms of sampler/update_form.h, chosen there; the
// sampler's record counts the updates of each form.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/state.h"

// As compute_candidate_responses, compute_candidate_histograms and
// candidate_energies: fills energy (greylevel entries).
void evaluate_update(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                     SamplerState& state, float power);

// The same, for the updates of a sweep after its first: since the previous
// evaluate_update or evaluate_next_update, the bank changed only by
// commit_update, and the image only at the pixels committed (to the
// committed levels). A filter whose last update passed every check of its
// state (the scratch, the bin edges, the term cache and the windows of its
// counts) and used the same power skips them; the commit keeps them in step.
void evaluate_next_update(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                          SamplerState& state, float power);

// As commit_candidate_responses and add_candidate_histogram for grey, right
// after evaluate_update at the same pixel and before the image changes there.
void commit_update(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state);

// The update of one share of the used filters (SamplerState::shares), for
// the sweep on several threads (sampler/parallel_sweep.h): each share's
// thread evaluates and commits its filters alone. Only with the kernels
// (a path of more than one thread): the candidate operations have no share
// form.
// Floats of a share's terms: per filter, bins x greylevel rounded up to 8.
size_t share_terms_size(const FilterBank& bank, const SamplerState& state, const SamplerShare& share);
// As evaluate_update (trust_step false) or evaluate_next_update for the
// share's filters: their terms into share.terms instead of an energy.
void evaluate_share_update(int32_t row, int32_t col, int32_t current_level, FilterBank& bank, SamplerState& state,
                           SamplerShare& share, float power, bool trust_step);
// As commit_update for the share's filters.
void commit_share_update(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state,
                         SamplerShare& share);
// The crossings of the share's next update, at (row, col) of level level,
// counted before the commit of this one (SamplerShare::ahead); its
// evaluation takes them unless that commit wrote a cell they read. Nothing
// where a filter of the share is not in step. poll.call(poll.context), when
// given, runs after each filter's taps are sorted: the thread's other work
// that may have come meanwhile. Above eight levels the counts stop, between
// two filters or two chunks, once *poll.until (when given) reaches
// poll.until_value: the chunks counted by then are taken, the others are
// counted by the evaluation.
struct LookAheadPoll {
    void (*call)(void* context) = nullptr;
    void* context = nullptr;
    const std::atomic<uint32_t>* until = nullptr;
    uint32_t until_value = 0;

    bool ends() const {
        return until && static_cast<int32_t>(until->load(std::memory_order_acquire) - until_value) >= 0;
    }
};
void look_ahead_share_update(int32_t row, int32_t col, int32_t level, FilterBank& bank, SamplerState& state,
                             SamplerShare& share, float power, LookAheadPoll poll);
// after[g] = before[g] + the share's terms in filter and bin order (before
// null: from 0): over the shares in bank order, the energies of
// evaluate_update to the bit. Each holds greylevel rounded up to 8 floats;
// after is written only once the sums are made.
void add_share_terms(const FilterBank& bank, const SamplerState& state, const SamplerShare& share, const float* before,
                     float* after);
