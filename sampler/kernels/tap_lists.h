// The windowed forms' taps: bounded by the edges their candidates may
// cross, sorted into the arena's lists by how many, and counted list by
// list for the whole share (see window_terms.h).
#pragma once

#include "sampler/kernels/window_terms.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// lane_order.order[m]: the lanes set in m, lowest first; .total[m]: how many.
struct LaneOrder {
    uint8_t order[256][8];
    uint8_t total[256];
};

constexpr LaneOrder make_lane_order() {
    LaneOrder table{};
    for (int32_t m = 0; m < 256; ++m) {
        int32_t n = 0;
        for (int32_t j = 0; j < 8; ++j)
            if (m & (1 << j)) table.order[m][n++] = static_cast<uint8_t>(j);
        table.total[m] = static_cast<uint8_t>(n);
    }
    return table;
}

constexpr LaneOrder lane_order = make_lane_order();

// Append the taps first + j of the lanes j of bits to list[n ...]; eight
// entries are written, the list has room for them.
inline int32_t append_lanes(int32_t* list, int32_t n, unsigned bits, int32_t first) {
    store(list + n, widen_bytes(lane_order.order[bits]) + first);
    return n + lane_order.total[bits];
}

// The arena's lists of the taps by edges to count, as a sort fills them.
struct SpanLists {
    int32_t* list[4];  // 1, 2, 4 (3 are counted as 4: the fourth contributes 0), more
    int32_t count[4];

    explicit SpanLists(SamplerArena& arena) {
        for (int32_t j = 0; j < 4; ++j) {
            list[j] = arena.lists.data() + static_cast<size_t>(j) * static_cast<size_t>(arena.list_size);
            count[j] = arena.list_count[j];
        }
    }
    void close(SamplerArena& arena) const {
        for (int32_t j = 0; j < 4; ++j) arena.list_count[j] = count[j];
    }
    // The eight taps (arena places first_tap ... first_tap + 7) by their
    // spans; those whose fused candidates are not exact (not in exact_bits)
    // count in double, with the more.
    void add(I8 span, unsigned exact_bits, int32_t first_tap) {
        const unsigned is_one = lane_bits(equal(span, I8{} + 1)) & exact_bits;
        const unsigned is_two = lane_bits(equal(span, I8{} + 2)) & exact_bits;
        const unsigned is_four = lane_bits(equal(span, I8{} + 3) | equal(span, I8{} + 4)) & exact_bits;
        const unsigned is_more = lane_bits(greater(span, I8{} + 4)) | (lane_bits(greater(span, I8{})) & ~exact_bits);
        count[0] = append_lanes(list[0], count[0], is_one, first_tap);
        count[1] = append_lanes(list[1], count[1], is_two, first_tap);
        count[2] = append_lanes(list[2], count[2], is_four, first_tap);
        if (is_more != 0) count[3] = append_lanes(list[3], count[3], is_more, first_tap);
    }
};

// Without bounds from the quotient: every tap of the filter counts every
// edge, in double.
template <typename Scratch>
void sort_to_every_edge(const Filter& f, const Scratch& s, SamplerArena& arena) {
    SpanLists lists(arena);
    if (f.bins > 1)
        for (int32_t k = 0; k < f.taps; ++k) {
            arena.tap_row[s.tap_base + k] = s.row_base + 8;
            arena.tap_edge[s.tap_base + k] = s.edge_base + 1;
            arena.tap_span[s.tap_base + k] = f.bins - 1;
            lists.list[3][lists.count[3]++] = s.tap_base + k;
        }
    lists.close(arena);
}

// Where eight taps count from and how far: their bounds low ... high in
// bins clamped to 0 ... top (not a number falls to 0 below and to the top
// above), stored as the first row and edge each counts (below + 1, its row
// 8 (below + 1) into the filter's rows) and the edges it spans (0 past the
// taps).
struct TapBounds {
    int32_t* row_of;
    int32_t* edge_of;
    int32_t* span_of;
    I8 first_row;
    I8 first_edge;
    F8 top;

    // Returns the lowest bins; span the edges spanned.
    I8 store(int32_t k0, F8 low, F8 high, I8 is_tap, I8& span) const {
        const F8 zero = F8{};
        low = select(greater(low, zero), low, zero);
        low = select(greater(top, low), low, top);
        high = select(greater(top, high), high, top);
        high = select(greater(high, zero), high, zero);
        const I8 below = __builtin_convertvector(low + 0.5f, I8);
        span = (__builtin_convertvector(high + 0.5f, I8) - below) & is_tap;
        DORVANE_KERNEL_TARGET::store(row_of + k0, (below << 3) + first_row);
        DORVANE_KERNEL_TARGET::store(edge_of + k0, below + first_edge);
        DORVANE_KERNEL_TARGET::store(span_of + k0, span);
        return below;
    }
};

