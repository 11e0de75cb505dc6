// Filter, FilterBank and ScaleLevel: the filters with their kernels, bins,
// histograms and synthesized-image state.
//
// A filter's taps enumerate a centred rectangle of offsets row by row, from
// (-half_rows, -half_cols) to (+half_rows, +half_cols) in steps of the
// dilation, so tap taps-1-t has the offset (-row_off[t], -col_off[t]).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/aligned_vector.h"
#include "image/grid.h"

struct Filter {
    std::string name;            // kernel file path as written in the filter list
    int32_t index = -1;          // 1-based position in the bank; -1 once released
    int32_t half_cols = 0;
    int32_t half_rows = 0;
    std::vector<float> coef;     // taps weights, kernel-file order
    int32_t taps = 0;
    std::vector<int32_t> row_off;
    std::vector<int32_t> col_off;
    int32_t bins = 0;
    float unit = 0;              // bin width
    std::vector<float> mark;     // bin centres, mark[k] = mark[0] + k * unit
    std::vector<float> syn_hist;
    std::vector<float> lambda;
    std::vector<float> target_hist;
    float range_min = 0;
    float range_max = 0;
    FloatGrid cand_resp;         // greylevel x taps
    FloatGrid cand_hist;         // greylevel x bins
    FloatImage response;         // responses on the synthesized image
    int32_t used = 1;

    // --- Sampler scratch: owned by sampler/, sized by prepare_synthesis (and
    // re-sized there on demand); nothing outside sampler/ reads or writes it.
    int32_t sampler_prepared_cols = -1;     // the cols, greylevel, taps and bins the scratch was laid out for
    int32_t sampler_prepared_levels = -1;
    int32_t sampler_prepared_taps = -1;
    int32_t sampler_prepared_bins = -1;
    std::vector<double> sampler_rev_coef;   // coef[taps-1-k] as double, the weight position k sees
    std::vector<int64_t> sampler_offset;    // row_off[k] * cols + col_off[k], for the interior
    int32_t sampler_offset_cols = -1;       // the cols sampler_offset was laid out for
    int32_t sampler_reach_rows = 0;         // largest |row_off|, largest |col_off|
    int32_t sampler_reach_cols = 0;
    std::vector<int64_t> sampler_pos;       // cell of P_k for the pixel last located
    int32_t sampler_pos_row = -1;           // that pixel and the image size it was located in
    int32_t sampler_pos_col = -1;
    int32_t sampler_pos_rows = -1;
    int32_t sampler_pos_cols = -1;
    std::vector<int64_t> sampler_row_part;  // (row + row_off[k]) mod rows, times cols, for the row last located
    int32_t sampler_row_part_row = -1;      // that row and the image size it was located in
    int32_t sampler_row_part_rows = -1;
    int32_t sampler_row_part_cols = -1;
    std::vector<int32_t> sampler_lane_counts;  // 4 x bins rounded up to 4: one candidate row's counts per lane
    std::vector<float> sampler_term_cache;  // bins x slots x {d, float(pow(|d|, power))}
    int32_t sampler_term_slots = 0;         // a power of two above taps, 256 at least
    uint32_t sampler_term_power = 0;        // bits of the power the cache holds
    bool sampler_term_valid = false;
    // Bin edges: bin b holds exactly the floats v with low[b] <= v <= high[b]
    // (an empty bin has low > high), found on the bin rule itself.
    std::vector<float> sampler_bin_low;
    std::vector<float> sampler_bin_high;
    uint32_t sampler_edge_mark0 = 0;        // bits of mark[0] and unit, and bins, the edges were found for
    uint32_t sampler_edge_unit = 0;
    int32_t sampler_edge_bins = -1;
    bool sampler_edges_exact = false;       // false: unit or mark[0] not positive finite, bins from bin_index
    // One update of the sweep: per tap the response before the update, its
    // bin and the eight-level vectors of candidate responses are compared
    // against the edges around that bin; the counts of edge crossings give
    // every level's local histogram.
    std::vector<double> sampler_current;    // taps: responses at P_k before the update, as double
    std::vector<float> sampler_current_value;  // taps: the same as float
    std::vector<int32_t> sampler_tap_bin;   // taps: their bins
    std::vector<int32_t> sampler_local;     // bins: counts of the P_k (the pixel's local histogram)
    std::vector<float> sampler_edge;        // low[e] for e in [-pad, bins + pad), NaN outside [0, bins)
    int32_t sampler_edge_pad = 0;
    AlignedVector<int32_t> sampler_crossing;  // 2 banks of (bins + 2 pad + 1) x level stride: taps above edge e
                                              // at level g minus at the current level (the sum of the banks)
    // Per bin, the terms of the 32 counts n = first ... first + 31 around
    // the bin's count, at n & 31, for integral counts (where the term depends
    // on n alone); first is INT32_MIN when none is held.
    std::vector<float> sampler_near_term;   // bins x 32
    std::vector<int32_t> sampler_near_first;
    std::vector<float> sampler_near_target; // bins: the target the terms were made for
    int32_t sampler_level_stride = 0;       // greylevel rounded up to 8
    int32_t sampler_update_level = -1;      // the current grey level of the pixel of the last update
    // The plan of the crossing count, for each current level a: runs of taps
    // (in order of decreasing |weight|) with the same number of edges above
    // and below their bin that they can reach; {begin, end, up, down} each.
    std::vector<int32_t> sampler_tap_order;
    std::vector<int32_t> sampler_runs;
    std::vector<int32_t> sampler_run_start; // greylevel + 1 offsets into sampler_runs (in fours)
    uint32_t sampler_plan_unit = 0;         // bits of unit, and the greylevel and bins, the plan was made for
    int32_t sampler_plan_levels = -1;
    int32_t sampler_plan_bins = -1;
    bool sampler_plan_usable = false;       // false: a weight is not finite, bins come from bin_index
    // The windowed update (eight grey levels or fewer, whole counts): per bin
    // the terms of the width counts n = first ... first + width - 1 at slot
    // n mod width, with the bin's count (syn_hist[b], kept as an integer too)
    // within width / 4 of the middle; per tap the weights and reach (the
    // responses and the edges each tap crosses are in the bank's arena).
    int32_t sampler_window_width = 32;          // 32, or 64 for filters of 25 taps or more
    AlignedVector<float> sampler_window;        // bins x 2 width: the slots twice over, so that any
                                                // run of them is contiguous
    AlignedVector<int32_t> sampler_window_delta;  // bins x 8: delta[g][b] of the last windowed update
    std::vector<int32_t> sampler_window_count;  // bins: syn_hist[b] as it was last seen or committed
    std::vector<int32_t> sampler_window_first;  // bins: the first count held
    std::vector<int32_t> sampler_window_valid;  // bins: -1 where a window is in use, 1 where it is held
                                                // but its count drifted, 0 where none is held
    std::vector<uint32_t> sampler_window_target;  // bins: bits of the target the terms were made for
    AlignedVector<double> sampler_tap_weight;  // taps rounded up to 8: sampler_rev_coef, 0 beyond taps
    AlignedVector<int32_t> sampler_tap_weight_scale;  // the same length: the weight's exponent field, 1 at least
    AlignedVector<float> sampler_reach_down;  // greylevel x that length: how far, in bins, the candidates
    AlignedVector<float> sampler_reach_up;    // of a tap fall below and rise above its response, per current level
    // Where the filter's taps, crossing rows and edges start in the bank's
    // sampler arena, and the taps and bins they were laid out for.
    int32_t sampler_tap_base = 0;
    int32_t sampler_row_base = 0;
    int32_t sampler_edge_base = 0;
    int32_t sampler_arena_taps = -1;
    int32_t sampler_arena_bins = -1;
    bool sampler_batched = false;             // this update counts the filter's crossings with the bank's lists
    bool sampler_windowed = false;            // the last update of the filter took the windowed form
    bool sampler_in_step = false;             // the checks of that update passed, and only commits changed the
                                              // filter since (its windows re-centred by the commit)
};

