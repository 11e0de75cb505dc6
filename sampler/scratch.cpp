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

void lay_out_tap_meetings(const Filter& filter, FilterScratch& scratch) {
    scratch.plan.tap_meetings.clear();
    const int64_t rows = 4 * static_cast<int64_t>(scratch.plan.reach_rows) + 1;
    const int64_t cols = 4 * static_cast<int64_t>(scratch.plan.reach_cols) + 1;
    if (filter.taps > max_meeting_taps || rows * cols > max_meeting_bits) return;
    scratch.plan.tap_meetings.assign(static_cast<size_t>((rows * cols + 63) / 64), 0);
    for (int32_t j = 0; j < filter.taps; ++j)
        for (int32_t k = 0; k < filter.taps; ++k) {
            const int64_t bit = (filter.row_off[j] - filter.row_off[k] + 2 * scratch.plan.reach_rows) * cols +
                                filter.col_off[j] - filter.col_off[k] + 2 * scratch.plan.reach_cols;
            scratch.plan.tap_meetings[static_cast<size_t>(bit / 64)] |= uint64_t{1} << (bit % 64);
        }
}

}  // namespace

void lay_out_arena_storage(SamplerArena& arena, size_t taps, size_t rows, size_t edges) {
    arena.tap_value.assign(taps, 0.0f);
    arena.tap_value_ahead.assign(taps, 0.0f);
    arena.tap_weight_float.assign(taps, 0.0f);
    arena.tap_weight.assign(taps, 0.0);
    arena.tap_row.assign(taps, 0);
    arena.tap_edge.assign(taps, 0);
    arena.tap_span.assign(taps, 0);
    arena.tap_quotient.assign(taps, 0.0f);
    arena.tap_margin.assign(taps, 0.0f);
    arena.tap_exact.assign(taps / 8, 0);
    arena.list_size = static_cast<int32_t>(taps) + 8;
    arena.lists.assign(4 * static_cast<size_t>(arena.list_size), 0);
    arena.crossing.assign(8 * rows, 0);
    arena.edge.assign(edges, std::numeric_limits<float>::quiet_NaN());
}

void lay_out_sampler_arena(const FilterBank& bank, SamplerState& state, SamplerShare& share) {
    SamplerArena& arena = share.arena;
    FilterScratch* const first = state.filters.data() + share.first;
    FilterScratch* const end = state.filters.data() + share.end;
    size_t taps = 0;
    size_t rows = 0;
    size_t edges = 0;
    for (FilterScratch* scratch_of = first; scratch_of != end; ++scratch_of) {
        FilterScratch& scratch = *scratch_of;
        const Filter& filter = bank.filters[scratch.filter];
        scratch.tap_base = static_cast<int32_t>(taps);
        scratch.row_base = static_cast<int32_t>(8 * rows);
        scratch.edge_base = static_cast<int32_t>(edges);
        scratch.in_arena = true;
        // The arena holds nothing of the filter yet: its windows are checked again.
        scratch.in_step = false;
        taps += padded(filter.taps);
        rows += static_cast<size_t>(std::max(filter.bins, 0)) + 8;
        edges += static_cast<size_t>(std::max(filter.bins, 0)) + 8;
    }
    lay_out_arena_storage(arena, taps, rows, edges);
    for (const FilterScratch* scratch_of = first; scratch_of != end; ++scratch_of) {
        const FilterScratch& scratch = *scratch_of;
        const Filter& filter = bank.filters[scratch.filter];
        for (int32_t k = 0; k < filter.taps; ++k) {
            const float w = filter.coef[filter.taps - 1 - k];
            arena.tap_weight_float[scratch.tap_base + k] = w;
            arena.tap_weight[scratch.tap_base + k] = static_cast<double>(w);
        }
    }
}

void match_sampler_filters(const FilterBank& bank, SamplerState& state) {
    std::vector<FilterScratch> kept;
    size_t old = 0;
    for (size_t k = 0; k < bank.filters.size(); ++k) {
        if (!bank.filters[k].used) continue;
        while (old < state.filters.size() && state.filters[old].filter < static_cast<int32_t>(k)) ++old;
        if (old < state.filters.size() && state.filters[old].filter == static_cast<int32_t>(k)) {
            kept.push_back(std::move(state.filters[old++]));
        } else {
            kept.emplace_back();
            kept.back().filter = static_cast<int32_t>(k);
        }
        kept.back().in_arena = false;
    }
    state.filters = std::move(kept);
    state.shares.assign(1, SamplerShare{});
    state.shares[0].end = static_cast<int32_t>(state.filters.size());
}

