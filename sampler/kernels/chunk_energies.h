// The energies of the windowed form over chunks of eight grey levels
// (chunk_counts.h tells the form): each bin's terms picked from its wide
// window, the counts of every level of a chunk at once.
#pragma once

#include "sampler/kernels/window_energies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// The lanes of missing (counts at beyond the bin's window, or whose term
// the window has not made yet) from the term cache; those within the
// window are kept there.
__attribute__((noinline)) F8 make_window_terms(Filter& f, FilterScratch& s, int32_t b, I8 at, unsigned missing, F8 term,
                                               const TermCache& first) {
    int32_t counts[8];
    float terms[8];
    store(counts, at);
    store(terms, term);
    const TermCache cache = bin_terms(first, s, b);
    const int32_t width = s.plan.window_width;
    float* window = s.windows.window.data() + static_cast<size_t>(width + s.plan.window_repeat) * b;
    const int32_t held = s.windows.window_first[b];
    do {
        const int32_t j = __builtin_ctz(missing);
        missing &= missing - 1;
        const int32_t n = counts[j];
        terms[j] = cache.at(static_cast<double>(n), f.target_hist[b]);
        if (n - held >= 0 && n - held < width) hold_term(window, n, width, s.plan.window_repeat, terms[j]);
    } while (missing != 0);
    return load<F8>(terms);
}

// Where the deltas of a chunked update are kept: chunk x bins rows of eight
// levels, in the crossing count's rows (2 banks of 3 bins + 5 rows of at
// least as many levels).
inline int32_t* chunk_deltas(FilterScratch& s, int32_t chunk, int32_t bins) {
    return s.counts.crossing.data() + 8 * static_cast<size_t>(chunk) * static_cast<size_t>(bins);
}

// The taps in each bin at the chunk's levels (those that exist, present
// of them, in the first lanes), bin by bin, from the rows
// count_bank_crossings counted and the chunk's lowest bins; each row and
// lowest bin is cleared as it is read, for the next chunk.
struct CountedChunk {
    int32_t* row;
    int32_t* lowest;
    I8 live;
    I8 above;

    CountedChunk(FilterScratch& s, SamplerArena& arena, I8 live_lanes)
        : row(arena.crossing.data() + s.row_base), lowest(s.windows.chunk_base.data()), live(live_lanes) {
        above = load<I8>(row) & live;
        store(row, I8{});
    }
    I8 in_bin(int32_t b) {
        row += 8;
        const I8 next = load<I8>(row) & live;
        store(row, I8{});
        const I8 counts = above - next + lowest[b];
        lowest[b] = 0;
        above = next;
        return counts;
    }
    void close(int32_t bins) { lowest[bins] = 0; }
};

// The same counts of a chunk counted ahead (count_chunks_ahead), kept per
// chunk and bin in the second bank of the crossing count's rows: no chunked
// update uses that bank otherwise, and the first holds the deltas that the
// commit of the present update has still to read.
inline int32_t* chunk_counts_ahead(FilterScratch& s, int32_t chunk, int32_t bins) {
    return s.counts.crossing.data() + s.counts.crossing.size() / 2 + 8 * static_cast<size_t>(chunk) * static_cast<size_t>(bins);
}

struct ChunkCountedAhead {
    const int32_t* kept;

    I8 in_bin(int32_t b) const { return load<I8>(kept + 8 * static_cast<size_t>(b)); }
    void close(int32_t) const {}
};

// sum[g] += the filter's terms of one chunk in bin order, the levels that
// exist (present of them) in the first lanes, after count_bank_crossings
// counted the chunk (Ahead: after count_chunks_ahead). Current: the chunk
// holds the current level, at lane current_lane, whose counts are the local
// histogram: kept for the chunks that follow. The chunk's crossing rows and
// counts are cleared for the next, its deltas kept for the commit. With
// Store the terms go to terms (8 per bin).
template <bool Store, bool Current, bool Ahead>
void chunk_energies(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t chunk, int32_t present,
                    int32_t current_lane, const TermCache& first, F8& sum, float* terms) {
    const int32_t bins = f.bins;
    const int32_t width = s.plan.window_width;
    const size_t stride = static_cast<size_t>(width + s.plan.window_repeat);
    const float* window = s.windows.window.data();
    const int32_t* count = s.windows.window_count.data();
    const int32_t* held_first = s.windows.window_first.data();
    int32_t* local = s.counts.local.data();
    const I8 live = greater(I8{} + present, lane_numbers);
    const unsigned live_lanes = live_bits(0, present);
    const I8 current = I8{} + current_lane;
    int32_t* deltas = chunk_deltas(s, chunk, bins);
    std::conditional_t<Ahead, ChunkCountedAhead, CountedChunk> counted = [&] {
        if constexpr (Ahead)
            return ChunkCountedAhead{chunk_counts_ahead(s, chunk, bins)};
        else
            return CountedChunk(s, arena, live);
    }();
    for (int32_t b = 0; b < bins; ++b) {
        const I8 in_bin = counted.in_bin(b);
        int32_t here;
        if (Current) {
            here = permute(in_bin, current)[0];
            local[b] = here;
        } else {
            here = local[b];
        }
        store(deltas + 8 * b, in_bin - here);
        const int32_t less_local = count[b] - here;
        const I8 at = in_bin + less_local;
        // The 16 counts from 8 below lane 0's are one run of the window
        // (its repeat makes it contiguous) when they are all held and every
        // lane's count is among them; else each lane's slot is gathered.
        const int32_t from = in_bin[0] + less_local - 8;
        const I8 index = (at - from) & live;
        const uint32_t offset = static_cast<uint32_t>(from - held_first[b]);
        const float* terms_of_bin = window + stride * static_cast<size_t>(b);
        F8 term;
        unsigned missing;
        if (__builtin_expect(offset <= static_cast<uint32_t>(width - 16) && !beyond(index, 15), 1)) {
            term = pick_near(terms_of_bin + (from & (width - 1)), index);
            missing = lane_bits(~equal(term, term)) & live_lanes;
        } else {
            term = gather(terms_of_bin, at & (width - 1));
            missing = lane_bits(~equal((at - held_first[b]) & ~(width - 1), I8{}) | ~equal(term, term)) & live_lanes;
        }
        if (__builtin_expect(missing != 0, 0)) term = make_window_terms(f, s, b, at, missing, term, first);
        if (Store)
            store(terms + 8 * static_cast<size_t>(b), term);
        else
            sum += term;
    }
    counted.close(bins);
}

// The energies of one chunk, current or not (-1: the current level is in
// another); Ahead: its counts came from count_chunks_ahead.
template <bool Store, bool Ahead = false>
void add_chunk_energies(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t chunk, int32_t present,
                        int32_t current_lane, const TermCache& first, F8& sum, float* terms) {
    if (current_lane >= 0)
        chunk_energies<Store, true, Ahead>(f, s, arena, chunk, present, current_lane, first, sum, terms);
    else
        chunk_energies<Store, false, Ahead>(f, s, arena, chunk, present, current_lane, first, sum, terms);
}

}  // namespace
}  // namespace DORVANE_KERNEL_TARGET
