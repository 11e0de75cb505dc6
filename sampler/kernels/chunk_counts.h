// The windowed form of the pixel update over chunks of eight grey levels,
// for 9 to 256 levels and whole counts, which shares the windows, the arena's
// lists and the counting loops of the windowed form (window_terms.h,
// tap_lists.h).
//
// It gives the bits of the crossing-count form. The levels are taken eight
// at a time (a chunk); within one the candidates of a tap are monotone in
// the level, so they lie between the bins of the chunk's first and last
// level:
// - A tap's chunk is bounded below by bin r and above by bin r + span, from
//   the float quotient as in sort_taps, the reach being the chunk's own
//   steps (8 chunk - a ... 8 chunk + 7 - a) times the weight in bins. Every
//   candidate of the chunk is at or above edge r, so the tap adds 1 to the
//   chunk's count of bin r (chunk_base) and, at the edges r + 1 ... r + span
//   only, [v >= low[e]]; its bin at level g is r plus the edges it passes. A
//   chunk far from the current level moves whole taps to another bin at the
//   cost of that one addition, and compares only what its own candidates
//   span.
// - The chunk of the current level a holds, at lane a, the bins of the
//   responses themselves (a step of 0 leaves each response as it is): its
//   energies run first and keep that lane, the local histogram, for the
//   other chunks.
// - With n = syn_hist[b] a whole number, the count of level g in bin b is
//   n - local[b] + (bin b's count at level g). The bin's window holds the
//   width counts around n (twice the width of eight levels'), each made when
//   a level first asks for it; a chunk's counts mostly lie within 8 of its
//   first level's, and then its terms are one lookup among the 16 from 8
//   below that count; else each lane's is gathered, and a count beyond the
//   window takes the term cache.
// - The fused candidate fma(g - a, w, response) is the double expression's
//   float where the exponent fields of response and w are at most 20 apart
//   (or the response is 0): with |g - a| <= 255 < 2^8 the product (g - a) w
//   has at most 32 significant bits, from the lowest bit of w (exponent
//   e_w - 23) up to e_w + 8; the exact sum of it and the response (e_c - 23
//   ... e_c) then spans max(e_c, e_w + 8) - min(e_c, e_w) + 25 bits with the
//   carry, at most 53 when e_w - e_c <= 20 and e_c - e_w <= 28, so the double
//   sum is exact and both forms round the exact sum to float once. Other
//   taps take the double expression (count_more).
// - Every level's deltas (its counts less the local ones) are kept for the
//   commit, which adds the drawn level's as the windowed commit does. They
//   are kept in the rows of the crossing-count form, which no chunked
//   update reads and which that form clears before it counts.
#pragma once

#include "sampler/kernels/chunk_energies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// How far apart the exponent fields of a response and a weight may be for
// the fused candidates of steps of up to 255 levels to be exact (see above).
constexpr int32_t chunk_exponents_apart = 20;

inline F8 magnitude_of(F8 v) { return reinterpret_cast<F8>(reinterpret_cast<I8>(v) & 0x7fffffff); }

// The responses at P_k into the arena, for the chunks that follow, with
// what their bounds share: the float quotient x = (response - mark[0]) *
// float(1 / unit), the margin's part 2^-19 (2 |response| / unit + |mark[0]| /
// unit + 1) (sort_taps), and where the fused candidates are exact.
void load_chunked_values(Filter& f, FilterScratch& s, SamplerArena& arena, TapCells tap_cells, int32_t a) {
    const float* cells = f.response.data.cells.data() + tap_cells.base;
    const int64_t* pos = tap_cells.index;
    const int32_t base = s.tap_base;
    float* value = arena.tap_value.data() + base;
    const int32_t taps = f.taps;
#pragma GCC unroll 4
    for (int32_t k = 0; k < taps; ++k) value[k] = cells[pos[k]];
    s.update_level = a;
    if (!quotient_bounds_bins(f)) return;
    const float reciprocal = static_cast<float>(1.0 / static_cast<double>(f.unit));
    const F8 mark = splat(f.mark[0]);
    const F8 per_response = splat(0x1p-19f * reciprocal * 2.0001f);
    const F8 fixed = splat(0x1p-19f * (std::fabs(f.mark[0]) * reciprocal * 1.0001f + 1.0f));
    const int32_t* weight_scale = s.plan.tap_weight_scale.data();
    for (int32_t k0 = 0; k0 < taps; k0 += 8) {
        const F8 c = load<F8>(value + k0);
        store(arena.tap_quotient.data() + base + k0, (c - mark) * reciprocal);
        store(arena.tap_margin.data() + base + k0, fused_multiply_add(magnitude_of(c), per_response, fixed));
        arena.tap_exact[static_cast<size_t>(base + k0) / 8] =
            static_cast<uint8_t>(fused_exact_bits(c, weight_scale + k0, chunk_exponents_apart));
    }
}

