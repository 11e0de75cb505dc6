/*
 * Draws new grey levels for a set of pixels against shared histogram counts, leaving the filter
 * bank alone until the set is applied. A pixel's draft lists the bins whose count depends on its
 * level; the draw sums their |count - target|^power terms into an energy per level and picks a
 * level from the resulting probabilities. The picks become whole count changes in SetMoves, added
 * at once or gathered atomically and then published, and are finally applied to the bank or
 * forgotten. Bins, moves and scratch share one bin numbering and must be prepared before drawing.
 */
#include "sampler/set_draws.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sampler/scratch.h"
#include "sampler/sweep.h"
#include "special/exact_math.h"

namespace {

// A draw's counts of a bin lie near the bin's count at the set's start: a
// few slots per bin keep the terms in the cache of the core.
constexpr int32_t draw_term_slots = 16;

int32_t whole_count(float count) {
    // Whole floats below 2^24 in size convert exactly. NaN fails the first test and infinity the
    // second, so both give no_centre, as fractions do.
    return count == std::floor(count) && std::fabs(count) < 16777216.0f ? static_cast<int32_t>(count) : no_centre;
}

// A count moved by whole changes, rounded once: the same whatever order the
// changes came in.
float moved_count(float start, int32_t moved) {
    // From 16777216, two changes of +1 arrive here as 2 and give 16777218; added one by one in
    // float, each would round back to 16777216.
    return static_cast<float>(static_cast<double>(start) + static_cast<double>(moved));
}

// change(bin, count change) for every bin whose count the draw moved; whether
// the pixel changed its level.
template <typename Change>
bool for_each_move(const PixelDraft& draft, int32_t levels, Change change) {
    // A changed level returns true at the end even when no listed bin's count moved.
    if (draft.chosen == draft.old) return false;
    for (size_t e = 0; e < draft.bins.size(); ++e) {
        const int32_t* h = draft.counts.data() + e * static_cast<size_t>(levels);
        const int32_t moved = h[draft.chosen] - h[draft.old];
        if (moved != 0) change(draft.bins[e], moved);
    }
    return true;
}

// The moves' counts at the start of a set whose counts are bank's.
void start_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves) {
    for (size_t bin = 0; bin < moves.start.size(); ++bin) {
        const float syn = bank.filters[bins.filter_of[bin]].syn_hist[bins.bin_of[bin]];
        moves.start[bin] = syn;
        moves.count[bin] = syn;
        moves.whole[bin] = whole_count(syn);
        moves.moved[bin] = 0;
    }
}

}  // namespace

SetBins make_set_bins(const SetPlan& plan) {
    SetBins bins;
    bins.levels = plan.levels;
    bins.term_size = 2 * static_cast<size_t>(draw_term_slots) * plan.delta_size;
    bins.filter_of.assign(plan.delta_size, 0);
    bins.bin_of.assign(plan.delta_size, 0);
    bins.term_of.assign(plan.delta_size, 0);
    bins.mask_of.assign(plan.delta_size, 0);
    for (const SetFilterPlan& fp : plan.filters)
        for (int32_t b = 0; b < fp.bins; ++b) {
            const size_t bin = fp.delta_base + static_cast<size_t>(b);
            bins.filter_of[bin] = fp.filter;
            bins.bin_of[bin] = b;
            // A slot is a {d, term} pair of floats, so with 16 slots bin 3 starts at 2 * 16 * 3 =
            // 96.
            bins.term_of[bin] = 2 * static_cast<size_t>(draw_term_slots) * bin;
            bins.mask_of[bin] = draw_term_slots - 1;
        }
    bins.target.assign(plan.delta_size, 0.0f);
    return bins;
}