struct ScaleLevel {
    int32_t half_rows = 0;
    int32_t half_cols = 0;
};

// The windowed update's scratch for every filter at once (sampler/scratch.cpp),
// so that one loop counts the crossings of every filter's taps. Per tap
// (from each filter's tap_base, taps rounded up to 8): the response at P_k,
// the weight as float and as double, the first row and edge it counts from
// and the edges to count; per filter (from row_base) bins + 8 crossing rows
// of eight levels, and (from edge_base) its bin edges low[0 ... bins - 1]
// followed by 8 that are not numbers.
struct SamplerArena {
    AlignedVector<float> tap_value;
    AlignedVector<float> tap_weight_float;
    AlignedVector<double> tap_weight;
    AlignedVector<int32_t> tap_row;
    AlignedVector<int32_t> tap_edge;
    AlignedVector<int32_t> tap_span;
    AlignedVector<int32_t> lists;   // 4 lists of the bank's taps by edges to count: 1, 2, 3 or 4, more
    int32_t list_size = 0;          // the taps of the arena plus 8
    int32_t list_count[4] = {};
    AlignedVector<int32_t> crossing;
    AlignedVector<float> edge;
    int32_t filters = -1;           // the number of filters it was laid out for
};

struct FilterBank {
    int32_t count = 0;
    int32_t used_count = 0;
    std::vector<Filter> filters;
    int32_t level_count = 0;
    std::vector<ScaleLevel> levels;
    int32_t max_bins = 0;
    int32_t total_bins = 0;
    std::vector<int32_t> bin_offset;
    int32_t greylevel = 0;
    float pixel_count = 0;
    SamplerArena sampler_arena;
};

// True for a 1 x 1 kernel (the intensity filter).
inline bool is_point_filter(const Filter& filter) { return filter.half_rows == 0 && filter.half_cols == 0; }
