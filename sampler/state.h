// The sampler's own record: the scratch of every used filter and the arena
// of the windowed update. The filters are the plan (weights, offsets, bins,
// counts, responses) and stay as they are; everything the update keeps
// between pixels lives here. prepare_synthesis makes it, the run owns it.
//
// A share of the filters has its own scratch records and arena: nothing
// here is shared between two filters but their share's arena, which holds
// the taps of that share's filters alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sampler/aligned_vector.h"
#include "sampler/level_range.h"
#include "sampler/run_path.h"
#include "sampler/update_form.h"

// What a filter's scratch was laid out for: the image, the grey levels, the
// filter's taps and bins (with the bits of mark[0] and unit, which place the
// bin edges) and the power of the terms held. A change of power empties the
// term caches; any other change lays the scratch out anew.
struct ScratchKey {
    int32_t rows = -1;
    int32_t cols = -1;
    int32_t levels = -1;
    int32_t taps = -1;
    int32_t bins = -1;
    uint32_t mark0 = 0;
    uint32_t unit = 0;
    uint32_t power = 0;

    bool same_layout(const ScratchKey& other) const {
        return rows == other.rows && cols == other.cols && levels == other.levels && taps == other.taps &&
               bins == other.bins && mark0 == other.mark0 && unit == other.unit;
    }
};

// Above this many taps (pairs of them to mark) or this many differences of
// two taps (bits), a filter's tap_meetings are not laid out: the pixels
// whose taps may meet are then those near enough alone.
constexpr int32_t max_meeting_taps = 1024;
constexpr int64_t max_meeting_bits = int64_t{1} << 18;

// What the update reads of one used filter and never writes: laid out from
// the filter for the scratch's key (sampler/scratch.cpp: lay_out_sampler_scratch)
// and fixed until the key's layout changes. Its offsets and reach, where
// two taps meet, the rows and columns the taps read, the exact bin edges,
// the crossing count's plan and the taps' weights and reach in bins.
struct FilterPlan {
    std::vector<double> rev_coef;       // coef[taps-1-k] as double, the weight position k sees
    std::vector<int64_t> offset;        // row_off[k] * cols + col_off[k], for the interior
    int32_t reach_rows = 0;             // largest |row_off|, largest |col_off|
    int32_t reach_cols = 0;
    uint32_t interior_rows = 0;         // the pixels whose taps need no wrapping: row - reach_rows below
    uint32_t interior_cols = 0;         // interior_rows, col - reach_cols below interior_cols (unsigned)
    std::vector<uint64_t> tap_meetings; // bit (dr + 2 reach_rows) x (4 reach_cols + 1) + dc + 2 reach_cols:
                                        // two taps differ by (dr, dc); empty: not laid out (large filters)
    std::vector<int32_t> kernel_rows;   // the taps' distinct row offsets, increasing: the rows an update reads
    int32_t kernel_col_low = 0;         // the smallest and largest column offset
    int32_t kernel_col_high = 0;
    // Bin edges: bin b holds exactly the floats v with low[b] <= v <= high[b]
    // (an empty bin has low > high), found on the bin rule itself.
    std::vector<float> bin_low;
    std::vector<float> bin_high;
    bool edges_exact = false;           // false: unit or mark[0] not positive finite, bins from bin_index
    std::vector<float> edge;            // low[e] for e in [-pad, bins + pad), NaN outside [0, bins)
    int32_t edge_pad = 0;
    int32_t level_stride = 0;           // greylevel rounded up to 8
    // The plan of the crossing count, for each current level a: runs of taps
    // (in order of decreasing |weight|) with the same number of edges above
    // and below their bin that they can reach; {begin, end, up, down} each.
    std::vector<int32_t> tap_order;
    std::vector<int32_t> runs;
    std::vector<int32_t> run_start;     // greylevel + 1 offsets into runs (in fours)
    bool plan_usable = false;           // false: a weight is not finite, bins come from bin_index
    // The windows of the windowed forms (FilterWindows): how many counts each
    // holds, and how many of its first slots again after its last.
    int32_t window_width = 32;          // 32, or 64 for filters of 25 taps or more; twice that
                                        // above eight levels
    int32_t window_repeat = 32;         // the first slots held again after the last, so that a run
                                        // of that many is contiguous: all (width) up to eight levels,
                                        // 16 above, whose terms are also made on demand
    AlignedVector<double> tap_weight;       // taps rounded up to 8: rev_coef, 0 beyond taps
    AlignedVector<int32_t> tap_weight_scale;  // the same length: the weight's exponent field, 1 at least
    AlignedVector<float> reach_down;        // greylevel x that length: how far, in bins, the candidates
    AlignedVector<float> reach_up;          // of a tap fall below and rise above its response, per current level
    int32_t term_slots = 0;             // slots of the term cache per bin: a power of two above taps, 256 at least
};

