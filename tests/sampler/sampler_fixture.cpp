/*
 * Builds small repeatable filters, banks and images for the sampler tests, and runs a plain Gibbs
 * sweep that the faster ones are held to. A bank goes through set_up_state before a reference
 * function sees it, since that allocates the candidate grids and fills the responses and counts.
 * Each update then runs responses, histograms, energies, commit and add in that order, handing
 * results on through the filters' cand_resp, cand_hist and syn_hist. The energies take the current
 * level's counts out of syn_hist and the add puts the chosen level's in, so neither may run
 * without the other.
 */
#include "sampler_fixture.h"

#include <algorithm>
#include <cmath>

#include "filters/response.h"
#include "histogram/bin_rule.h"
#include "image/random.h"
#include "sampler/candidates.h"
#include "sampler/scratch.h"
#include "sampler/setup.h"
#include "sampler/sweep.h"
#include "special/exact_math.h"

namespace {

// A linear congruential step modulo 2^32, by unsigned wraparound. The low eight bits are dropped
// because they repeat with short periods. From state 0 the first value is 1013904223 >> 8 =
// 3960563.
uint32_t next_state(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int32_t wrapped(int64_t value, int32_t modulus) { return wrap_index(value, modulus); }

}  // namespace

// Draws weights from -1 to 1 in steps of 0.0001 (0 gives -1, 10000 gives 0, 20000 gives 1), then
// subtracts their mean so that they sum to about zero. The seed is a copy, so equal arguments give
// equal weights.
std::vector<float> test_weights(int32_t count, uint32_t seed) {
    std::vector<float> weights(static_cast<size_t>(count));
    double mean = 0.0;
    for (float& w : weights) {
        w = static_cast<float>(static_cast<double>(next_state(seed) % 20001) / 10000.0 - 1.0);
        mean += w;
    }
    mean /= count;
    // A single weight less its own mean would be zero, so it is kept as drawn.
    if (count > 1)
        for (float& w : weights) w = static_cast<float>(w - mean);
    return weights;
}

// Kernel sizes must be odd and weights must hold one value per tap: the offsets run symmetrically
// about zero, and an even size would give more offsets than taps. Five rows at spacing 2 give
// half_rows 4 and offsets -4, -2, 0, 2, 4.
Filter make_filter(int32_t kernel_rows, int32_t kernel_cols, const std::vector<float>& weights, int32_t spacing,
                   int32_t bins, float mark0, float unit) {
    Filter filter;
    filter.name = "test";
    filter.taps = kernel_rows * kernel_cols;
    filter.half_rows = spacing * (kernel_rows / 2);
    filter.half_cols = spacing * (kernel_cols / 2);
    filter.coef = weights;
    for (int32_t dr = -filter.half_rows; dr <= filter.half_rows; dr += spacing)
        for (int32_t dc = -filter.half_cols; dc <= filter.half_cols; dc += spacing) {
            filter.row_off.push_back(dr);
            filter.col_off.push_back(dc);
        }
    filter.bins = bins;
    filter.unit = unit;
    // Each mark is computed from mark0 in double and rounded once, so errors do not pile up along
    // the bins. A negative unit gives falling marks.
    for (int32_t k = 0; k < bins; ++k) filter.mark.push_back(static_cast<float>(mark0 + k * static_cast<double>(unit)));
    filter.syn_hist.assign(static_cast<size_t>(bins), 0.0f);
    filter.lambda.assign(static_cast<size_t>(bins), 0.0f);
    filter.target_hist.assign(static_cast<size_t>(bins), 0.0f);
    return filter;
}

FilterBank make_bank(std::vector<Filter> filters) {
    FilterBank bank;
    bank.filters = std::move(filters);
    bank.count = static_cast<int32_t>(bank.filters.size());
    for (int32_t k = 0; k < bank.count; ++k) {
        Filter& f = bank.filters[k];
        f.index = k + 1;
        bank.used_count += f.used ? 1 : 0;
        // The offset is the total before this filter's bins are added: bins of 8, 11 and 15 start
        // at 0, 8 and 19. Unused filters take up bins too, though used_count leaves them out.
        bank.bin_offset.push_back(bank.total_bins);
        bank.total_bins += f.bins;
        if (f.bins > bank.max_bins) bank.max_bins = f.bins;
    }
    return bank;
}

Image random_image(int32_t rows, int32_t cols, int32_t levels, uint32_t seed) {
    Image image;
    image.rows = rows;
    image.cols = cols;
    image.data = alloc_grid<int32_t>(rows, cols);
    for (int32_t& cell : image.data.cells) cell = static_cast<int32_t>(next_state(seed) % static_cast<uint32_t>(levels));
    return image;
}

std::vector<KernelTarget> kernel_targets() {
    std::vector<KernelTarget> targets = {KernelTarget::portable};
    RunFacts facts;
    facts.processor = processor_features();
    // Forcing avx2 and looking at what comes back tests the build as well as the processor, since
    // the choice falls back to portable where either lacks it.
    facts.forced = KernelTarget::avx2;
    if (choose_run_path(facts).target == KernelTarget::avx2) targets.push_back(KernelTarget::avx2);
    return targets;
}

std::vector<KernelTarget> update_targets() {
    std::vector<KernelTarget> targets = kernel_targets();
    targets.insert(targets.begin(), KernelTarget::candidate_operations);
    return targets;
}

// Sets both the target asked for and the one in the path already chosen; the path's other choices
// stay. Nothing here checks that the processor can run it, so pass a target from the lists above.
void force_target(SamplerState& state, KernelTarget target) {
    state.forced_target = target;
    state.path.target = target;
}

SamplerState set_up_state(FilterBank& bank, const Image& image, int32_t levels) {
    bank.greylevel = levels;
    bank.pixel_count = static_cast<float>(image.rows * image.cols);
    for (Filter& filter : bank.filters) {
        filter.cand_resp = alloc_grid<float>(levels, filter.taps);
        filter.cand_hist = alloc_grid<float>(levels, filter.bins);
        compute_response_image(image, filter.response, filter);
        double total = 0.0;
        std::vector<double> shape(static_cast<size_t>(filter.bins));
        for (int32_t b = 0; b < filter.bins; ++b) {
            // A bell around the middle bin; the 0.01 keeps the outer bins above zero. With 8 bins,
            // bin 0 has x = -3.5 / 2.9, about -1.21, and a shape of about 0.243.
            double x = (b - 0.5 * (filter.bins - 1)) / (0.3 * filter.bins + 0.5);
            shape[b] = exact_exp(-x * x) + 0.01;
            total += shape[b];
        }
        // Scaled so that the target's bins sum to the pixel count, up to rounding.
        for (int32_t b = 0; b < filter.bins; ++b)
            filter.target_hist[b] = static_cast<float>(shape[b] * bank.pixel_count / total);
    }
    count_synthesized_histograms(bank);
    return make_sampler_state(bank, image.rows, image.cols, levels);
}

AnnealingSchedule sweep_schedule() {
    AnnealingSchedule schedule;
    schedule.temp = 3.0f;
    schedule.cooling = 1.05f;
    schedule.low_temp = 0.5f;
    schedule.power = 1.7f;
    schedule.power_growth = 1.1f;
    schedule.max_power = 4.0f;
    return schedule;
}

// Fills cand_resp[g][k] with the response tap k's cell would have if this pixel took level g. It
// works from the stored responses, so these must match the image as it stands.
void reference_candidate_responses(int32_t row, int32_t col, const Image& image, FilterBank& bank) {
    const int32_t a = image.data[row][col];
    for (Filter& f : bank.filters) {
        if (!f.used) continue;
        for (int32_t g = 0; g < bank.greylevel; ++g)
            for (int32_t k = 0; k < f.taps; ++k) {
                int32_t r = wrapped(static_cast<int64_t>(row) + f.row_off[k], image.rows);
                int32_t c = wrapped(static_cast<int64_t>(col) + f.col_off[k], image.cols);
                float current = f.response.data[r][c];
                // Copied, not computed with a zero difference, to keep the bits: -0.0 + 0.0 would
                // give +0.0.
                if (g == a) {
                    f.cand_resp[g][k] = current;
                } else {
                    float difference = static_cast<float>(g - a);
                    // The coefficient index is mirrored because the pixel lies at the opposite
                    // offset as seen from the tap's cell: in a 3 x 3 kernel, tap 0 uses
                    // coefficient 8. The sum is made in double and rounded to float once.
                    f.cand_resp[g][k] = static_cast<float>(static_cast<double>(current) +
                                                           static_cast<double>(difference) *
                                                               static_cast<double>(f.coef[f.taps - 1 - k]));
                }
            }
    }
}

void reference_candidate_histograms(FilterBank& bank) {
    for (Filter& f : bank.filters) {
        if (!f.used) continue;
        for (int32_t g = 0; g < bank.greylevel; ++g) {
            for (int32_t b = 0; b < f.bins; ++b) f.cand_hist[g][b] = 0.0f;
            for (int32_t k = 0; k < f.taps; ++k) f.cand_hist[g][filter_bin(f, f.cand_resp[g][k])] += 1.0f;
        }
    }
}

void reference_candidate_energies(int32_t row, int32_t col, float* energy, const Image& image, FilterBank& bank,
                                  float power) {
    const int32_t a = image.data[row][col];
    for (int32_t g = 0; g < bank.greylevel; ++g) energy[g] = 0.0f;
    for (Filter& f : bank.filters) {
        if (!f.used) continue;
        // Changes syn_hist for good: a second call before reference_add would take the current
        // level's counts out twice.
        for (int32_t b = 0; b < f.bins; ++b) f.syn_hist[b] -= f.cand_hist[a][b];
        for (int32_t g = 0; g < bank.greylevel; ++g)
            for (int32_t b = 0; b < f.bins; ++b) {
                // The distance from the target if the pixel took level g. With 40 in the bin, 3
                // from the current level, 5 from level g and a target of 38, it is 5 + 37 - 38 =
                // 4.
                float d = static_cast<float>(
                    (static_cast<double>(f.cand_hist[g][b]) + static_cast<double>(f.syn_hist[b])) -
                    static_cast<double>(f.target_hist[b]));
                float term = static_cast<float>(exact_pow(std::fabs(static_cast<double>(d)), static_cast<double>(power)));
                // Rounded to float after each term, so the order of filters and bins is part of
                // the result; another order could change the last bits.
                energy[g] = static_cast<float>(static_cast<double>(energy[g]) + static_cast<double>(term));
            }
    }
}

// Needs cand_resp as filled for this same pixel. Where two taps wrap onto one cell, the later
// tap's value stays.
void reference_commit(int32_t row, int32_t col, int32_t grey, FilterBank& bank) {
    for (Filter& f : bank.filters) {
        if (!f.used) continue;
        for (int32_t k = 0; k < f.taps; ++k) {
            int32_t r = wrapped(static_cast<int64_t>(row) + f.row_off[k], f.response.rows);
            int32_t c = wrapped(static_cast<int64_t>(col) + f.col_off[k], f.response.cols);
            f.response.data[r][c] = f.cand_resp[grey][k];
        }
    }
}

void reference_add(int32_t grey, FilterBank& bank) {
    for (Filter& f : bank.filters) {
        if (!f.used) continue;
        for (int32_t b = 0; b < f.bins; ++b) f.syn_hist[b] += f.cand_hist[grey][b];
    }
}

// The caller seeds the random numbers. Temperature and power stay fixed throughout, and
// near_levels 0 weighs all levels.
void reference_sweep(Image& image, FilterBank& bank, int32_t visit_order, const AnnealingSchedule& schedule,
                     int32_t near_levels, uint32_t phase) {
    const int32_t levels = bank.greylevel;
    std::vector<float> energy(static_cast<size_t>(levels));
    std::vector<double> p(static_cast<size_t>(levels));
    VisitState pixel;
    for (int32_t u = 0; u < image.rows * image.cols; ++u) {
        if (u == 0)
            pixel = first_visit(visit_order, image.rows, image.cols);
        else
            next_visit(pixel, visit_order, image.rows, image.cols);
        reference_candidate_responses(pixel.row, pixel.col, image, bank);
        reference_candidate_histograms(bank);
        reference_candidate_energies(pixel.row, pixel.col, energy.data(), image, bank, schedule.power);
        int32_t first = 0;
        int32_t end = levels;
        if (near_levels > 0) {
            const int32_t a = image.data[pixel.row][pixel.col];
            // Blocks shift by half their width on alternate pixels of a checkerboard, which phase
            // swaps. With blocks of 8 and level 5, an even sum gives levels 0 to 7 and an odd one
            // 4 to 11.
            first = (pixel.row + pixel.col + static_cast<int32_t>(phase)) % 2 == 1 ? -(near_levels / 2) : 0;
            while (first + near_levels <= a) first += near_levels;
            // The end is taken before first is raised to 0: a block starting at -4 must end at 4,
            // not 8. The current level stays inside, so at least one level is weighed.
            end = std::min(first + near_levels, levels);
            first = std::max(first, 0);
        }
        const int32_t weighed = end - first;
        grey_level_probabilities(energy.data() + first, weighed, bank.used_count, schedule.temp, p.data());
        float total = 0.0f;
        std::vector<double> c(static_cast<size_t>(weighed));
        for (int32_t g = 0; g < weighed; ++g) {
            // The double sum is kept for the comparison, but the running total carries on rounded
            // to float; both roundings affect which level is drawn.
            c[g] = static_cast<double>(total) + p[g];
            total = static_cast<float>(c[g]);
        }
        double r = static_cast<double>(uniform_deviate());
        // Stands when rounding leaves the last cumulative sum below the draw.
        int32_t chosen = end - 1;
        for (int32_t g = 0; g < weighed; ++g)
            if (r <= c[g]) {
                chosen = first + g;
                break;
            }
        reference_commit(pixel.row, pixel.col, chosen, bank);
        reference_add(chosen, bank);
        image.data[pixel.row][pixel.col] = chosen;
    }
}

// Covers a single tap, a one-row kernel, and dense and spread taps. The quarter weights are exact
// in binary, so responses can fall exactly on a mark.
std::vector<Filter> mixed_filters() {
    std::vector<Filter> filters;
    filters.push_back(make_filter(1, 1, {1.0f}, 1, 8, 0.0f, 1.0f));
    filters.push_back(make_filter(3, 3, test_weights(9, 1), 2, 11, -6.0f, 1.2f));
    filters.push_back(make_filter(5, 5, test_weights(25, 2), 1, 15, -4.0f, 0.55f));
    filters.push_back(make_filter(1, 3, test_weights(3, 3), 4, 5, -3.0f, 1.5f));
    // Weights in quarters and bins of half a unit.
    filters.push_back(make_filter(3, 3, {0.25f, -0.5f, 0.25f, 0.75f, -1.0f, 0.25f, 0.0f, 0.5f, -0.25f}, 1, 12, -6.0f, 0.5f));
    // Keeps its place and bins in the bank, so code that confuses bank positions with used filters
    // shows up.
    Filter unused = make_filter(3, 3, test_weights(9, 4), 1, 7, -3.0f, 1.0f);
    unused.used = 0;
    filters.push_back(unused);
    return filters;
}

FilterBank mixed_bank() { return make_bank(mixed_filters()); }
