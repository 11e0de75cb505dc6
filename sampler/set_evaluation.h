// The update of one pixel in the sweep over sets: the energies of every
// candidate grey level against the bank as it stands (the histograms and
// responses as they stood at the start of the pixel's set), read and never
// written, and the commit of the drawn level into the pixel's own response
// cells, its counts held back as deltas until the set is done. The energies
// have the bits of the candidate operations (sampler/candidates.h):
//
//   cand[g][k] = float(double(response[P_k]) + double(float(g - a)) * double(coef[taps-1-k]))  (g != a)
//   hist[g][b] = #{k : bin(cand[g][k]) = b}
//   d          = float(double(hist[g][b]) + double(float(syn[b] - hist[a][b])) - double(target[b]))
//   energy[g]  = float sums over used filters, then bins, of float(pow(|d|, power))
//
// The kernels (sampler/kernels/set_kernels.h) take one of two forms per
// filter. Up to eight levels with exact bin edges and whole counts, the
// windowed form of the sequential update (sampler/kernels/window_terms.h):
// only the taps whose candidates may cross a bin edge are counted, for the
// whole bank in one pass, and each bin's terms come from a window of terms
// around its count. Since the counts stand still during a set, a thread's
// windows are centred again only where a count changed between sets. Else
// the level counts (sampler/kernels/set_level_counts.h).
//
// The plan is shared and read only; every thread has a SetWorkspace of its
// own, laid out once before the sweeps.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/scratch.h"
#include "sampler/state.h"

// What every thread reads of one used filter.
struct SetFilterPlan {
    int32_t filter = -1;             // its place in the bank
    int32_t taps = 0;
    int32_t bins = 0;
    // The sequential update's plan of the filter for this image and these
    // levels: offsets, reach, exact bin edges, weights, the taps' reach in
    // bins and the windows' width.
    FilterPlan plan;
    // Bin b holds exactly the floats v with plan.bin_low[b] <= v <=
    // plan.bin_high[b] (edges set). With finite weights too, a tap's
    // candidates, monotonic in the level, lie in the bin of its response at
    // every level when the two extreme levels do.
    bool edges = false;
    bool windowed = false;           // the windowed form may serve it (up to 8 levels, edges set)
    size_t hist_base = 0;            // where its levels x bins counts start in a workspace
    size_t term_base = 0;            // where its bins x plan.term_slots term cache starts
    size_t delta_base = 0;           // where its bins deltas start
    int32_t tap_base = 0;            // where its taps, crossing rows and edges start in a workspace's arena
    int32_t row_base = 0;
    int32_t edge_base = 0;
};

struct SetPlan {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t levels = 0;
    int32_t max_taps = 0;
    int32_t max_bins = 0;
    size_t hist_size = 0;
    size_t term_size = 0;
    size_t delta_size = 0;
    size_t arena_taps = 0;           // the arena's taps (each filter's rounded up to 8), crossing rows, edges
    size_t arena_rows = 0;
    size_t arena_edges = 0;
    std::vector<SetFilterPlan> filters;  // the used filters, in bank order
};

// The forms of one filter's evaluation, counted per workspace.
enum class SetEvaluationForm : int32_t { windows, level_counts };
constexpr int32_t set_evaluation_form_count = 2;

// One thread's scratch. Nothing is allocated per update. On lines of its
// own: every thread writes its workspace at every pixel.
struct alignas(64) SetWorkspace {
    std::vector<int64_t> cells;      // per filter from its tap_base: the cells P_k of a pixel in the border band
    std::vector<TapCells> located;   // per filter: the cells P_k of the pixel last evaluated
    std::vector<float> current;      // max_taps: response[P_k]
    std::vector<int32_t> hist;       // the level counts: every filter's levels x bins counts of the last pixel
    std::vector<int32_t> common;     // max_bins: the taps whose candidates share one bin at every level
    std::vector<uint8_t> moved;      // max_bins: bins some tap's candidates enter or leave
    std::vector<float> terms;        // every filter's term cache: bins x slots x {d, term}
    uint32_t term_power = 0;         // bits of the power the terms and windows were made with
    bool terms_made = false;
    SamplerArena arena;              // the windowed form's taps, crossing rows and edges, every filter's
    std::vector<FilterWindows> windows;   // per filter: its windows of terms around the counts
    std::vector<uint8_t> form;       // per filter: the SetEvaluationForm of the last pixel evaluated
    int64_t form_runs[set_evaluation_form_count] = {};  // filter evaluations of each form
    std::vector<int32_t> delta;      // every filter's count changes of the pixels committed, per bin
    bool delta_held = false;         // some delta is not 0
    std::vector<float> energy;       // levels
    std::vector<double> probability; // levels
    std::vector<double> cumulative;  // levels
};

// What the windowed kernels (sampler/kernels/window_terms.h) read and
// write of one filter, as a sequential filter's scratch gives it: the
// shared plan, the filter's place in the arena and the thread's windows and
// term cache.
struct SetHeldPower {
    uint32_t power;
};
struct SetFilterScratch {
    const FilterPlan& plan;
    int32_t tap_base;
    int32_t row_base;
    int32_t edge_base;
    FilterWindows& windows;
    float* term_cache;
    SetHeldPower key;
};
inline TermCache term_cache_of(const SetFilterScratch& scratch, float power) {
    return TermCache{scratch.term_cache, scratch.plan.term_slots - 1, static_cast<double>(power)};
}

SetPlan make_set_plan(const FilterBank& bank, int32_t rows, int32_t cols);
// A plan still made for this bank and image (the used filters, their taps and bins).
bool set_plan_fits(const SetPlan& plan, const FilterBank& bank, int32_t rows, int32_t cols);
void prepare_set_workspace(const SetPlan& plan, SetWorkspace& workspace);

// The cells P_k of the pixel: away from the border band the centre and the
// plan's offsets, else wrapped into pos (taps of them).
TapCells locate_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, int32_t row, int32_t col,
                         int64_t* pos);
// The term caches and windows of power, emptied when they hold another's.
void hold_set_terms(SetWorkspace& workspace, float power);

// syn_hist += every workspace's deltas, which are cleared. Whole counts, so
// the order of the additions does not change a bit.
void apply_set_deltas(const SetPlan& plan, FilterBank& bank, SetWorkspace* workspaces, int32_t count);