// The filter's taps for the levels of the range's chunk (those of the
// range bound the reach): each tap's lowest bin into chunk_base, and the
// taps that may pass an edge above it into the arena's lists, as sort_taps
// sorts them. The bounds are sort_taps' with the chunk's reach: with x the
// float quotient and fall, rise the least and greatest of the chunk's first
// and last step times the weight in bins (w * float(1 / unit), whose error
// the margin's 2^-19 (|fall| + |rise|) covers more than eight times over),
//   r = bin of x + fall - m,   r + span = bin of x + rise + m.
__attribute__((noinline)) void sort_chunk_taps(Filter& f, FilterScratch& s, SamplerArena& arena, LevelRange range,
                                               int32_t chunk, int32_t a) {
    const int32_t taps = f.taps;
    const int32_t bins = f.bins;
    const int32_t base = s.tap_base;
    const float* weight = arena.tap_weight_float.data() + base;
    int32_t* row_of = arena.tap_row.data() + base;
    int32_t* edge_of = arena.tap_edge.data() + base;
    int32_t* span_of = arena.tap_span.data() + base;
    int32_t* lowest = s.windows.chunk_base.data();
    if (!quotient_bounds_bins(f)) {
        // Every tap from bin 0.
        lowest[0] += taps;
        sort_to_every_edge(f, s, arena);
        return;
    }
    SpanLists lists(arena);
    const float reciprocal = static_cast<float>(1.0 / static_cast<double>(f.unit));
    const float* quotient = arena.tap_quotient.data() + base;
    const float* margin_of_response = arena.tap_margin.data() + base;
    const uint8_t* exact = arena.tap_exact.data() + base / 8;
    const int32_t first_level = range.chunk_first(chunk);
    const int32_t last_level = first_level + range.chunk_levels(chunk) - 1;
    const F8 first_step = splat(static_cast<float>(first_level - a));
    const F8 last_step = splat(static_cast<float>(last_level - a));
    const F8 per_reach = splat(0x1p-19f);
    const TapBounds bounds{row_of, edge_of, span_of, I8{} + (s.row_base + 8), I8{} + (s.edge_base + 1),
                           splat(static_cast<float>(bins - 1))};
    // Each eight taps' places made from the first's, as in sort_taps.
    const I8 first_tap = I8{0, 1, 2, 3, 4, 5, 6, 7} + base;
    int32_t lowest_of[8];
    for (int32_t k0 = 0; k0 < taps; k0 += 8) {
        const I8 tap = first_tap + k0;
        const F8 x = load<F8>(quotient + k0);
        const F8 in_bins = load<F8>(weight + k0) * reciprocal;
        const F8 move_first = first_step * in_bins;
        const F8 move_last = last_step * in_bins;
        // A move that is not a number makes the margin not a number, and the bounds every bin.
        const I8 rising = greater(move_last, move_first);
        const F8 fall = select(rising, move_first, move_last);
        const F8 rise = select(rising, move_last, move_first);
        const F8 margin =
            fused_multiply_add(magnitude_of(fall) + magnitude_of(rise), per_reach, load<F8>(margin_of_response + k0));
        const I8 is_tap = greater(I8{} + (base + taps), tap);
        I8 span;
        const I8 below = bounds.store(k0, x + fall - margin, x + rise + margin, is_tap, span);
        // Lanes past the taps count in the spare bin.
        store(lowest_of, select(is_tap, below, I8{} + bins));
#pragma GCC unroll 8
        for (int32_t j = 0; j < 8; ++j) ++lowest[lowest_of[j]];
    }
    // The lists in a second pass over the spans, as sort_taps makes them.
    for (int32_t k0 = 0; k0 < taps; k0 += 8) lists.add(load<I8>(span_of + k0), exact[k0 / 8], base + k0);
    lists.close(arena);
}