SamplerState make_sampler_state(const FilterBank& bank, int32_t rows, int32_t cols, int32_t levels) {
    SamplerState state;
    match_sampler_filters(bank, state);
    for (FilterScratch& scratch : state.filters) {
        const Filter& filter = bank.filters[scratch.filter];
        lay_out_sampler_scratch(filter, scratch, scratch_key(filter, rows, cols, levels, 0));
    }
    state.path = choose_run_path(run_facts_of(bank, state, 1));
    return state;
}

void release_sampler_state(SamplerState& state) { state = SamplerState{}; }

namespace {

// The smallest float v with bin(v) >= b, by bisection over the float order
// on the bin rule itself (+inf is in the last bin, so one exists).
float lowest_of_bin(int32_t b, float mark0, float unit, int32_t bins) {
    const float infinity = std::numeric_limits<float>::infinity();
    uint32_t first = order_key(-infinity);
    uint32_t last = order_key(infinity);
    while (first < last) {
        const uint32_t middle = first + (last - first) / 2;
        if (bin_index(float_of_key(middle), mark0, unit, bins) >= b)
            last = middle;
        else
            first = middle + 1;
    }
    return float_of_key(first);
}

void find_bin_edges(const Filter& filter, FilterScratch& scratch) {
    const float mark0 = filter.mark.empty() ? 0.0f : filter.mark[0];
    const float unit = filter.unit;
    const int32_t bins = filter.bins;
    scratch.plan.edges_exact = bins >= 1 && !filter.mark.empty() && std::isfinite(mark0) && std::isfinite(unit) &&
                          unit > 0.0f;
    if (!scratch.plan.edges_exact) return;
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<float>& low = scratch.plan.bin_low;
    std::vector<float>& high = scratch.plan.bin_high;
    low.assign(static_cast<size_t>(bins), -infinity);
    high.assign(static_cast<size_t>(bins), infinity);
    for (int32_t b = 1; b < bins; ++b) {
        low[b] = lowest_of_bin(b, mark0, unit, bins);
        high[b - 1] = std::nextafter(low[b], -infinity);
    }
    const int32_t pad = bins + 2;
    scratch.plan.edge_pad = pad;
    scratch.plan.edge.assign(static_cast<size_t>(bins + 2 * pad), std::numeric_limits<float>::quiet_NaN());
    std::copy(low.begin(), low.end(), scratch.plan.edge.begin() + pad);
}

void make_crossing_plan(const Filter& filter, FilterScratch& scratch, int32_t levels);

}  // namespace