// The cells P_k of the pixel the filter last located (sampler/scratch.h:
// locate_taps), kept until another is.
struct LocatedTaps {
    std::vector<int64_t> pos;           // cell of P_k for the pixel last located
    int32_t pos_row = -1;               // that pixel
    int32_t pos_col = -1;
    std::vector<int64_t> row_part;      // (row + row_off[k]) mod rows, times cols, for the row last located
    int32_t row_part_row = -1;
};

// What one update of the crossing-count forms writes (the chunked windows
// keep their local histogram and deltas here too): per tap the response
// before the update, its bin and the eight-level vectors of candidate
// responses are compared against the edges around that bin; the counts of
// edge crossings give every level's local histogram.
struct FilterCounts {
    std::vector<double> current;        // taps: responses at P_k before the update, as double
    std::vector<float> current_value;   // taps: the same as float
    std::vector<int32_t> tap_bin;       // taps: their bins
    std::vector<int32_t> local;         // bins: counts of the P_k (the pixel's local histogram)
    AlignedVector<int32_t> crossing;    // 2 banks of (bins + 2 pad + 1) x level stride: taps above edge e
                                        // at level g minus at the current level (the sum of the banks)
    // Per bin, the terms of the 32 counts n = first ... first + 31 around
    // the bin's count, at n & 31, for integral counts (where the term depends
    // on n alone); first is INT32_MIN when none is held.
    std::vector<float> near_term;       // bins x 32
    std::vector<int32_t> near_first;
    std::vector<float> near_target;     // bins: the target the terms were made for
    std::vector<int32_t> lane_counts;   // the candidate operations: 4 x bins rounded up to 4, one candidate
                                        // row's counts per lane
};

// What the windowed forms keep between updates (eight grey levels or fewer
// and whole counts, and over chunks of eight above): per bin the terms of
// the plan's window_width counts n = first ... first + width - 1 at slot n
// mod width, with the bin's count (syn_hist[b], kept as an integer too)
// within width / 4 of the middle (the responses and the edges each tap
// crosses are in the share's arena).
struct FilterWindows {
    AlignedVector<float> window;            // bins x (width + repeat)
    AlignedVector<int32_t> window_delta;    // bins x 8: delta[g][b] of the last windowed update
    std::vector<int32_t> window_count;      // bins: syn_hist[b] as it was last seen or committed
    std::vector<int32_t> window_first;      // bins: the first count held
    std::vector<int32_t> window_valid;      // bins: -1 where a window is in use, 1 where it is held
                                            // but its count drifted, 0 where none is held
    std::vector<uint32_t> window_target;    // bins: bits of the target the terms were made for
    // Over chunks of eight levels: per bin b the taps whose candidates in the
    // chunk are bounded below by bin b (bins + 1: the last for lanes past the taps).
    std::vector<int32_t> chunk_base;
};

// The scratch of one used filter: its plan, and the workspaces the update
// of its share's thread writes. On lines of its own: the threads of a sweep
// write their filters' records at every update.
struct alignas(64) FilterScratch {
    int32_t filter = -1;                // its position in the bank
    ScratchKey key;                     // what plan and workspaces are laid out for
    bool in_arena = false;              // the arena holds this filter's taps, rows and edges
    FilterPlan plan;
    LocatedTaps located;
    std::vector<float> term_cache;      // bins x plan.term_slots x {d, float(pow(|d|, power))}
    FilterCounts counts;
    FilterWindows windows;
    // Where the filter's taps, crossing rows and edges start in its share's arena.
    int32_t tap_base = 0;
    int32_t row_base = 0;
    int32_t edge_base = 0;
    int32_t update_level = -1;          // the current grey level of the pixel of the last update
    UpdateForm form = UpdateForm::candidate_operations;  // the form of the filter's last update
    bool ahead_met = false;             // above eight levels: the commit after the share's counts ahead wrote
                                        // a cell this filter's taps there read (its counts are made again)
    bool in_step = false;               // the checks of that update passed, and only commits changed the
                                        // filter since (its windows re-centred by the commit)
};

