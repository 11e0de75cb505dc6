#include "sampler/set_draws.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "sampler/scratch.h"
#include "sampler/sweep.h"
#include "special/exact_math.h"

namespace {

// A draw's counts of a bin lie near the bin's count at the set's start: a
// few slots per bin keep the terms in the cache of the core.
constexpr int32_t draw_term_slots = 16;

int32_t whole_count(float count) {
    return count == std::floor(count) && std::fabs(count) < 16777216.0f ? static_cast<int32_t>(count) : no_centre;
}

// A count moved by whole changes, rounded once: the same whatever order the
// changes came in.
float moved_count(float start, int32_t moved) {
    return static_cast<float>(static_cast<double>(start) + static_cast<double>(moved));
}

// change(bin, count change) for every bin whose count the draw moved; whether
// the pixel changed its level.
template <typename Change>
bool for_each_move(const PixelDraft& draft, int32_t levels, Change change) {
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
            bins.term_of[bin] = 2 * static_cast<size_t>(draw_term_slots) * bin;
            bins.mask_of[bin] = draw_term_slots - 1;
        }
    bins.target.assign(plan.delta_size, 0.0f);
    return bins;
}

void set_bin_targets(SetBins& bins, const FilterBank& bank) {
    for (size_t bin = 0; bin < bins.target.size(); ++bin)
        bins.target[bin] = bank.filters[bins.filter_of[bin]].target_hist[bins.bin_of[bin]];
}

void prepare_draw_scratch(const SetBins& bins, DrawScratch& scratch) {
    const size_t levels = static_cast<size_t>(std::max(bins.levels, 0));
    if (scratch.terms.size() != bins.term_size) {
        scratch.terms.assign(bins.term_size, 0.0f);
        scratch.terms_made = false;
    }
    if (scratch.centre.size() != bins.filter_of.size()) {
        scratch.window.assign(bins.filter_of.size() * window_width, 0.0f);
        scratch.centre.assign(bins.filter_of.size(), no_centre);
    }
    scratch.energy.assign(levels, 0.0f);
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
    // Most pixels list a few bins per filter; the vectors keep what they grew to.
    const size_t usual = std::min<size_t>(plan.delta_size, 16 * plan.filters.size());
    draft.bins.reserve(usual);
    draft.counts.reserve(usual * static_cast<size_t>(std::max(plan.levels, 0)));
}

void keep_filter_counts(const SetFilterPlan& fp, int32_t levels, const int32_t* h, PixelDraft& draft) {
    int32_t varies[64];
    // Bins in blocks, the levels compared row by row (one pass each).
    for (int32_t b0 = 0; b0 < fp.bins; b0 += 64) {
        const int32_t nb = std::min(64, fp.bins - b0);
        for (int32_t b = 0; b < nb; ++b) varies[b] = 0;
        for (int32_t g = 1; g < levels; ++g) {
            const int32_t* row = h + static_cast<size_t>(g) * fp.bins + b0;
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

void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch) {
    const int32_t levels = bins.levels;
    const int32_t a = draft.old;
    if (!scratch.terms_made || scratch.term_power != float_bits(power)) {
        std::fill(scratch.terms.begin(), scratch.terms.end(), std::numeric_limits<float>::quiet_NaN());
        std::fill(scratch.centre.begin(), scratch.centre.end(), no_centre);
        scratch.term_power = float_bits(power);
        scratch.terms_made = true;
    }
    const double exponent = static_cast<double>(power);
    float* energy = scratch.energy.data();
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    const size_t listed = draft.bins.size();
    const int32_t* h = draft.counts.data();
    for (size_t e = 0; e < listed; ++e, h += levels) {
        const int32_t bin = draft.bins[e];
        const float target = bins.target[bin];
        const int32_t whole = moves.whole[bin];
        int32_t& centre = scratch.centre[bin];
        float* window = scratch.window.data() + static_cast<size_t>(bin) * window_width;
        const bool windowed = whole != no_centre;
        if (windowed && (centre == no_centre || std::abs(whole - centre) > window_half / 2)) {
            centre = whole;
            std::fill(window, window + window_width, std::numeric_limits<float>::quiet_NaN());
        }
        // The count of level g is whole - h[a] + h[g]: its place in the window.
        const int32_t offset = windowed ? whole - centre - h[a] + window_half : 0;
        const double count = static_cast<double>(moves.count[bin] - static_cast<float>(h[a]));
        const TermCache cache{scratch.terms.data() + bins.term_of[bin], bins.mask_of[bin], exponent};
        for (int32_t g = 0; g < levels; ++g) {
            const int32_t place = offset + h[g];
            float term;
            if (windowed && place >= 0 && place < window_width) {
                term = window[place];
                if (term != term) {
                    const double n = static_cast<double>(centre + place - window_half);
                    term = static_cast<float>(
                        exact_pow(std::fabs(static_cast<double>(static_cast<float>(n - static_cast<double>(target)))),
                                  exponent));
                    window[place] = term;
                }
            } else {
                term = cache.at(static_cast<double>(h[g]) + count, target);
            }
            energy[g] += term;
        }
    }
    grey_level_probabilities(energy, levels, used_count, temp, scratch.probability.data());
    draft.chosen = draw_level_at(deviate, scratch.probability.data(), scratch.cumulative.data(), levels);
}

void add_moves(const PixelDraft& draft, int32_t levels, SetMoves& moves) {
    moves.changes += for_each_move(draft, levels, [&](int32_t bin, int32_t change) {
        moves.moved[bin] += change;
        moves.count[bin] = moved_count(moves.start[bin], moves.moved[bin]);
        moves.whole[bin] = whole_count(moves.count[bin]);
    });
}

bool add_moves_atomically(const PixelDraft& draft, int32_t levels, SetMoves& moves) {
    return for_each_move(draft, levels, [&](int32_t bin, int32_t change) {
        std::atomic_ref<int32_t>(moves.moved[bin]).fetch_add(change, std::memory_order_relaxed);
    });
}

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
    start_set_moves(bins, bank, moves);
}

void forget_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves) {
    start_set_moves(bins, bank, moves);
}
