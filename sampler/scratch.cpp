// Sampler scratch: tap cells, term cache, bin edges.
//
// Bin edges. For unit > 0 and finite mark[0] and unit the bin rule
//   bin(v) = clamp(round_nearest(float((v - mark[0]) / unit)))
// is a non-decreasing function of v over the ordered floats (every step of it
// is monotone), so bin b is an interval of floats. Its lowest float is found
// by bisection over the float order on bin_index itself, so the edges are
// exact by construction:
//   low[b]  = the smallest float v with bin(v) >= b     (low[0] = -inf)
//   high[b] = the float just below low[b+1]              (high[bins-1] = +inf)
// NaN lies in no interval; its bin (0) comes from bin_index.
#include "sampler/scratch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "filters/response.h"
#include "histogram/bin_rule.h"

namespace {

// The floats in increasing order as unsigned keys (-0 just below +0).
uint32_t order_key(float value) {
    const uint32_t bits = float_bits(value);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

float float_of_key(uint32_t key) {
    return float_of_bits((key & 0x80000000u) ? (key & 0x7fffffffu) : ~key);
}

// At least four times the widest window, so that a window moving back and
// forth finds its terms again instead of making them anew.
int32_t term_slots_for(int32_t taps) {
    int32_t slots = 256;
    while (slots <= taps && slots < (1 << 12)) slots <<= 1;
    return slots;
}

size_t padded(int32_t count) { return static_cast<size_t>((std::max(count, 0) + 7) / 8 * 8); }

}  // namespace

void lay_out_sampler_arena(FilterBank& bank) {
    SamplerArena& arena = bank.sampler_arena;
    size_t taps = 0;
    size_t rows = 0;
    size_t edges = 0;
    for (Filter& filter : bank.filters) {
        filter.sampler_tap_base = static_cast<int32_t>(taps);
        filter.sampler_row_base = static_cast<int32_t>(8 * rows);
        filter.sampler_edge_base = static_cast<int32_t>(edges);
        filter.sampler_arena_taps = filter.taps;
        filter.sampler_arena_bins = filter.bins;
        // The arena holds nothing of the filter yet: its windows are checked again.
        filter.sampler_in_step = false;
        taps += padded(filter.taps);
        rows += static_cast<size_t>(std::max(filter.bins, 0)) + 8;
        edges += static_cast<size_t>(std::max(filter.bins, 0)) + 8;
    }
    arena.tap_value.assign(taps, 0.0f);
    arena.tap_weight_float.assign(taps, 0.0f);
    arena.tap_weight.assign(taps, 0.0);
    arena.tap_row.assign(taps, 0);
    arena.tap_edge.assign(taps, 0);
    arena.tap_span.assign(taps, 0);
    arena.list_size = static_cast<int32_t>(taps) + 8;
    arena.lists.assign(4 * static_cast<size_t>(arena.list_size), 0);
    arena.crossing.assign(8 * rows, 0);
    arena.edge.assign(edges, std::numeric_limits<float>::quiet_NaN());
    for (const Filter& filter : bank.filters)
        for (int32_t k = 0; k < filter.taps; ++k) {
            const float w = filter.coef[filter.taps - 1 - k];
            arena.tap_weight_float[filter.sampler_tap_base + k] = w;
            arena.tap_weight[filter.sampler_tap_base + k] = static_cast<double>(w);
        }
    arena.filters = static_cast<int32_t>(bank.filters.size());
}

void lay_out_sampler_scratch(Filter& filter, int32_t cols, int32_t levels) {
    const int32_t taps = filter.taps;
    const size_t tap_count = static_cast<size_t>(std::max(taps, 0));
    if (filter.sampler_rev_coef.size() != tap_count) {
        filter.sampler_rev_coef.resize(tap_count);
        for (int32_t k = 0; k < taps; ++k) filter.sampler_rev_coef[k] = static_cast<double>(filter.coef[taps - 1 - k]);
        filter.sampler_current.assign(tap_count, 0.0);
        filter.sampler_current_value.assign(tap_count, 0.0f);
        filter.sampler_tap_bin.assign(tap_count, 0);
        filter.sampler_plan_levels = -1;
        filter.sampler_pos.assign(tap_count, 0);
        filter.sampler_row_part.assign(tap_count, 0);
        filter.sampler_row_part_row = -1;
        filter.sampler_reach_rows = 0;
        filter.sampler_reach_cols = 0;
        for (int32_t k = 0; k < taps; ++k) {
            filter.sampler_reach_rows = std::max(filter.sampler_reach_rows, std::abs(filter.row_off[k]));
            filter.sampler_reach_cols = std::max(filter.sampler_reach_cols, std::abs(filter.col_off[k]));
        }
        filter.sampler_offset_cols = -1;
        filter.sampler_pos_row = -1;
        const size_t lanes = padded(taps);
        filter.sampler_tap_weight.assign(lanes, 0.0);
        std::copy(filter.sampler_rev_coef.begin(), filter.sampler_rev_coef.end(), filter.sampler_tap_weight.begin());
        filter.sampler_tap_weight_scale.assign(lanes, 1);
        for (int32_t k = 0; k < taps; ++k) {
            const float w = filter.coef[taps - 1 - k];
            const int32_t exponent_field = static_cast<int32_t>((float_bits(w) >> 23) & 0xff);
            filter.sampler_tap_weight_scale[k] = std::max(exponent_field, 1);
        }
    }
    if (filter.sampler_offset_cols != cols) {
        filter.sampler_offset.resize(tap_count);
        for (int32_t k = 0; k < taps; ++k)
            filter.sampler_offset[k] = static_cast<int64_t>(filter.row_off[k]) * cols + filter.col_off[k];
        filter.sampler_offset_cols = cols;
        filter.sampler_pos_row = -1;
    }
    const size_t bins = static_cast<size_t>(std::max(filter.bins, 0));
    const size_t lane_count = 4 * 4 * ((bins + 3) / 4);
    if (filter.sampler_lane_counts.size() != lane_count) filter.sampler_lane_counts.assign(lane_count, 0);
    if (filter.sampler_local.size() != bins) filter.sampler_local.assign(bins, 0);
    if (filter.sampler_near_first.size() != bins) {
        filter.sampler_near_term.assign(32 * bins, 0.0f);
        filter.sampler_near_first.assign(bins, INT32_MIN);
        filter.sampler_near_target.assign(bins, 0.0f);
    }
    const int32_t width = taps >= 25 ? 64 : 32;
    if (filter.sampler_window_count.size() != bins || filter.sampler_window_width != width) {
        filter.sampler_window_width = width;
        filter.sampler_window.assign(2 * static_cast<size_t>(width) * bins, 0.0f);
        filter.sampler_window_delta.assign(8 * bins, 0);
        filter.sampler_window_count.assign(bins, 0);
        filter.sampler_window_first.assign(bins, 0);
        filter.sampler_window_valid.assign(bins, 0);
        filter.sampler_window_target.assign(bins, 0);
    }
    const int32_t stride = static_cast<int32_t>(padded(std::max(levels, 1)));
    const size_t pad = bins + 2;
    const size_t crossing_size = 2 * (bins + 1 + 2 * pad) * static_cast<size_t>(stride);
    if (filter.sampler_level_stride != stride || filter.sampler_crossing.size() != crossing_size) {
        filter.sampler_level_stride = stride;
        filter.sampler_crossing.assign(crossing_size, 0);
    }
    const int32_t slots = term_slots_for(taps);
    const size_t cache_size = 2 * bins * static_cast<size_t>(slots);
    if (filter.sampler_term_slots != slots || filter.sampler_term_cache.size() != cache_size) {
        filter.sampler_term_slots = slots;
        filter.sampler_term_cache.assign(cache_size, std::numeric_limits<float>::quiet_NaN());
        filter.sampler_term_valid = false;
    }
    filter.sampler_prepared_cols = cols;
    filter.sampler_prepared_levels = levels;
    filter.sampler_prepared_taps = taps;
    filter.sampler_prepared_bins = filter.bins;
}

const int64_t* locate_taps(Filter& filter, int32_t row, int32_t col, int32_t rows, int32_t cols) {
    int64_t* pos = filter.sampler_pos.data();
    if (filter.sampler_pos_row == row && filter.sampler_pos_col == col && filter.sampler_pos_rows == rows &&
        filter.sampler_pos_cols == cols)
        return pos;
    const int32_t taps = filter.taps;
    const bool interior = row >= filter.sampler_reach_rows && row < rows - filter.sampler_reach_rows &&
                          col >= filter.sampler_reach_cols && col < cols - filter.sampler_reach_cols;
    if (interior) {
        const int64_t centre = static_cast<int64_t>(row) * cols + col;
        const int64_t* offset = filter.sampler_offset.data();
        for (int32_t k = 0; k < taps; ++k) pos[k] = centre + offset[k];
    } else {
        // The wrapped rows change only with the row; the columns wrap by
        // one period at most unless the window is wider than the image.
        int64_t* row_part = filter.sampler_row_part.data();
        if (filter.sampler_row_part_row != row || filter.sampler_row_part_rows != rows ||
            filter.sampler_row_part_cols != cols) {
            for (int32_t k = 0; k < taps; ++k) {
                const int64_t r = static_cast<int64_t>(row) + filter.row_off[k];
                const int32_t wrapped = (r >= 0 && r < rows) ? static_cast<int32_t>(r) : wrap_index(r, rows);
                row_part[k] = static_cast<int64_t>(wrapped) * cols;
            }
            filter.sampler_row_part_row = row;
            filter.sampler_row_part_rows = rows;
            filter.sampler_row_part_cols = cols;
        }
        const int32_t* col_off = filter.col_off.data();
        if (filter.sampler_reach_cols <= cols) {
            for (int32_t k = 0; k < taps; ++k) {
                int32_t c = col + col_off[k];
                c += c < 0 ? cols : 0;
                c -= c >= cols ? cols : 0;
                pos[k] = row_part[k] + c;
            }
        } else {
            for (int32_t k = 0; k < taps; ++k)
                pos[k] = row_part[k] + wrap_index(static_cast<int64_t>(col) + col_off[k], cols);
        }
    }
    filter.sampler_pos_row = row;
    filter.sampler_pos_col = col;
    filter.sampler_pos_rows = rows;
    filter.sampler_pos_cols = cols;
    return pos;
}

void reset_term_cache(Filter& filter, float power) {
    const uint32_t bits = float_bits(power);
    std::fill(filter.sampler_term_cache.begin(), filter.sampler_term_cache.end(),
              std::numeric_limits<float>::quiet_NaN());
    std::fill(filter.sampler_near_first.begin(), filter.sampler_near_first.end(), INT32_MIN);
    std::fill(filter.sampler_window_valid.begin(), filter.sampler_window_valid.end(), 0);
    filter.sampler_term_power = bits;
    filter.sampler_term_valid = true;
}

bool find_bin_edges(Filter& filter) {
    const float mark0 = filter.mark.empty() ? 0.0f : filter.mark[0];
    const float unit = filter.unit;
    const int32_t bins = filter.bins;
    filter.sampler_edge_bins = bins;
    filter.sampler_edge_mark0 = float_bits(mark0);
    filter.sampler_edge_unit = float_bits(unit);
    filter.sampler_plan_levels = -1;
    filter.sampler_edges_exact = bins >= 1 && !filter.mark.empty() && std::isfinite(mark0) && std::isfinite(unit) &&
                                 unit > 0.0f;
    if (!filter.sampler_edges_exact) return false;
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<float>& low = filter.sampler_bin_low;
    std::vector<float>& high = filter.sampler_bin_high;
    low.assign(static_cast<size_t>(bins), -infinity);
    high.assign(static_cast<size_t>(bins), infinity);
    for (int32_t b = 1; b < bins; ++b) {
        // The smallest key in [first, last] whose float is in bin b or above;
        // +inf is in the last bin, so one exists.
        uint32_t first = order_key(-infinity);
        uint32_t last = order_key(infinity);
        while (first < last) {
            const uint32_t middle = first + (last - first) / 2;
            if (bin_index(float_of_key(middle), mark0, unit, bins) >= b)
                last = middle;
            else
                first = middle + 1;
        }
        low[b] = float_of_key(first);
        high[b - 1] = std::nextafter(low[b], -infinity);
    }
    const int32_t pad = bins + 2;
    filter.sampler_edge_pad = pad;
    filter.sampler_edge.assign(static_cast<size_t>(bins + 2 * pad), std::numeric_limits<float>::quiet_NaN());
    std::copy(low.begin(), low.end(), filter.sampler_edge.begin() + pad);
    return true;
}

void copy_edges_to_arena(const Filter& filter, SamplerArena& arena) {
    std::copy(filter.sampler_bin_low.begin(), filter.sampler_bin_low.end(),
              arena.edge.begin() + filter.sampler_edge_base);
}

bool make_crossing_plan(Filter& filter, int32_t levels) {
    filter.sampler_plan_levels = levels;
    filter.sampler_plan_bins = filter.bins;
    filter.sampler_plan_unit = float_bits(filter.unit);
    const int32_t taps = filter.taps;
    const double* weight = filter.sampler_rev_coef.data();
    std::vector<int32_t>& order = filter.sampler_tap_order;
    order.resize(static_cast<size_t>(taps));
    for (int32_t k = 0; k < taps; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t x, int32_t y) { return std::fabs(weight[x]) > std::fabs(weight[y]); });
    // The edges a move of size m can cross: floor(m / unit) + 1, with a little
    // room for the rounding of the edges and responses; anything further is
    // caught by the overflow test of the count.
    const double unit = static_cast<double>(filter.unit);
    const int32_t bins = filter.bins;
    auto reach = [&](double move) -> int32_t {
        if (!(move > 0.0)) return 0;
        const double edges = std::floor(move / unit * (1.0 + 1e-5)) + 1.0;
        return edges < bins ? static_cast<int32_t>(edges) : bins;
    };
    filter.sampler_plan_usable = true;
    for (int32_t k = 0; k < taps; ++k) filter.sampler_plan_usable = filter.sampler_plan_usable && std::isfinite(weight[k]);
    // The reach of tap k at current level a: the largest fall and rise of
    // (g - a) * weight over the levels, in units (bins).
    const size_t lanes = filter.sampler_tap_weight.size();
    filter.sampler_reach_down.assign(static_cast<size_t>(levels) * lanes, 0.0f);
    filter.sampler_reach_up.assign(static_cast<size_t>(levels) * lanes, 0.0f);
    for (int32_t a = 0; a < levels; ++a)
        for (int32_t k = 0; k < taps; ++k) {
            const double w = weight[k];
            const double rise = (w > 0.0 ? levels - 1 - a : a) * std::fabs(w);
            const double fall = (w > 0.0 ? a : levels - 1 - a) * std::fabs(w);
            filter.sampler_reach_down[a * lanes + k] = static_cast<float>(fall / unit);
            filter.sampler_reach_up[a * lanes + k] = static_cast<float>(rise / unit);
        }
    filter.sampler_runs.clear();
    filter.sampler_run_start.assign(static_cast<size_t>(levels) + 1, 0);
    for (int32_t a = 0; a < levels; ++a) {
        filter.sampler_run_start[a] = static_cast<int32_t>(filter.sampler_runs.size() / 4);
        for (int32_t i = 0; i < taps; ++i) {
            const double w = weight[order[i]];
            const double above = w > 0.0 ? levels - 1 - a : a;   // steps that raise the response
            const double below = w > 0.0 ? a : levels - 1 - a;
            const int32_t up = reach(std::fabs(w) * above);
            const int32_t down = reach(std::fabs(w) * below);
            std::vector<int32_t>& runs = filter.sampler_runs;
            if (i > 0 && runs[runs.size() - 2] == up && runs[runs.size() - 1] == down) {
                runs[runs.size() - 3] = i + 1;
            } else {
                runs.insert(runs.end(), {i, i + 1, up, down});
            }
        }
    }
    filter.sampler_run_start[levels] = static_cast<int32_t>(filter.sampler_runs.size() / 4);
    return filter.sampler_plan_usable;
}
