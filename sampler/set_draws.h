// The draws of the sweep over sets, apart from the evaluation.
//
// A pixel's counts at every level (sampler/set_evaluation.h: count_set_pixel)
// depend on the responses alone, which no other pixel of its set changes:
// every pixel of a set is counted at once, in parallel, from the set's
// start. Its energies are what depends on the image's counts, and they are
// made at the draw, from the bins where the pixel's count depends on its
// level only (in the other bins every level has the same term, which leaves
// the probabilities as they are): a few terms, not an evaluation.
//
// The set's draws go in runs of its order: a run's pixels are drawn against
// the counts as the set's earlier runs left them, each pixel's own level
// taken out,
//
//   energy[g] = float sum, in the listed bins' order, of
//               term(h_g[b] + float(syn[b] + moved[b] - h_a[b]))     (term as the sequential sweep's)
//
// with h_g[b] the pixel's count in b at level g, a its level, syn the counts
// at the set's start and moved the changes of the set's earlier runs. So a
// run's pixels draw at once, against counts at most a run old, and a set is
// as large as its independence allows: the runs need no barrier, only their
// order. The runs and the order are the set's, whatever thread draws: the
// draws are the same for any number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "sampler/set_evaluation.h"

// The most pixels of a set drawn against the same counts: one in 1024 of
// the image, 16 at least. Drawn against one set's counts, the pixels of a run
// that change their level all move the counts of the same under-filled bins
// at once, an overshoot that grows with the run (docs/performance.md).
inline int32_t set_run_pixels(int32_t pixels) { return pixels / 1024 > 16 ? pixels / 1024 : 16; }

// One pixel's counts, kept from its evaluation to its draw and commit.
struct PixelDraft {
    int32_t old = 0;               // its level at the set's start
    int32_t chosen = 0;            // the level drawn
    std::vector<int32_t> bins;     // the bins (SetPlan's delta layout) whose count depends on the level
    std::vector<int32_t> counts;   // levels per listed bin: the pixel's count there at each level, or its
                                   // change from the count at old (sampler/kernels/set_counts.h): the
                                   // draws and moves weigh only the differences
};

// Where the draws find a bin of the plan's delta layout; read only.
struct SetBins {
    int32_t levels = 0;
    size_t term_size = 0;
    std::vector<int32_t> filter_of;  // its filter's place in the bank
    std::vector<int32_t> bin_of;     // its index among the filter's bins
    std::vector<size_t> term_of;     // where its term cache starts
    std::vector<int32_t> mask_of;    // its term cache's slots - 1
    std::vector<float> target;       // its target count (set_bin_targets)
};

// A pixel's count in a bin differs from the bin's count by what its own
// level moves there, a few taps: each bin has a window of terms around its
// count, window_half on either side, refilled (lazily) when the count has
// drifted half of that from the window's centre. Counts outside a window,
// or not whole, take the term cache.
constexpr int32_t window_half = 32;
constexpr int32_t window_width = 2 * window_half + 1;
constexpr int32_t no_centre = INT32_MIN;

// One thread's scratch for its draws.
struct DrawScratch {
    std::vector<float> terms;         // the term cache (sampler/scratch.h)
    std::vector<float> window;        // per bin: window_width terms, NaN where not made yet
    std::vector<int32_t> centre;      // per bin: the count at the window's middle, or no_centre
    uint32_t term_power = 0;
    bool terms_made = false;
    std::vector<float> energy;        // levels
    std::vector<double> probability;  // levels: the last draw's
    std::vector<double> cumulative;   // levels
};

// The count changes of a set's runs drawn so far. The draws see count, the
// start plus the whole moves rounded once, so that the moves may be added in
// any order, by any thread.
struct SetMoves {
    std::vector<float> start;     // per bin: syn_hist at the set's start
    std::vector<float> count;     // per bin: start + moved, as the draws see it
    std::vector<int32_t> whole;   // per bin: count as a whole number, or no_centre where it is not one
    std::vector<int32_t> moved;   // per bin: the count changes added so far
    int32_t changes = 0;          // draws that changed their pixel's level (add_moves)
};

SetBins make_set_bins(const SetPlan& plan);
// The targets as bank holds them (every sweep: a run may scale them).
void set_bin_targets(SetBins& bins, const FilterBank& bank);
void prepare_draw_scratch(const SetBins& bins, DrawScratch& scratch);
// No moves, the counts those of bank.
void prepare_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves);
void prepare_pixel_draft(const SetPlan& plan, PixelDraft& draft);

// The draft's bins and counts from a pixel's counts at every level, laid out
// as SetWorkspace::hist (per used filter, levels x bins from hist_base).
void keep_level_counts(const SetPlan& plan, const int32_t* hist, PixelDraft& draft);
// The same for one filter's counts h (levels x bins), appended to the draft.
void keep_filter_counts(const SetFilterPlan& fp, int32_t levels, const int32_t* h, PixelDraft& draft);

// draft.chosen, drawn with the deviate against the moves' counts;
// scratch.probability holds the probabilities.
void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch);

// The drawn pixel's count changes added to the moves, which count and whole
// follow at once.
void add_moves(const PixelDraft& draft, int32_t levels, SetMoves& moves);
// The same changes added to moved alone, with atomic adds, while other
// threads add theirs; whether the pixel changed its level. count and whole
// follow at publish_set_moves.
bool add_moves_atomically(const PixelDraft& draft, int32_t levels, SetMoves& moves);
// count and whole from start and moved (no thread adding meanwhile).
void publish_set_moves(SetMoves& moves);
// syn_hist += the moves, which are forgotten.
void apply_set_moves(const SetBins& bins, SetMoves& moves, FilterBank& bank);
// The moves forgotten, where the commits themselves kept syn_hist.
void forget_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves);
