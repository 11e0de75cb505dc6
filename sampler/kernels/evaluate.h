// A bank's (or one share's) energies at a pixel: every filter's form
// chosen (sampler/update_form.h) and its taps laid out, the share's lists
// counted, then the energies in bank order, each filter's in bin order.
#pragma once

#include "sampler/kernels/chunk_counts.h"
#include "sampler/kernels/crossing_energies.h"
#include "sampler/kernels/window_energies.h"

namespace DORVANE_KERNEL_TARGET {
namespace {

// A windowed filter's taps: into the arena's lists for eight levels or
// fewer, else their responses for the chunks.
void prepare_windowed(Filter& f, FilterScratch& s, SamplerArena& arena, TapCells tap_cells, int32_t a) {
    if (is_chunked(s.form))
        load_chunked_values(f, s, arena, tap_cells, a);
    else
        sort_windowed(f, s, arena, tap_cells, a);
}

// A filter's update up to its energies, its scratch laid out: its taps into
// the arena's lists in the windowed forms, else its counts. Returns the form
// it took.
UpdateForm prepare_filter(Filter& f, FilterScratch& s, SamplerArena& arena, int32_t row, int32_t col, int32_t levels,
                          LevelRange range, int32_t a, float power, UpdateForm forced) {
    const TapCells tap_cells = locate_tap_cells(f, s, row, col);
    const UpdateFormFacts facts{true,
                                s.in_step,
                                s.plan.edges_exact && s.plan.plan_usable,
                                levels <= 8 && s.plan.level_stride == 8,
                                levels > 8 && levels <= 256,
                                forced};
    s.form = choose_update_form(facts, [&] { return windows_hold(f, s, arena, power); });
    switch (s.form) {
        case UpdateForm::windows:
        case UpdateForm::chunked_windows:
            s.in_step = true;
            [[fallthrough]];
        case UpdateForm::windows_in_step:
        case UpdateForm::chunked_windows_in_step:
            prepare_windowed(f, s, arena, tap_cells, a);
            break;
        case UpdateForm::every_level:
            s.in_step = false;  // the windows are not kept by the other forms
            locate_current(f, s, tap_cells, false, power);
            count_every_level(f, s, levels, a);
            s.update_level = a;
            break;
        default:
            s.in_step = false;
            locate_current(f, s, tap_cells, true, power);
            s.form = recount_after(s.form, count_crossings(f, s, levels, range, a, false));
            if (s.form == UpdateForm::crossing_recount) count_crossings(f, s, levels, range, a, true);
            s.update_level = a;
    }
    return s.form;
}

// The crossings counted ahead for this update (look_ahead_share), when
// they are of this pixel, level and range and every filter of the share is still
// in step: the taps' responses they came from are the ones at hand (no
// commit since wrote them); above eight levels a filter whose cells the
// commit wrote is counted again, alone. Returns the chunks counted ahead,
// or -1 where the counts were dropped (the rows then cleared).
int32_t take_counts_ahead(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                          int32_t levels, int32_t a, uint32_t power_bits, bool trust_step, int64_t* form_runs) {
    SamplerArena& arena = share.arena;
    const ShareLookAhead ahead = share.ahead;
    share.ahead.held = false;
    bool counted = trust_step && ahead.intact && ahead.row == row && ahead.col == col && ahead.level == a &&
                   ahead.range == share.range;
    for (int32_t i = share.first; i < share.end && counted; ++i) counted = trusted_in_step(state.filters[i], power_bits);
    if (!counted) {
        // Every form counts into rows of 0.
        std::fill(arena.crossing.begin(), arena.crossing.end(), 0);
        ++share.look_ahead_runs[static_cast<int32_t>(LookAheadUse::dropped)];
        return -1;
    }
    std::swap(arena.tap_value, arena.tap_value_ahead);
    const UpdateForm form =
        choose_update_form(UpdateFormFacts{true, true, false, levels <= 8, levels > 8}, [] { return false; });
    bool recounted = false;
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        if (s.ahead_met) {
            recount_filter_ahead(bank.filters[s.filter], s, arena, row, col, a, share.range, ahead.chunks);
            recounted = true;
        }
        s.form = form;
        s.update_level = a;
    }
    form_runs[static_cast<int32_t>(form)] += share.end - share.first;
    ++share.look_ahead_runs[static_cast<int32_t>(LookAheadUse::used)];
    if (recounted) ++share.look_ahead_runs[static_cast<int32_t>(LookAheadUse::partly_recounted)];
    return ahead.chunks;
}

// Most of a sweep's updates find every filter of the share in step, its
// taps in the arena: the form is then the same for all of them, chosen
// once, and counted once, and the taps go straight to the lists. The first
// filter found otherwise stops it (false), the lists emptied again.
bool prepare_share_in_step(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col,
                           int32_t levels, int32_t a, uint32_t power_bits, int64_t* form_runs) {
    SamplerArena& arena = share.arena;
    const UpdateForm form =
        choose_update_form(UpdateFormFacts{true, true, false, levels <= 8, levels > 8}, [] { return false; });
    // Where the responses outgrow the caches, the cells of the filter
    // hint_filters_ahead on are on their way while this one's are sorted.
    const bool hint = state.path.hint_tap_cells;
    const int32_t hinted_end = hint ? std::min(share.end, share.first + hint_filters_ahead) : share.first;
    for (int32_t j = share.first; j < hinted_end; ++j)
        prefetch_filter_cells(bank.filters[state.filters[j].filter], state.filters[j], row, col);
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        if (hint && i + hint_filters_ahead < share.end) {
            const FilterScratch& ahead = state.filters[i + hint_filters_ahead];
            prefetch_filter_cells(bank.filters[ahead.filter], ahead, row, col);
        }
        if (!trusted_in_step(s, power_bits)) {
            for (int32_t& count : arena.list_count) count = 0;
            return false;
        }
        Filter& f = bank.filters[s.filter];
        s.form = form;
        prepare_windowed(f, s, arena, locate_tap_cells(f, s, row, col), a);
    }
    form_runs[static_cast<int32_t>(form)] += share.end - share.first;
    count_bank_crossings(arena, -a);
    return true;
}