// Where the fused candidates are exact (see the top of the file): the
// exponent fields of the response c and the weight limit apart or less, as
// an unsigned range. (A response that is not finite gives the same
// candidates either way.)
inline unsigned fused_exact_bits(F8 c, const int32_t* weight_scale, int32_t limit) {
    const I8 exponent = reinterpret_cast<I8>((reinterpret_cast<U8>(c) >> 23) & 0xffu);
    const I8 apart = select(greater(exponent, I8{} + 1), exponent, I8{} + 1) - load<I8>(weight_scale) + limit;
    return lane_bits(greater_equal(U8{} + static_cast<uint32_t>(2 * limit), reinterpret_cast<U8>(apart)) |
                     equal(c, F8{}));
}

// The responses at P_k and, for every tap that may cross an edge at some
// level, the edges to count: with below and above bounds of the bins of all
// its candidates, edges below + 1 ... above. The bounds come from the float
// quotient x = (response - mark[0]) * (1 / unit) and the tap's reach:
//   below = bin of x - down - m,   above = bin of x + up + m,
//   m = 2^-19 (|x| + down + up + |response| / unit + 1),
// m being at least four times the largest error of the quotient, of the
// reach and of the rounding of the candidates to float, so the bounds are
// certain (not a number and overflow give 0 below and the top above).
// Taps go to the arena's lists of 1, 2 and 4 edges (3 are counted as 4: the
// fourth contributes 0) or of more, as their places in the arena.
template <typename Scratch>
__attribute__((noinline)) void sort_taps(const Filter& f, const Scratch& s, SamplerArena& arena, TapCells tap_cells, int32_t a) {
    const float* cells = f.response.data.cells.data() + tap_cells.base;
    const int64_t* pos = tap_cells.index;
    const int32_t taps = f.taps;
    const int32_t bins = f.bins;
    const int32_t base = s.tap_base;
    float* value = arena.tap_value.data() + base;
#pragma GCC unroll 4
    for (int32_t k = 0; k < taps; ++k) value[k] = cells[pos[k]];
    const size_t lanes = s.plan.tap_weight.size();
    int32_t* row_of = arena.tap_row.data() + base;
    int32_t* edge_of = arena.tap_edge.data() + base;
    int32_t* span_of = arena.tap_span.data() + base;
    if (!quotient_bounds_bins(f)) {
        sort_to_every_edge(f, s, arena);
        return;
    }
    SpanLists lists(arena);
    const float reciprocal = static_cast<float>(1.0 / static_cast<double>(f.unit));
    const float* reach_down = s.plan.reach_down.data() + static_cast<size_t>(a) * lanes;
    const float* reach_up = s.plan.reach_up.data() + static_cast<size_t>(a) * lanes;
    const int32_t* weight_scale = s.plan.tap_weight_scale.data();
    const F8 mark = splat(f.mark[0]);
    const TapBounds bounds{row_of, edge_of, span_of, I8{} + (s.row_base + 8), I8{} + (s.edge_base + 1),
                           splat(static_cast<float>(bins - 1))};
    // The margin 2^-19 (|x| + down + up + |c| / unit + 1) with |x| at most
    // (|c| + |mark[0]|) / unit (and a little room for the roundings):
    //   2^-19 (2 |c| / unit + down + up + |mark[0]| / unit + 1).
    const F8 per_response = splat(0x1p-19f * reciprocal * 2.0001f);
    const F8 per_reach = splat(0x1p-19f);
    const F8 fixed = splat(0x1p-19f * (std::fabs(f.mark[0]) * reciprocal * 1.0001f + 1.0f));
    // The arena places of each eight taps made afresh from the first's: g++
    // 12 under -fsanitize=signed-integer-overflow miscompiled the portable
    // target's vector of places carried from one eight to the next.
    const I8 first_tap = I8{0, 1, 2, 3, 4, 5, 6, 7} + base;
    for (int32_t k0 = 0; k0 < taps; k0 += 8) {
        const I8 tap = first_tap + k0;
        const F8 c = load<F8>(value + k0);
        const F8 x = (c - mark) * reciprocal;
        const F8 down = load<F8>(reach_down + k0);
        const F8 up = load<F8>(reach_up + k0);
        const F8 magnitude = reinterpret_cast<F8>(reinterpret_cast<I8>(c) & 0x7fffffff);
        const F8 margin = fused_multiply_add(magnitude, per_response, fused_multiply_add(down + up, per_reach, fixed));
        I8 span;
        bounds.store(k0, x - down - margin, x + up + margin, greater(I8{} + (base + taps), tap), span);
    }
    // The lists in a second pass over the spans: in one loop with the
    // bounds, their pointers and counts did not fit the registers.
    for (int32_t k0 = 0; k0 < taps; k0 += 8)
        lists.add(load<I8>(span_of + k0), fused_exact_bits(load<F8>(value + k0), weight_scale + k0, 24), base + k0);
    lists.close(arena);
}