// The windowed update's scratch for every filter at once, so that one loop
// counts the crossings of every filter's taps. Per tap (from each filter's
// tap_base, taps rounded up to 8): the response at P_k, the weight as float
// and as double, the first row and edge it counts from and the edges to
// count; per filter (from row_base) bins + 8 crossing rows of eight levels,
// and (from edge_base) its bin edges low[0 ... bins - 1] followed by 8 that
// are not numbers.
struct SamplerArena {
    AlignedVector<float> tap_value;
    AlignedVector<float> tap_value_ahead;   // the same for the pixel looked ahead at (sampler/parallel_sweep.h)
    AlignedVector<float> tap_weight_float;
    AlignedVector<double> tap_weight;
    AlignedVector<int32_t> tap_row;
    AlignedVector<int32_t> tap_edge;
    AlignedVector<int32_t> tap_span;
    // Above eight levels, what each chunk's bounds share, made once per
    // update: the float quotient, the margin's part of the response, and per
    // eight taps the bits of those whose fused candidates are exact.
    AlignedVector<float> tap_quotient;
    AlignedVector<float> tap_margin;
    std::vector<uint8_t> tap_exact;
    AlignedVector<int32_t> lists;   // 4 lists of the taps by edges to count: 1, 2, 3 or 4, more
    int32_t list_size = 0;          // the taps of the arena plus 8
    int32_t list_count[4] = {};
    AlignedVector<int32_t> crossing;
    AlignedVector<float> edge;
};

// A share of the used filters, filters[first ... end - 1] of the record,
// with the arena of their windowed form: what one thread owns in the sweep
// on several threads (sampler/parallel_sweep.h), which lays out, touches
// and counts only its own, and whose terms it adds to the running sums
// it passes on to the next share's thread.
// The next update's crossings, counted ahead while the share's thread waits
// for the draw (the arena's rows then hold them, its lists and
// tap_value_ahead its taps; above eight levels each filter's scratch holds
// every chunk's counts by bin, the rows are left cleared): kept for the
// pixel and level, and only while no commit since wrote a cell its taps read.
struct ShareLookAhead {
    bool held = false;     // the rows hold counts of it (0 again once dropped)
    bool intact = false;   // no commit since wrote a cell its taps read
    int32_t row = -1;
    int32_t col = -1;
    int32_t level = 0;
    int32_t chunks = 0;    // above eight levels, the chunks counted (the first of them in the order the
                           // evaluation takes them: the others are counted there)
    LevelRange range;      // the levels they were counted for
};

// A share's updates that found their crossings counted ahead, and those
// whose counts ahead were dropped (a commit wrote a cell they read, or the
// share left its step); of the first, those where some filters' counts were
// made again (above eight levels, the filters whose cells the commit wrote).
enum class LookAheadUse : int32_t { used, dropped, partly_recounted };
constexpr int32_t look_ahead_use_count = 3;

struct alignas(64) SamplerShare {
    int32_t first = 0;
    int32_t end = 0;
    SamplerArena arena;
    ShareLookAhead ahead;
    // The last sweep on several threads, as its thread measured it (time
    // stamps): from its start to its end, and the part spent waiting. The
    // next sweep's balance weighs the share's filters by the rest.
    int64_t sweep_ticks = 0;
    int64_t idle_ticks = 0;
    int64_t look_ahead_runs[look_ahead_use_count] = {};  // by LookAheadUse, until the sweep adds them up
    AlignedVector<float> terms;                 // per filter: bins x levels rounded up to 8, from range.first
    LevelRange range;                           // the levels its last update weighed: where its chunks start
    int64_t form_runs[update_form_count] = {};  // its updates of each form, until the sweep adds them up
};

struct SamplerState {
    std::vector<FilterScratch> filters;  // the used filters, in bank order
    std::vector<SamplerShare> shares;    // consecutive shares of filters, in bank order (one per thread of the sweep)
    int64_t form_runs[update_form_count] = {};  // filter updates of each form, indexed by UpdateForm
    int64_t look_ahead_runs[look_ahead_use_count] = {};  // share updates, indexed by LookAheadUse
    // The path of the sweeps (sampler/run_path.h): chosen by
    // prepare_synthesis and again at each sweep's start, from the run's
    // facts (until then this processor's for one thread); the update runs
    // path.target's code.
    RunPath path = run_path_on_this_processor();
    std::optional<KernelTarget> forced_target;  // a target a test or benchmark asks for
    std::optional<UpdateForm> forced_form;      // a form of every filter's update a test asks for (update_form.h)
    // The near form (sampler/level_range.h): each update weighs only the
    // block of near_levels levels around the pixel's own (0: every level);
    // near_phase, which the sweeps advance, alternates the partitions.
    int32_t near_levels = 0;
    uint32_t near_phase = 0;
};

// The levels the update at (row, col), whose level is a, weighs.
inline LevelRange candidate_levels(const SamplerState& state, int32_t levels, int32_t row, int32_t col, int32_t a) {
    return near_level_block(state.near_levels, levels, row, col, a, state.near_phase);
}