void lay_out_sampler_scratch(const Filter& filter, FilterScratch& scratch, const ScratchKey& key) {
    const int32_t taps = filter.taps;
    const size_t tap_count = static_cast<size_t>(std::max(taps, 0));
    const int32_t cols = key.cols;
    const int32_t levels = key.levels;
    scratch.key = key;
    scratch.in_arena = false;
    scratch.in_step = false;
    scratch.plan.rev_coef.resize(tap_count);
    for (int32_t k = 0; k < taps; ++k) scratch.plan.rev_coef[k] = static_cast<double>(filter.coef[taps - 1 - k]);
    scratch.counts.current.assign(tap_count, 0.0);
    scratch.counts.current_value.assign(tap_count, 0.0f);
    scratch.counts.tap_bin.assign(tap_count, 0);
    scratch.located.pos.assign(tap_count, 0);
    scratch.located.pos_row = -1;
    scratch.located.row_part.assign(tap_count, 0);
    scratch.located.row_part_row = -1;
    scratch.plan.reach_rows = 0;
    scratch.plan.reach_cols = 0;
    for (int32_t k = 0; k < taps; ++k) {
        scratch.plan.reach_rows = std::max(scratch.plan.reach_rows, std::abs(filter.row_off[k]));
        scratch.plan.reach_cols = std::max(scratch.plan.reach_cols, std::abs(filter.col_off[k]));
    }
    scratch.plan.interior_rows = static_cast<uint32_t>(std::max<int64_t>(int64_t{key.rows} - 2 * int64_t{scratch.plan.reach_rows}, 0));
    scratch.plan.interior_cols = static_cast<uint32_t>(std::max<int64_t>(int64_t{cols} - 2 * int64_t{scratch.plan.reach_cols}, 0));
    lay_out_tap_meetings(filter, scratch);
    const auto taps_end = static_cast<ptrdiff_t>(tap_count);
    std::vector<int32_t>& kernel_rows = scratch.plan.kernel_rows;
    kernel_rows.assign(filter.row_off.begin(), filter.row_off.begin() + taps_end);
    std::sort(kernel_rows.begin(), kernel_rows.end());
    kernel_rows.erase(std::unique(kernel_rows.begin(), kernel_rows.end()), kernel_rows.end());
    const auto col_range = std::minmax_element(filter.col_off.begin(), filter.col_off.begin() + taps_end);
    scratch.plan.kernel_col_low = taps > 0 ? *col_range.first : 0;
    scratch.plan.kernel_col_high = taps > 0 ? *col_range.second : 0;
    scratch.plan.offset.resize(tap_count);
    for (int32_t k = 0; k < taps; ++k)
        scratch.plan.offset[k] = static_cast<int64_t>(filter.row_off[k]) * cols + filter.col_off[k];
    const size_t lanes = padded(taps);
    scratch.plan.tap_weight.assign(lanes, 0.0);
    std::copy(scratch.plan.rev_coef.begin(), scratch.plan.rev_coef.end(), scratch.plan.tap_weight.begin());
    scratch.plan.tap_weight_scale.assign(lanes, 1);
    for (int32_t k = 0; k < taps; ++k) {
        const float w = filter.coef[taps - 1 - k];
        const int32_t exponent_field = static_cast<int32_t>((float_bits(w) >> 23) & 0xff);
        scratch.plan.tap_weight_scale[k] = std::max(exponent_field, 1);
    }
    const size_t bins = static_cast<size_t>(std::max(filter.bins, 0));
    scratch.counts.lane_counts.assign(4 * 4 * ((bins + 3) / 4), 0);
    scratch.counts.local.assign(bins, 0);
    scratch.counts.near_term.assign(32 * bins, 0.0f);
    scratch.counts.near_first.assign(bins, INT32_MIN);
    scratch.counts.near_target.assign(bins, 0.0f);
    // Above eight levels a bin's counts move further (a chunk far from the
    // current level moves whole taps) and a chunk's counts lie within 16 of
    // each other: nearly the same floats hold a window twice as wide, with
    // its first 16 slots again.
    const int32_t width = taps >= 25 ? 64 : 32;
    scratch.plan.window_width = levels > 8 ? 2 * width : width;
    scratch.plan.window_repeat = levels > 8 ? 16 : width;
    scratch.windows.window.assign(static_cast<size_t>(scratch.plan.window_width + scratch.plan.window_repeat) * bins, 0.0f);
    scratch.windows.chunk_base.assign(bins + 1, 0);
    scratch.windows.window_delta.assign(8 * bins, 0);
    scratch.windows.window_count.assign(bins, 0);
    scratch.windows.window_first.assign(bins, 0);
    scratch.windows.window_valid.assign(bins, 0);
    scratch.windows.window_target.assign(bins, 0);
    const int32_t stride = static_cast<int32_t>(padded(std::max(levels, 1)));
    const size_t pad = bins + 2;
    scratch.plan.level_stride = stride;
    scratch.counts.crossing.assign(2 * (bins + 1 + 2 * pad) * static_cast<size_t>(stride), 0);
    scratch.plan.term_slots = term_slots_for(taps);
    scratch.term_cache.assign(2 * bins * static_cast<size_t>(scratch.plan.term_slots),
                              std::numeric_limits<float>::quiet_NaN());
    find_bin_edges(filter, scratch);
    make_crossing_plan(filter, scratch, levels);
    reset_term_cache(scratch, key.power);
}