// row += [v >= e] - [c >= e] (masks of -1) from the current response c;
// row += [v >= e] from the chunk's lowest bin (sampler/kernels/chunk_counts.h).
// The difference is made before the row is read: taps of one filter often
// count into the same row, one after the other, and each waits on the last
// one's store, so only one addition may stand between the load and the
// store.
template <bool FromCurrent>
inline void count_edge(int32_t* row, F8 v, F8 c, const float* e) {
    const float edge = *e;
    const I8 change = FromCurrent ? greater_equal(c, splat(edge)) - greater_equal(v, splat(edge))
                                  : I8{} - greater_equal(v, splat(edge));
    store(row, load<I8>(row) + change);
}

// The taps of one list: Span edges from their first.
template <int32_t Span, bool FromCurrent>
void count_span(const SamplerArena& arena, const int32_t* list, int32_t n, int32_t* rows, const float* edge,
                F8 steps) {
    const float* value = arena.tap_value.data();
    const float* weight = arena.tap_weight_float.data();
    const int32_t* row_of = arena.tap_row.data();
    const int32_t* edge_of = arena.tap_edge.data();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = list[i];
        const F8 c = splat(value[t]);
        const F8 v = exact_multiply_add(steps, weight[t], value[t]);
        int32_t* column = rows + row_of[t];
        const float* near = edge + edge_of[t];
#pragma GCC unroll 8
        for (int32_t j = 0; j < Span; ++j) count_edge<FromCurrent>(column + 8 * j, v, c, near + j);
    }
}

// The last list: taps with more edges (or candidates in double), eight
// edges at a time: a loop that followed each tap's span would end in a
// mispredicted branch at almost every tap. An edge beyond a tap's reach
// adds 0, the edges past a filter's last too (they are not numbers), and
// each filter has the rows and edges up to bins + 7 that the last eight may
// reach.
template <bool FromCurrent>
void count_more(const SamplerArena& arena, int32_t* rows, const float* edge, D4 steps_low, D4 steps_high) {
    const float* value = arena.tap_value.data();
    const double* weight = arena.tap_weight.data();
    const int32_t* row_of = arena.tap_row.data();
    const int32_t* edge_of = arena.tap_edge.data();
    const int32_t* span_of = arena.tap_span.data();
    const int32_t* list = arena.lists.data() + 3 * static_cast<size_t>(arena.list_size);
    for (int32_t i = 0; i < arena.list_count[3]; ++i) {
        const int32_t t = list[i];
        const F8 v = candidates_of(splat(static_cast<double>(value[t])), splat(weight[t]), steps_low, steps_high);
        const F8 c = splat(value[t]);
        int32_t* column = rows + row_of[t];
        const float* near = edge + edge_of[t];
        const int32_t span = span_of[t];
        for (int32_t e = 0; e < span; e += 8) {
#pragma GCC unroll 8
            for (int32_t j = 0; j < 8; ++j) count_edge<FromCurrent>(column + 8 * (e + j), v, c, near + e + j);
        }
    }
}

// crossing[e][g] for every level of every filter the arena's lists hold,
// as count_crossings_in gives it (in its first bank alone), in the
// filters' rows of the arena; the eight levels are those of the steps
// first_step ... first_step + 7 (g - a). FromCurrent false: the crossings
// from each tap's first edge on, without the current response's.
template <bool FromCurrent = true>
void count_bank_crossings(SamplerArena& arena, int32_t first_step) {
    int32_t* rows = arena.crossing.data();
    const float* edge = arena.edge.data();
    const double first = static_cast<double>(static_cast<float>(first_step));
    const D4 steps_low = D4{0, 1, 2, 3} + first;
    const D4 steps_high = D4{4, 5, 6, 7} + first;
    const F8 steps = F8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<float>(first_step);
    const int32_t* lists = arena.lists.data();
    const size_t list_size = static_cast<size_t>(arena.list_size);
    count_span<1, FromCurrent>(arena, lists, arena.list_count[0], rows, edge, steps);
    count_span<2, FromCurrent>(arena, lists + list_size, arena.list_count[1], rows, edge, steps);
    count_span<4, FromCurrent>(arena, lists + 2 * list_size, arena.list_count[2], rows, edge, steps);
    if (arena.list_count[3] != 0) count_more<FromCurrent>(arena, rows, edge, steps_low, steps_high);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