// The first two passes of a share's energies for the levels of range
// (kept in share.range): every filter's taps into the share's arena's lists (or its counts by the crossing-count form), then the
// lists counted in one loop each; the forms counted in form_runs. With
// trust_step a filter whose last update passed every check of its state and
// used the same power skips them. Returns how many chunks came counted ahead
// (look_ahead_share; above eight levels, the first in the order of
// chunk_in_order), whose energies alone remain: the others are counted from
// the taps' responses and bounds loaded ahead.
int32_t prepare_share(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col, int32_t levels,
                      LevelRange range, int32_t a, float power, bool trust_step, int64_t* form_runs) {
    const uint32_t power_bits = float_bits(power);
    SamplerArena& arena = share.arena;
    share.range = range;
    for (int32_t& count : arena.list_count) count = 0;
    if (share.ahead.held) {
        const int32_t chunks = take_counts_ahead(bank, state, share, row, col, levels, a, power_bits, trust_step, form_runs);
        if (chunks >= 0) return chunks;
    }
    if (trust_step && prepare_share_in_step(bank, state, share, row, col, levels, a, power_bits, form_runs)) return 0;
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        // A power other than the one the windows hold would make their terms wrong.
        if (trust_step && s.in_step && s.key.power == power_bits) continue;
        s.in_step = false;
        const Filter& f = bank.filters[s.filter];
        prepare_sampler_scratch(f, s, scratch_key(f, f.response.rows, f.response.cols, levels, power_bits));
    }
    prepare_sampler_arena(bank, state, share);
    const UpdateForm forced = state.forced_form.value_or(UpdateForm::candidate_operations);
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        ++form_runs[static_cast<int32_t>(
            prepare_filter(bank.filters[s.filter], s, arena, row, col, levels, range, a, power, forced))];
    }
    count_bank_crossings(arena, -a);
    return 0;
}

// The energies of the range's levels, more than eight levels in all, chunk
// by chunk (the current level's first): every share's chunked filters
// counted for the chunk, then the chunk's energies in bank order, each
// filter's in bin order, the other forms adding theirs for the chunk's
// levels where they come.
void evaluate_chunks(FilterBank& bank, SamplerState& state, int32_t levels, LevelRange range, int32_t a, float power,
                     float* energy) {
    const int32_t chunks = range.chunks();
    for (int32_t k = 0; k < chunks; ++k) {
        const int32_t chunk = chunk_in_order(k, range.chunk_of(a));
        for (SamplerShare& share : state.shares) count_share_chunk(bank, state, share, range, chunk, a);
        const int32_t g0 = range.chunk_first(chunk);
        const int32_t present = range.chunk_levels(chunk);
        const int32_t current_lane = chunk == range.chunk_of(a) ? a - g0 : -1;
        F8 sum = reinterpret_cast<F8>(load_first(energy + g0, present));
        for (SamplerShare& share : state.shares)
            for (int32_t i = share.first; i < share.end; ++i) {
                FilterScratch& s = state.filters[i];
                Filter& f = bank.filters[s.filter];
                if (is_chunked(s.form)) {
                    add_chunk_energies<false>(f, s, share.arena, chunk, present, current_lane, term_cache_of(s, power),
                                              sum, nullptr);
                } else {
                    store_first(energy + g0, present, sum);
                    add_energies<false>(f, s, levels, power, energy, nullptr, g0, g0 + present, 0);
                    sum = reinterpret_cast<F8>(load_first(energy + g0, present));
                }
            }
        store_first(energy + g0, present, sum);
    }
}

}  // namespace