void set_bin_targets(SetBins& bins, const FilterBank& bank) {
    bool changed = false;
    for (size_t bin = 0; bin < bins.target.size(); ++bin) {
        const float target = bank.filters[bins.filter_of[bin]].target_hist[bins.bin_of[bin]];
        // Comparing bits lets an unchanged NaN target count as unchanged. The serial rises at most
        // once per call and tells each scratch to look for stale windows.
        changed = changed || float_bits(target) != float_bits(bins.target[bin]);
        bins.target[bin] = target;
    }
    if (changed) ++bins.target_serial;
}

void prepare_draw_scratch(const SetBins& bins, DrawScratch& scratch) {
    const size_t levels = static_cast<size_t>(std::max(bins.levels, 0));
    if (scratch.terms.size() != bins.term_size) {
        scratch.terms.assign(bins.term_size, 0.0f);
        // A zeroed slot would answer for d = 0, so ready_draw_terms has to fill the terms with NaN
        // before the first lookup.
        scratch.terms_made = false;
    }
    if (scratch.first.size() != bins.filter_of.size()) {
        scratch.window.assign(bins.filter_of.size() * window_width, 0.0f);
        scratch.first.assign(bins.filter_of.size(), no_window);
        scratch.window_target.assign(bins.filter_of.size(), 0.0f);
        scratch.target_serial = 0;
    }
    scratch.energy.assign(levels, 0.0f);
    scratch.bin_terms.assign(levels, 0.0f);
    scratch.probability.assign(levels, 0.0);
    scratch.cumulative.assign(levels, 0.0);
}

void prepare_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves) {
    const size_t size = bins.filter_of.size();
    moves.start.resize(size);
    moves.count.resize(size);
    moves.whole.resize(size);
    moves.moved.resize(size);
    start_set_moves(bins, bank, moves);
    moves.changes = 0;
}

void prepare_pixel_draft(const SetPlan& plan, PixelDraft& draft) {
    // Room for every bin: a windowed filter's count writes each of its bins
    // before it keeps those that vary, eight levels at a time.
    draft.bins.reserve(plan.delta_size);
    draft.counts.reserve(plan.delta_size * static_cast<size_t>(std::max(plan.levels, 0)) + 8);
}

// h holds one row of fp.bins counts per level. The draft gets them turned round, all levels of a
// bin together, which is the layout for_each_move and draw_set_pixel step through.
void keep_filter_counts(const SetFilterPlan& fp, int32_t levels, const int32_t* h, PixelDraft& draft) {
    int32_t varies[64];
    // Bins in blocks, the levels compared row by row (one pass each).
    for (int32_t b0 = 0; b0 < fp.bins; b0 += 64) {
        const int32_t nb = std::min(64, fp.bins - b0);
        for (int32_t b = 0; b < nb; ++b) varies[b] = 0;
        for (int32_t g = 1; g < levels; ++g) {
            const int32_t* row = h + static_cast<size_t>(g) * fp.bins + b0;
            // A bin stays 0 only if all its levels agree with level 0: counts 5, 5, 7 leave 0 | 2
            // = 2 and the bin is kept. A dropped bin would add the same term to every level and
            // could never move its count.
            for (int32_t b = 0; b < nb; ++b) varies[b] |= row[b] ^ h[b0 + b];
        }
        for (int32_t b = 0; b < nb; ++b) {
            if (!varies[b]) continue;
            draft.bins.push_back(static_cast<int32_t>(fp.delta_base) + b0 + b);
            for (int32_t g = 0; g < levels; ++g) draft.counts.push_back(h[static_cast<size_t>(g) * fp.bins + b0 + b]);
        }
    }
}

void keep_level_counts(const SetPlan& plan, const int32_t* hist, PixelDraft& draft) {
    draft.bins.clear();
    draft.counts.clear();
    for (const SetFilterPlan& fp : plan.filters) keep_filter_counts(fp, plan.levels, hist + fp.hist_base, draft);
}

