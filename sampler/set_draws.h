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
// count, window_half on either side, moved when the count has drifted half
// of that from the window's centre (the terms both places hold kept, the
// others made when a draw first needs them). Counts outside a window, or not
// whole, take the term cache.
constexpr int32_t window_half = 32;
constexpr int32_t window_width = 2 * window_half + 1;
constexpr int32_t no_centre = INT32_MIN;

// One thread's scratch for its draws.
struct DrawScratch {
    std::vector<float> terms;         // the term cache (sampler/scratch.h)
    std::vector<float> window;        // per bin: window_width terms, NaN where not made yet
    std::vector<int32_t> centre;      // per bin: the count at the window's middle, or no_centre
    std::vector<float> window_target; // per bin: the target its window's terms were made for
    uint32_t term_power = 0;
    bool terms_made = false;
    std::vector<float> energy;        // levels
    std::vector<double> probability;  // levels: the last draw's
    std::vector<double> cumulative;   // levels
};

// The count changes of a set's runs drawn so far.
struct SetMoves {
    std::vector<float> count;     // per bin: syn_hist at the set's start + moved
    std::vector<int32_t> whole;   // per bin: count as a whole number, or no_centre where it is not one
    std::vector<int32_t> moved;   // per bin
    std::vector<uint8_t> listed;  // per bin: in touched
    std::vector<int32_t> touched;
    int32_t changes = 0;          // draws that changed their pixel's level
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
// scratch.probability holds the probabilities. One level at a time: the
// kernels (sampler/kernels/set_draw.h) give its bits eight levels at once.
void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch);

// The pieces every form of the draw shares.
// The windows and the term cache forgotten if they hold another power's terms.
void ready_draw_terms(DrawScratch& scratch, float power);
// The window of bin moved to centre whole; returns whole.
int32_t recentre_window(const SetBins& bins, DrawScratch& scratch, int32_t bin, int32_t whole);
// The centre of bin's window, moved first if whole (a whole count) has
// drifted too far from it or the bin's target changed.
inline int32_t window_centre(const SetBins& bins, DrawScratch& scratch, int32_t bin, int32_t whole) {
    const int32_t centre = scratch.centre[bin];
    if (centre != no_centre && (whole - centre <= window_half / 2 && centre - whole <= window_half / 2) &&
        scratch.window_target[bin] == bins.target[bin])
        return centre;
    return recentre_window(bins, scratch, bin, whole);
}
// The term of one level's count in bin: place in its window (centre, or
// no_centre for none), else h + count (the count less the pixel's own at
// its level, in double) from the term cache.
float level_term(const SetBins& bins, DrawScratch& scratch, int32_t bin, int32_t centre, int32_t place, int32_t h,
                 double count, double exponent);
// draft.chosen from the energies in scratch.energy.
void finish_set_draw(PixelDraft& draft, float deviate, int32_t levels, int32_t used_count, float temp,
                     DrawScratch& scratch);

// The drawn pixel's count changes added to the moves.
void add_moves(const PixelDraft& draft, int32_t levels, SetMoves& moves);
// syn_hist += the moves, which are forgotten (whole counts: any order).
void apply_set_moves(const SetBins& bins, SetMoves& moves, FilterBank& bank);
// The moves forgotten, where the commits themselves kept syn_hist.
void forget_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves);