// The taps of every chunked filter of a share for one chunk of the range
// into the share's lists, then counted.
void count_share_chunk(FilterBank& bank, SamplerState& state, SamplerShare& share, LevelRange range, int32_t chunk,
                       int32_t a) {
    SamplerArena& arena = share.arena;
    for (int32_t& n : arena.list_count) n = 0;
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        if (is_chunked(s.form)) sort_chunk_taps(bank.filters[s.filter], s, arena, range, chunk, a);
    }
    count_bank_crossings<false>(arena, range.chunk_first(chunk) - a);
}

// The chunks in the order their energies are made: the current level's
// first (it gives the local histogram), then the others.
inline int32_t chunk_in_order(int32_t k, int32_t current_chunk) {
    return k == 0 ? current_chunk : (k <= current_chunk ? k - 1 : k);
}

// A filter's counts of one chunk, counted ahead, kept by bin from the rows
// and lowest bins (which are cleared).
void keep_chunk_counts(FilterScratch& s, SamplerArena& arena, LevelRange range, int32_t chunk, int32_t bins) {
    int32_t* kept = chunk_counts_ahead(s, chunk, bins);
    CountedChunk counted(s, arena, greater(I8{} + range.chunk_levels(chunk), lane_numbers));
    for (int32_t b = 0; b < bins; ++b) store(kept + 8 * static_cast<size_t>(b), counted.in_bin(b));
    counted.close(bins);
}

// The crossings of a share's next update at (row, col), whose level is a,
// for the levels of range, counted ahead (look_ahead_share) chunk by chunk in the order the
// evaluation takes them, each bin's counts kept as the chunk's energies read
// them (chunk_counts_ahead); the rows and lowest bins are left cleared. The
// responses, with what the chunks' bounds share, go to the arena (tap_value
// being the caller's swapped tap_value_ahead), so that the evaluation can
// count the chunks not counted here; the filters' own update level stays
// that of the update still to commit. poll after each filter's part; once it
// ends, the chunk under way is abandoned (its lowest bins cleared). Returns
// the chunks counted, or -1 where the responses were not all loaded.
int32_t count_chunks_ahead(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                           int32_t a, LevelRange range, LookAheadPoll poll) {
    SamplerArena& arena = share.arena;
    for (int32_t i = share.first; i < share.end; ++i) {
        if (poll.ends()) return -1;
        FilterScratch& s = state.filters[i];
        Filter& f = bank.filters[s.filter];
        const int32_t update_level = s.update_level;
        load_chunked_values(f, s, arena, locate_tap_cells(f, s, row, col), a);
        s.update_level = update_level;
        s.ahead_met = false;
        if (poll.call) poll.call(poll.context);
    }
    const int32_t chunks = range.chunks();
    for (int32_t k = 0; k < chunks; ++k) {
        const int32_t chunk = chunk_in_order(k, range.chunk_of(a));
        for (int32_t& n : arena.list_count) n = 0;
        for (int32_t i = share.first; i < share.end; ++i) {
            if (poll.ends()) {
                for (int32_t j = share.first; j < i; ++j) {
                    std::vector<int32_t>& lowest = state.filters[j].windows.chunk_base;
                    std::fill(lowest.begin(), lowest.end(), 0);
                }
                return k;
            }
            FilterScratch& s = state.filters[i];
            sort_chunk_taps(bank.filters[s.filter], s, arena, range, chunk, a);
            if (poll.call) poll.call(poll.context);
        }
        count_bank_crossings<false>(arena, range.chunk_first(chunk) - a);
        for (int32_t i = share.first; i < share.end; ++i)
            keep_chunk_counts(state.filters[i], arena, range, chunk, bank.filters[state.filters[i].filter].bins);
        if (poll.call) poll.call(poll.context);
    }
    return chunks;
}

// The counts ahead of one filter of the share made again, after a commit
// wrote a cell its taps read: its responses loaded anew and the first chunks
// of the evaluation's order counted, alone in the arena's lists (the other
// filters' rows stay cleared).
void recount_filter_ahead(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t row, int32_t col, int32_t a,
                          LevelRange range, int32_t chunks) {
    load_chunked_values(f, s, arena, locate_tap_cells(f, s, row, col), a);
    for (int32_t k = 0; k < chunks; ++k) {
        const int32_t chunk = chunk_in_order(k, range.chunk_of(a));
        for (int32_t& n : arena.list_count) n = 0;
        sort_chunk_taps(f, s, arena, range, chunk, a);
        count_bank_crossings<false>(arena, range.chunk_first(chunk) - a);
        keep_chunk_counts(s, arena, range, chunk, f.bins);
    }
    s.ahead_met = false;
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