void ready_draw_terms(const SetBins& bins, DrawScratch& scratch, float power) {
    if (!scratch.terms_made || scratch.term_power != float_bits(power)) {
        // NaN equals no d, so every slot misses once and is made again with the new power.
        std::fill(scratch.terms.begin(), scratch.terms.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill(scratch.first.begin(), scratch.first.end(), no_window);
        scratch.term_power = float_bits(power);
        scratch.terms_made = true;
    }
    // New targets leave the term slots valid, because those are looked up by d = count - target.
    // The windows are looked up by the count alone, so a bin with a new target must drop its
    // window.
    if (scratch.target_serial == bins.target_serial) return;
    for (size_t bin = 0; bin < scratch.first.size(); ++bin)
        if (float_bits(scratch.window_target[bin]) != float_bits(bins.target[bin])) {
            scratch.first[bin] = no_window;
            scratch.window_target[bin] = bins.target[bin];
        }
    scratch.target_serial = bins.target_serial;
}

namespace {

// The window of bin moved to hold the whole counts low ... high (high - low
// < window_width), around whole where it can; the counts it held before
// keep their terms.
void move_window(DrawScratch& scratch, int32_t bin, int32_t whole, int32_t low, int32_t high) {
    // With a width of 32, whole = 100 gives first = 84. If high is 120, first rises to 89 and the
    // window holds 89 ... 120; low still fits because high - low is below the width.
    int32_t first = whole - window_width / 2;
    if (low < first) first = low;
    if (high >= first + window_width) first = high - window_width + 1;
    float* window = scratch.window.data() + static_cast<size_t>(bin) * window_width;
    const int32_t held = scratch.first[bin];
    const float not_made = std::numeric_limits<float>::quiet_NaN();
    // The sentinel is tested first so that it never enters the subtractions.
    if (held == no_window || first - held >= window_width || held - first >= window_width) {
        std::fill(window, window + window_width, not_made);
    } else {
        // The counts it takes in: first ... held - 1, or held + width ... first + width - 1.
        const int32_t from = first < held ? first : held + window_width;
        const int32_t to = first < held ? held : first + window_width;
        // A count's slot depends only on the count, so kept terms need no copying. Moving a window
        // of 32 from 84 to 89 clears 116 ... 120, which take over the slots of 84 ... 88. The mask
        // needs a power of two as width.
        for (int32_t n = from; n < to; ++n) window[n & (window_width - 1)] = not_made;
    }
    scratch.first[bin] = first;
}

float window_term(const SetBins& bins, DrawScratch& scratch, int32_t bin, int32_t n, double exponent) {
    float& term = scratch.window[static_cast<size_t>(bin) * window_width + static_cast<size_t>(n & (window_width - 1))];
    // Only NaN differs from itself, so this means the term is not made yet. The difference is
    // rounded to float as in TermCache::at, so both ways give the same term for the same count.
    if (term != term)
        term = static_cast<float>(exact_pow(
            std::fabs(static_cast<double>(static_cast<float>(static_cast<double>(n) - static_cast<double>(bins.target[bin])))),
            exponent));
    return term;
}

}  // namespace

void listed_bin_terms(const SetBins& bins, const SetMoves& moves, DrawScratch& scratch, int32_t bin, const int32_t* h,
                      int32_t a, int32_t levels, double exponent, float* terms) {
    const int32_t whole = moves.whole[bin];
    if (whole != no_centre) {
        // The count of level g is whole - h[a] + h[g].
        const int32_t base = whole - h[a];
        // Starting from whole keeps the current count inside the window too. With whole = 100 and
        // h[a] = 6, base is 94 and a level with h[g] = 3 has count 97.
        int32_t low = whole;
        int32_t high = whole;
        for (int32_t g = 0; g < levels; ++g) {
            low = std::min(low, base + h[g]);
            high = std::max(high, base + h[g]);
        }
        if (high - low < window_width) {
            if (!window_holds(scratch, bin, low) || !window_holds(scratch, bin, high))
                move_window(scratch, bin, whole, low, high);
            for (int32_t g = 0; g < levels; ++g) terms[g] = window_term(bins, scratch, bin, base + h[g], exponent);
            return;
        }
    }
    // Reached when the count is not whole or the levels spread too far for one window; the slots
    // accept any count because they check d itself.
    const TermCache cache{scratch.terms.data() + bins.term_of[bin], bins.mask_of[bin], exponent};
    const double count = static_cast<double>(moves.count[bin] - static_cast<float>(h[a]));
    for (int32_t g = 0; g < levels; ++g) terms[g] = cache.at(static_cast<double>(h[g]) + count, bins.target[bin]);
}

void finish_set_draw(PixelDraft& draft, float deviate, int32_t levels, int32_t used_count, float temp,
                     DrawScratch& scratch) {
    grey_level_probabilities(scratch.energy.data(), levels, used_count, temp, scratch.probability.data());
    draft.chosen = draw_level_at(deviate, scratch.probability.data(), scratch.cumulative.data(), levels);
}

void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch) {
    const int32_t levels = bins.levels;
    // This must precede the lookups, which trust the cached terms to match the power and targets.
    ready_draw_terms(bins, scratch, power);
    const double exponent = static_cast<double>(power);
    float* energy = scratch.energy.data();
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    std::vector<float>& terms = scratch.bin_terms;
    const size_t listed = draft.bins.size();
    const int32_t* h = draft.counts.data();
    for (size_t e = 0; e < listed; ++e, h += levels) {
        listed_bin_terms(bins, moves, scratch, draft.bins[e], h, draft.old, levels, exponent, terms.data());
        // The sum is in float, so the order of the listed bins can affect its last bits. A draft
        // without bins leaves all energies at 0.
        for (int32_t g = 0; g < levels; ++g) energy[g] += terms[g];
    }
    finish_set_draw(draft, deviate, levels, used_count, temp, scratch);
}

