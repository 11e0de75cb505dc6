// Local candidate evaluation: one visited pixel (row, col) holding grey level
// a, every candidate grey level g at once.
//
//   P_k             = ((row + row_off[k]) mod rows, (col + col_off[k]) mod cols)
//   cand_resp[g][k] = response[P_k]                                        (g = a)
//                   = float(double(response[P_k]) +
//                           double(float(g - a)) * double(coef[taps-1-k]))  (g != a)
//   cand_hist[g][b] = #{k : bin(cand_resp[g][k]) = b}
//   syn_hist[b]    -= cand_hist[a][b]
//   d               = float(double(cand_hist[g][b]) + double(syn_hist[b]) - double(target_hist[b]))
//   energy[g]       = float(energy[g] + float(pow(fabs(double(d)), double(power))))
//                     over the used filters in bank order, then the bins in order.
//
// The arithmetic is exactly that; what makes it fast is where it is done:
// - away from the border band the positions are cell indices centre + offset;
// - the per-tap loops run over contiguous arrays with no branches;
// - |d|^power depends on d alone, and d on the bin's count alone, which
//   changes little from update to update: each bin keeps a small cache of
//   terms, one slot per count modulo a power of two above taps (and 256 at least), checked
//   against the stored d, so pow() runs only for a (d, power) not seen in
//   its slot.
#include "sampler/candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "filters/response.h"
#include "histogram/bin_rule.h"
#include "sampler/scratch.h"
#include "sampler/vector_types.h"

namespace {

// The per-tap loops below run on four-lane vectors so that every target
// vectorises them alike; each lane does exactly the scalar operation.
#include "sampler/sampler_rules.inc"

F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One row of candidate responses: out[k] = candidate_response(base[k], step, weight[k]).
void shifted_responses(const float* base, const double* weight, double step, float* out, int32_t taps) {
    int32_t k = 0;
    for (; k + 4 <= taps; k += 4) {
        D4 w;
        std::memcpy(&w, weight + k, sizeof w);
        const F4 rounded = candidate_responses(__builtin_convertvector(load4(base + k), D4), D4{} + step, w);
        std::memcpy(out + k, &rounded, sizeof rounded);
    }
    for (; k < taps; ++k) out[k] = candidate_response(static_cast<double>(base[k]), step, weight[k]);
}

// The bin rule for whole rows, without the double division where it cannot
// matter: the guess of the float quotient, and bin_index itself for a group
// of four with a doubtful lane.
struct BinPlacer {
    float mark0;
    float unit;
    int32_t bins;
    float reciprocal;
    bool fast;

    BinPlacer(const Filter& filter) : mark0(filter.mark[0]), unit(filter.unit), bins(filter.bins) {
        reciprocal = static_cast<float>(1.0 / static_cast<double>(unit));
        fast = quotient_guesses_bins(mark0, unit, bins);
    }

    // hist[b] := the number of values in bin b. The four lanes count into
    // their own rows of lanes (4 x stride, all 0 on entry and on return), so
    // that repeated bins do not wait on one another.
    void count(const float* values, int32_t taps, float* hist, int32_t* lanes, int32_t stride) const {
        int32_t* lane0 = lanes;
        int32_t* lane1 = lanes + stride;
        int32_t* lane2 = lanes + 2 * stride;
        int32_t* lane3 = lanes + 3 * stride;
        int32_t k = 0;
        if (fast) {
            for (; k + 4 <= taps; k += 4) {
                I4 doubtful;
                const I4 bin = guess_bins(load4(values + k), mark0, reciprocal, bins, doubtful);
                if (doubtful[0] | doubtful[1] | doubtful[2] | doubtful[3]) {
                    ++lane0[bin_index(values[k], mark0, unit, bins)];
                    ++lane1[bin_index(values[k + 1], mark0, unit, bins)];
                    ++lane2[bin_index(values[k + 2], mark0, unit, bins)];
                    ++lane3[bin_index(values[k + 3], mark0, unit, bins)];
                } else {
                    ++lane0[bin[0]];
                    ++lane1[bin[1]];
                    ++lane2[bin[2]];
                    ++lane3[bin[3]];
                }
            }
        }
        for (; k < taps; ++k) ++lane0[bin_index(values[k], mark0, unit, bins)];
        int32_t b = 0;
        for (; b + 4 <= bins; b += 4) {
            I4 c0, c1, c2, c3;
            std::memcpy(&c0, lane0 + b, sizeof c0);
            std::memcpy(&c1, lane1 + b, sizeof c1);
            std::memcpy(&c2, lane2 + b, sizeof c2);
            std::memcpy(&c3, lane3 + b, sizeof c3);
            const F4 total = __builtin_convertvector((c0 + c1) + (c2 + c3), F4);
            std::memcpy(hist + b, &total, sizeof total);
        }
        for (; b < bins; ++b) hist[b] = static_cast<float>((lane0[b] + lane1[b]) + (lane2[b] + lane3[b]));
        std::memset(lanes, 0, sizeof(int32_t) * 4 * static_cast<size_t>(stride));
    }
};

}  // namespace