const int64_t* locate_taps(const Filter& filter, FilterScratch& scratch, int32_t row, int32_t col) {
    int64_t* pos = scratch.located.pos.data();
    if (scratch.located.pos_row == row && scratch.located.pos_col == col) return pos;
    const int32_t rows = scratch.key.rows;
    const int32_t cols = scratch.key.cols;
    const int32_t taps = filter.taps;
    if (in_interior(scratch, row, col)) {
        const int64_t centre = static_cast<int64_t>(row) * cols + col;
        const int64_t* offset = scratch.plan.offset.data();
        for (int32_t k = 0; k < taps; ++k) pos[k] = centre + offset[k];
    } else {
        // The wrapped rows change only with the row; the columns wrap by
        // one period at most unless the window is wider than the image.
        int64_t* row_part = scratch.located.row_part.data();
        if (scratch.located.row_part_row != row) {
            for (int32_t k = 0; k < taps; ++k) {
                const int64_t r = static_cast<int64_t>(row) + filter.row_off[k];
                const int32_t wrapped = (r >= 0 && r < rows) ? static_cast<int32_t>(r) : wrap_index(r, rows);
                row_part[k] = static_cast<int64_t>(wrapped) * cols;
            }
            scratch.located.row_part_row = row;
        }
        const int32_t* col_off = filter.col_off.data();
        if (scratch.plan.reach_cols <= cols) {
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
    scratch.located.pos_row = row;
    scratch.located.pos_col = col;
    return pos;
}

void reset_term_cache(FilterScratch& scratch, uint32_t power) {
    std::fill(scratch.term_cache.begin(), scratch.term_cache.end(), std::numeric_limits<float>::quiet_NaN());
    std::fill(scratch.counts.near_first.begin(), scratch.counts.near_first.end(), INT32_MIN);
    std::fill(scratch.windows.window_valid.begin(), scratch.windows.window_valid.end(), 0);
    scratch.key.power = power;
}

void copy_edges_to_arena(const FilterScratch& scratch, SamplerArena& arena) {
    std::copy(scratch.plan.bin_low.begin(), scratch.plan.bin_low.end(), arena.edge.begin() + scratch.edge_base);
}

namespace {

void make_crossing_plan(const Filter& filter, FilterScratch& scratch, int32_t levels) {
    const int32_t taps = filter.taps;
    const double* weight = scratch.plan.rev_coef.data();
    std::vector<int32_t>& order = scratch.plan.tap_order;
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
        if (!(edges < bins)) return bins;
        // A unit that is not positive (a bin placement the fast path does
        // not take) gives no edges, never a conversion of -inf.
        return edges > 0.0 ? static_cast<int32_t>(edges) : 0;
    };
    scratch.plan.plan_usable = true;
    for (int32_t k = 0; k < taps; ++k) scratch.plan.plan_usable = scratch.plan.plan_usable && std::isfinite(weight[k]);
    // The reach of tap k at current level a: the largest fall and rise of
    // (g - a) * weight over the levels, in units (bins).
    const size_t lanes = scratch.plan.tap_weight.size();
    scratch.plan.reach_down.assign(static_cast<size_t>(levels) * lanes, 0.0f);
    scratch.plan.reach_up.assign(static_cast<size_t>(levels) * lanes, 0.0f);
    for (int32_t a = 0; a < levels; ++a)
        for (int32_t k = 0; k < taps; ++k) {
            const double w = weight[k];
            const double rise = (w > 0.0 ? levels - 1 - a : a) * std::fabs(w);
            const double fall = (w > 0.0 ? a : levels - 1 - a) * std::fabs(w);
            scratch.plan.reach_down[a * lanes + k] = static_cast<float>(fall / unit);
            scratch.plan.reach_up[a * lanes + k] = static_cast<float>(rise / unit);
        }
    scratch.plan.runs.clear();
    scratch.plan.run_start.assign(static_cast<size_t>(levels) + 1, 0);
    for (int32_t a = 0; a < levels; ++a) {
        scratch.plan.run_start[a] = static_cast<int32_t>(scratch.plan.runs.size() / 4);
        for (int32_t i = 0; i < taps; ++i) {
            const double w = weight[order[i]];
            const double above = w > 0.0 ? levels - 1 - a : a;   // steps that raise the response
            const double below = w > 0.0 ? a : levels - 1 - a;
            const int32_t up = reach(std::fabs(w) * above);
            const int32_t down = reach(std::fabs(w) * below);
            std::vector<int32_t>& runs = scratch.plan.runs;
            if (i > 0 && runs[runs.size() - 2] == up && runs[runs.size() - 1] == down) {
                runs[runs.size() - 3] = i + 1;
            } else {
                runs.insert(runs.end(), {i, i + 1, up, down});
            }
        }
    }
    scratch.plan.run_start[levels] = static_cast<int32_t>(scratch.plan.runs.size() / 4);
}

}  // namespace
