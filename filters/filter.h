// Filter, FilterBank and ScaleLevel: the filters with their kernels, bins,
// histograms and synthesized-image state. The sampler keeps its scratch in
// a record of its own (sampler/state.h).
//
// A filter's taps enumerate a centred rectangle of offsets row by row, from
// (-half_rows, -half_cols) to (+half_rows, +half_cols) in steps of the
// dilation, so tap taps-1-t has the offset (-row_off[t], -col_off[t]).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

struct ScaleLevel {
    int32_t half_rows = 0;
    int32_t half_cols = 0;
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
};

// True for a 1 x 1 kernel (the intensity filter).
inline bool is_point_filter(const Filter& filter) { return filter.half_rows == 0 && filter.half_cols == 0; }
