// The counts of one pixel in the sweep over sets: the pixel's local
// histogram of every used filter at every candidate grey level, from the
// responses as they stood at the start of the pixel's set (no other pixel of
// the set changes them), read and never written; and the commit of the
// drawn level into the pixel's response cells. The counts have the bits of
// the candidate operations (sampler/candidates.h):
//
//   cand[g][k] = float(double(response[P_k]) + double(float(g - a)) * double(coef[taps-1-k]))  (g != a)
//   hist[g][b] = #{k : bin(cand[g][k]) = b}
//
// The kernels (sampler/kernels/set_kernels.h) count in one of two forms per
// filter. Up to eight levels with exact bin edges, the windowed form's
// crossing counts (sampler/kernels/tap_lists.h): only the taps whose
// candidates may cross a bin edge are counted, for the whole bank in one
// pass, into hist[g][b] - hist[a][b]. Else the level counts
// (sampler/kernels/set_level_counts.h), hist[g][b] itself.
//
// The plan is shared and read only; every thread has a SetWorkspace of its
// own, laid out once before the sweeps.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "sampler/aligned_vector.h"
#include "sampler/scratch.h"
#include "sampler/state.h"

// What every thread reads of one used filter.
struct SetFilterPlan {
    int32_t filter = -1;             // its place in the bank
    int32_t taps = 0;
    int32_t bins = 0;
    // The sequential update's plan of the filter for this image and these
    // levels: offsets, reach, exact bin edges, weights, the taps' reach in
    // bins.
    FilterPlan plan;
    // Bin b holds exactly the floats v with plan.bin_low[b] <= v <=
    // plan.bin_high[b] (edges set). With finite weights too, a tap's
    // candidates, monotonic in the level, lie in the bin of its response at
    // every level when the two extreme levels do.
    bool edges = false;
    // The windowed form serves it: edges set, eight levels or fewer, and an
    // image of at most 2^23 pixels, whose counts a draw adds to the count
    // changes exactly (sampler/set_draws.h).
    bool windowed = false;
    size_t hist_base = 0;            // where its levels x bins counts start in a workspace
    size_t delta_base = 0;           // where its bins start in the plan's layout of every filter's bins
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
    size_t delta_size = 0;           // every filter's bins
    size_t arena_taps = 0;           // the arena's taps (each filter's rounded up to 8), crossing rows, edges
    size_t arena_rows = 0;
    size_t arena_edges = 0;
    // Whether the count and the commit hint the response cells a few
    // filters ahead: where the used filters' responses outgrow the caches
    // (hint_cells_above_bytes, as the sequential update).
    bool hint_cells = false;
    std::vector<SetFilterPlan> filters;  // the used filters, in bank order
};

// The forms of one filter's count, counted per workspace.
enum class SetCountForm : int32_t { windows, level_counts };
constexpr int32_t set_count_form_count = 2;

// One thread's scratch. Nothing is allocated per update. The record and
// every array it writes start on lines of their own: every thread writes
// its workspace at every pixel, and workspaces laid out one after the
// other would share lines.
struct alignas(64) SetWorkspace {
    AlignedVector<int64_t> cells;    // per filter from its tap_base: the cells P_k of a pixel in the border band
    AlignedVector<float> current;    // max_taps: response[P_k]
    AlignedVector<int32_t> hist;     // the level counts: every filter's levels x bins counts of the last pixel
    AlignedVector<int32_t> common;   // max_bins: the taps whose candidates share one bin at every level
    SamplerArena arena;              // the windowed form's taps, crossing rows and edges, every filter's
    int64_t form_runs[set_count_form_count] = {};  // filter counts of each form
};

SetPlan make_set_plan(const FilterBank& bank, int32_t rows, int32_t cols);
// A plan still made for this bank and image (the used filters, their taps and bins).
bool set_plan_fits(const SetPlan& plan, const FilterBank& bank, int32_t rows, int32_t cols);
void prepare_set_workspace(const SetPlan& plan, SetWorkspace& workspace);

// The cells P_k of the pixel: away from the border band the centre and the
// plan's offsets, else wrapped into pos (taps of them).
TapCells locate_set_taps(const SetPlan& plan, const SetFilterPlan& fp, const Filter& f, int32_t row, int32_t col,
                         int64_t* pos);
