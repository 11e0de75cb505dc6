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
// Every thread has a SetWorkspace of its own; the plan is shared and read only.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"

// What every thread reads of one used filter.
struct SetFilterPlan {
    int32_t filter = -1;             // its place in the bank
    int32_t taps = 0;
    int32_t bins = 0;
    int32_t reach_rows = 0;          // largest |row_off|, |col_off|
    int32_t reach_cols = 0;
    std::vector<int64_t> offset;     // row_off[k] * cols + col_off[k], for pixels away from the border band
    std::vector<double> weight;      // coef[taps-1-k], the weight through which P_k sees the pixel
    size_t hist_base = 0;            // where its levels x bins counts start in a workspace
    size_t term_base = 0;            // where its bins x slots term cache starts
    size_t delta_base = 0;           // where its bins deltas start
    int32_t term_slots = 0;          // a power of two above taps
    // Bin b holds exactly the floats v with low[b] <= v <= high[b] (an
    // empty bin has low > high). With finite weights too (edges set), a
    // tap's candidates, monotonic in the level, lie in the bin of its
    // response at every level when the two extreme levels do.
    bool edges = false;
    std::vector<float> low;
    std::vector<float> high;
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
    std::vector<SetFilterPlan> filters;  // the used filters, in bank order
};

// One thread's scratch. Nothing is allocated per update.
struct SetWorkspace {
    std::vector<int64_t> pos;        // max_taps: the cells P_k
    std::vector<float> current;      // max_taps: response[P_k]
    std::vector<int32_t> hist;       // every filter's levels x bins counts of the last pixel evaluated
    std::vector<int32_t> common;     // max_bins: the taps whose candidates share one bin at every level
    std::vector<uint8_t> moved;      // max_bins: bins some tap's candidates enter or leave
    std::vector<float> terms;        // every filter's term cache: bins x slots x {d, term}
    uint32_t term_power = 0;         // bits of the power the terms were made with
    bool terms_made = false;
    std::vector<int32_t> delta;      // every filter's count changes of the pixels committed, per bin
    bool delta_held = false;         // some delta is not 0
    std::vector<float> energy;       // levels
    std::vector<double> probability; // levels
    std::vector<double> cumulative;  // levels
};

SetPlan make_set_plan(const FilterBank& bank, int32_t rows, int32_t cols);
// A plan still made for this bank and image (the used filters, their taps and bins).
bool set_plan_fits(const SetPlan& plan, const FilterBank& bank, int32_t rows, int32_t cols);
void prepare_set_workspace(const SetPlan& plan, SetWorkspace& workspace);

// workspace.energy for the pixel at (row, col), whose level is current.
void evaluate_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                        float power, SetWorkspace& workspace);
// workspace.hist alone, for the pixel at (row, col), whose level is current:
// its counts at every level, for draws that weigh them against counts of
// their own (sampler/set_draws.h).
void count_set_pixel(const SetPlan& plan, const FilterBank& bank, int32_t row, int32_t col, int32_t current,
                     SetWorkspace& workspace);
// Right after evaluate_set_pixel at the same pixel: response cells P_k of
// every used filter take the candidates of grey, the count changes go to
// workspace.delta. No other pixel of the set reads or writes those cells.
void commit_set_pixel(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current, int32_t grey,
                      SetWorkspace& workspace);
// The response cells alone (the counts are the caller's): any time after
// the evaluation, while no other pixel of the set has written its cells.
void commit_set_responses(const SetPlan& plan, FilterBank& bank, int32_t row, int32_t col, int32_t current,
                          int32_t grey, SetWorkspace& ws);
// The evaluation's kernels: for 256-bit vectors where the processor has
// them, else the portable ones (true: the portable ones on any processor).
// Both give the same bits.
void set_sweep_kernels_portable(bool portable);

// syn_hist += every workspace's deltas, which are cleared. Whole counts, so
// the order of the additions does not change a bit.
void apply_set_deltas(const SetPlan& plan, FilterBank& bank, SetWorkspace* workspaces, int32_t count);