// energy[g] for the whole bank, g among the levels the update weighs
// (candidate_levels): the two passes above for every share, then the
// filters' energies in bank order.
void evaluate_bank(FilterBank& bank, SamplerState& state, int32_t row, int32_t col, int32_t levels, int32_t a,
                   float power, float* energy, bool trust_step) {
    // A later update of a sweep finds the bank's filters as the last left them.
    if (!trust_step) check_sampler_filters(bank, state);
    const LevelRange range = candidate_levels(state, levels, row, col, a);
    for (SamplerShare& share : state.shares)
        prepare_share(bank, state, share, row, col, levels, range, a, power, trust_step, state.form_runs);
    if (levels > 8) {
        evaluate_chunks(bank, state, levels, range, a, power, energy);
        return;
    }
    // The energies in bank order, each filter's in bin order. Lanes of
    // levels that do not exist are never stored.
    const int32_t present = std::min(levels, 8);
    F8 sum = reinterpret_cast<F8>(load_first(energy, present));
    for (SamplerShare& share : state.shares)
        for (int32_t i = share.first; i < share.end; ++i) {
            FilterScratch& s = state.filters[i];
            Filter& f = bank.filters[s.filter];
            if (is_windowed(s.form)) {
                add_windowed_energies<false>(f, s, share.arena, levels, sum, nullptr);
            } else {
                store_first(energy, present, sum);
                add_energies<false>(f, s, levels, power, energy, nullptr, 0, levels, 0);
                sum = reinterpret_cast<F8>(load_first(energy, present));
            }
        }
    store_first(energy, present, sum);
}

// One share's part of evaluate_bank, on its own thread: its filters' terms
// into share.terms (laid out as share_terms_size says, the levels weighed
// from share.range.first), nothing added; its forms counted in
// share.form_runs.
void evaluate_share(FilterBank& bank, SamplerState& state, SamplerShare& share, int32_t row, int32_t col, int32_t levels,
                    int32_t a, float power, bool trust_step) {
    const LevelRange range = candidate_levels(state, levels, row, col, a);
    const int32_t chunks_ahead =
        prepare_share(bank, state, share, row, col, levels, range, a, power, trust_step, share.form_runs);
    const size_t blocks = static_cast<size_t>((levels + 7) / 8);
    float* terms = share.terms.data();
    F8 unused{};
    for (int32_t i = share.first; i < share.end; ++i) {
        FilterScratch& s = state.filters[i];
        Filter& f = bank.filters[s.filter];
        // The chunked filters' terms come by chunks, below.
        if (is_windowed(s.form) && !is_chunked(s.form))
            add_windowed_energies<true>(f, s, share.arena, levels, unused, terms);
        else if (!is_windowed(s.form))
            add_energies<true>(f, s, levels, power, nullptr, terms, range.first, range.end, range.first);
        terms += blocks * 8 * static_cast<size_t>(std::max(f.bins, 0));
    }
    if (levels <= 8) return;
    for (int32_t k = 0; k < range.chunks(); ++k) {
        const int32_t chunk = chunk_in_order(k, range.chunk_of(a));
        const bool counted_ahead = k < chunks_ahead;
        if (!counted_ahead) count_share_chunk(bank, state, share, range, chunk, a);
        const int32_t present = range.chunk_levels(chunk);
        const int32_t current_lane = chunk == range.chunk_of(a) ? a - range.chunk_first(chunk) : -1;
        terms = share.terms.data();
        for (int32_t i = share.first; i < share.end; ++i) {
            FilterScratch& s = state.filters[i];
            Filter& f = bank.filters[s.filter];
            const size_t bins = static_cast<size_t>(std::max(f.bins, 0));
            float* chunk_terms = terms + 8 * static_cast<size_t>(chunk) * bins;
            if (counted_ahead)
                add_chunk_energies<true, true>(f, s, share.arena, chunk, present, current_lane, term_cache_of(s, power),
                                               unused, chunk_terms);
            else if (is_chunked(s.form))
                add_chunk_energies<true>(f, s, share.arena, chunk, present, current_lane, term_cache_of(s, power),
                                         unused, chunk_terms);
            terms += blocks * 8 * bins;
        }
    }
}

// after[g] = before[g] + a share's terms, filter by filter and bin by bin:
// the float running sum of evaluate_bank, continued across the shares in
// bank order (before null: from 0). Both hold the levels of share.range
// from its first, rounded up to 8.
// after is written once per eight levels, at the end: the next share's
// thread is polling that line, and every earlier store would draw it back.
void add_share_terms(const FilterBank& bank, const SamplerState& state, const SamplerShare& share, int32_t levels,
                     const float* before, float* after) {
    const int32_t blocks = (levels + 7) / 8;
    const int32_t weighed = share.range.chunks();
    for (int32_t k = 0; k < weighed; ++k) {
        F8 sum = before ? load<F8>(before + 8 * k) : F8{};
        const float* terms = share.terms.data();
        for (int32_t i = share.first; i < share.end; ++i) {
            const size_t bins = static_cast<size_t>(std::max(bank.filters[state.filters[i].filter].bins, 0));
            const float* block = terms + 8 * static_cast<size_t>(k) * bins;
            for (size_t b = 0; b < bins; ++b) sum += load<F8>(block + 8 * b);
            terms += 8 * static_cast<size_t>(blocks) * bins;
        }
        store(after + 8 * k, sum);
    }
}
}  // namespace DORVANE_KERNEL_TARGET