namespace {

// The scratch of the filter laid out for the image, the grey levels and power.
void prepare(const Filter& filter, FilterScratch& scratch, const FloatImage& response, int32_t levels,
             uint32_t power) {
    prepare_sampler_scratch(filter, scratch, scratch_key(filter, response.rows, response.cols, levels, power));
}

}  // namespace

void compute_candidate_responses(int32_t row, int32_t col, const Image& synthesized, FilterBank& bank,
                                 SamplerState& state) {
    const int32_t levels = bank.greylevel;
    const int32_t current = synthesized.data[row][col];
    check_sampler_filters(bank, state);
    for (FilterScratch& scratch : state.filters) {
        Filter& filter = bank.filters[scratch.filter];
        prepare(filter, scratch, filter.response, levels, scratch.key.power);
        const int32_t taps = filter.taps;
        const int64_t* pos = locate_taps(filter, scratch, row, col);
        const float* cells = filter.response.data.cells.data();
        float* unchanged = filter.cand_resp[current];
        for (int32_t k = 0; k < taps; ++k) unchanged[k] = cells[pos[k]];
        const double* weight = scratch.plan.rev_coef.data();
        for (int32_t g = 0; g < levels; ++g) {
            if (g == current) continue;
            const double step = static_cast<double>(static_cast<float>(g - current));
            shifted_responses(unchanged, weight, step, filter.cand_resp[g], taps);
        }
    }
}

void compute_candidate_histograms(FilterBank& bank, SamplerState& state) {
    const int32_t levels = bank.greylevel;
    check_sampler_filters(bank, state);
    for (FilterScratch& scratch : state.filters) {
        Filter& filter = bank.filters[scratch.filter];
        prepare(filter, scratch, filter.response, levels, scratch.key.power);
        const BinPlacer placer(filter);
        int32_t* lanes = scratch.counts.lane_counts.data();
        const int32_t stride = static_cast<int32_t>(scratch.counts.lane_counts.size() / 4);
        for (int32_t g = 0; g < levels; ++g)
            placer.count(filter.cand_resp[g], filter.taps, filter.cand_hist[g], lanes, stride);
    }
}

void candidate_energies(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                        SamplerState& state, float power) {
    const int32_t levels = bank.greylevel;
    const int32_t current = synthesized.data[row][col];
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    check_sampler_filters(bank, state);
    for (FilterScratch& scratch : state.filters) {
        Filter& filter = bank.filters[scratch.filter];
        prepare(filter, scratch, filter.response, levels, float_bits(power));
        const int32_t bins = filter.bins;
        float* syn = filter.syn_hist.data();
        const float* local = filter.cand_hist[current];
        for (int32_t b = 0; b < bins; ++b) syn[b] -= local[b];

        const float* target = filter.target_hist.data();
        const float* hist = filter.cand_hist.cells.data();
        TermCache cache = term_cache_of(scratch, power);
        for (int32_t b = 0; b < bins; ++b) {
            const double count = static_cast<double>(syn[b]);
            const float unchanged = cache.at(count, target[b]);
            const float* column = hist + b;
            for (int32_t g = 0; g < levels; ++g) {
                const float h = column[static_cast<size_t>(g) * static_cast<size_t>(bins)];
                const float t = h == 0.0f ? unchanged : cache.at(static_cast<double>(h) + count, target[b]);
                energy[g] += t;
            }
            cache.next_bin();
        }
    }
}

void commit_candidate_responses(int32_t row, int32_t col, int32_t grey, FilterBank& bank, SamplerState& state) {
    check_sampler_filters(bank, state);
    for (FilterScratch& scratch : state.filters) {
        Filter& filter = bank.filters[scratch.filter];
        FloatImage& response = filter.response;
        prepare(filter, scratch, response, bank.greylevel, scratch.key.power);
        const int64_t* pos = locate_taps(filter, scratch, row, col);
        float* cells = response.data.cells.data();
        const float* chosen = filter.cand_resp[grey];
        // In tap order: where two taps share a cell the later one's value stays.
        for (int32_t k = 0; k < filter.taps; ++k) cells[pos[k]] = chosen[k];
    }
}

void add_candidate_histogram(int32_t grey, FilterBank& bank) {
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        float* syn = filter.syn_hist.data();
        const float* chosen = filter.cand_hist[grey];
        for (int32_t b = 0; b < filter.bins; ++b) syn[b] += chosen[b];
    }
}