void add_moves(const PixelDraft& draft, int32_t levels, SetMoves& moves) {
    // The returned bool adds 1 per pixel that changed its level, not per bin.
    moves.changes += for_each_move(draft, levels, [&](int32_t bin, int32_t change) {
        moves.moved[bin] += change;
        moves.count[bin] = moved_count(moves.start[bin], moves.moved[bin]);
        moves.whole[bin] = whole_count(moves.count[bin]);
    });
}

bool add_moves_atomically(const PixelDraft& draft, int32_t levels, SetMoves& moves) {
    return for_each_move(draft, levels, [&](int32_t bin, int32_t change) {
        // Only the sum matters, so relaxed order is enough. count and whole stay as they were
        // until publish_set_moves, and changes is left to the caller.
        std::atomic_ref<int32_t>(moves.moved[bin]).fetch_add(change, std::memory_order_relaxed);
    });
}

// Reads moved without atomics, so it must run after all add_moves_atomically calls of the set have
// finished and been synchronized with this thread.
void publish_set_moves(SetMoves& moves) {
    for (size_t bin = 0; bin < moves.moved.size(); ++bin) {
        const float count = moved_count(moves.start[bin], moves.moved[bin]);
        if (count == moves.count[bin]) continue;  // its line left shared
        moves.count[bin] = count;
        moves.whole[bin] = whole_count(count);
    }
}

void apply_set_moves(const SetBins& bins, SetMoves& moves, FilterBank& bank) {
    for (size_t bin = 0; bin < moves.moved.size(); ++bin) {
        if (moves.moved[bin] == 0) continue;
        float& syn = bank.filters[bins.filter_of[bin]].syn_hist[bins.bin_of[bin]];
        syn = moved_count(syn, moves.moved[bin]);
    }
    // Comes after the loop because it rereads the bank's new counts and clears moved; a second
    // apply then adds nothing.
    start_set_moves(bins, bank, moves);
}

void forget_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves) {
    // The draws never wrote to the bank, so rereading it undoes the moves; changes keeps its
    // value.
    start_set_moves(bins, bank, moves);
}
