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
//   terms, one slot per count modulo a power of two above taps, checked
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

namespace {

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int32_t term_slots_for(int32_t taps) {
    int32_t slots = 8;
    while (slots <= taps && slots < (1 << 12)) slots <<= 1;
    return slots;
}

// The cell of row r, column c (any integers) of a periodic rows x cols image.
int64_t wrapped_cell(int64_t r, int64_t c, int32_t rows, int32_t cols) {
    int32_t wr = (r >= 0 && r < rows) ? static_cast<int32_t>(r) : wrap_index(r, rows);
    int32_t wc = (c >= 0 && c < cols) ? static_cast<int32_t>(c) : wrap_index(c, cols);
    return static_cast<int64_t>(wr) * cols + wc;
}

// Fill sampler_pos with the cells P_k of the pixel (row, col). Away from the
// border band the cells are the centre plus the interior offsets.
const int64_t* locate(Filter& filter, int32_t row, int32_t col, int32_t rows, int32_t cols) {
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
        for (int32_t k = 0; k < taps; ++k)
            pos[k] = wrapped_cell(static_cast<int64_t>(row) + filter.row_off[k],
                                  static_cast<int64_t>(col) + filter.col_off[k], rows, cols);
    }
    filter.sampler_pos_row = row;
    filter.sampler_pos_col = col;
    filter.sampler_pos_rows = rows;
    filter.sampler_pos_cols = cols;
    return pos;
}

// Four-lane vectors: the per-tap loops below run on them so that every
// target vectorises them alike; each lane does exactly the scalar operation.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One row of candidate responses: out[k] = float(double(base[k]) + step * weight[k]).
void shifted_responses(const float* base, const double* weight, double step, float* out, int32_t taps) {
    int32_t k = 0;
    for (; k + 4 <= taps; k += 4) {
        Double4 w;
        std::memcpy(&w, weight + k, sizeof w);
        Double4 sum = __builtin_convertvector(load4(base + k), Double4) + step * w;
        Float4 rounded = __builtin_convertvector(sum, Float4);
        std::memcpy(out + k, &rounded, sizeof rounded);
    }
    for (; k < taps; ++k) out[k] = static_cast<float>(static_cast<double>(base[k]) + step * weight[k]);
}

// The bin rule for whole rows, without the double division where it cannot
// matter. With x = float(v - mark0) * float(1 / unit) (relative error below
// 2^-21 of the exact quotient, its float rounding included), bin(v) =
// clamp(floor(x + 1/2)) unless x lies within 2^-20 (x + 1) of a half-integer,
// the only places where the exact quotient can round to the other side.
// Those lanes, and values too large for the float difference, take
// bin_index itself.
struct BinPlacer {
    float mark0;
    float unit;
    int32_t bins;
    float reciprocal;
    bool fast;

    BinPlacer(const Filter& filter) : mark0(filter.mark[0]), unit(filter.unit), bins(filter.bins) {
        reciprocal = static_cast<float>(1.0 / static_cast<double>(unit));
        fast = std::isnormal(unit) && std::isnormal(reciprocal) && std::fabs(mark0) < 1e30f &&
               std::fabs(unit) < 1e30f && std::fabs(unit) > 1e-30f && bins < (1 << 20);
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
            const Float4 top = Float4{} + static_cast<float>(bins);
            const Int4 last = Int4{} + (bins - 1);
            for (; k + 4 <= taps; k += 4) {
                const Float4 v = load4(values + k);
                Float4 x = (v - mark0) * reciprocal;
                const Int4 above_zero = x > 0.0f;
                x = reinterpret_cast<Float4>(reinterpret_cast<Int4>(x) & above_zero);  // NaN too
                const Int4 below_top = x < top;
                x = reinterpret_cast<Float4>((reinterpret_cast<Int4>(x) & below_top) |
                                             (reinterpret_cast<Int4>(top) & ~below_top));
                const Float4 shifted = x + 0.5f;
                const Int4 whole = __builtin_convertvector(shifted, Int4);
                const Float4 fraction = shifted - __builtin_convertvector(whole, Float4);
                const Float4 one_minus = 1.0f - fraction;
                const Int4 nearer_low = fraction < one_minus;
                const Float4 distance = reinterpret_cast<Float4>((reinterpret_cast<Int4>(fraction) & nearer_low) |
                                                                 (reinterpret_cast<Int4>(one_minus) & ~nearer_low));
                const Int4 doubtful = (distance <= (x + 1.0f) * 0x1p-20f) | ~(v < 1e30f) | ~(v > -1e30f);
                const Int4 over = whole > last;
                const Int4 bin = (whole & ~over) | (last & over);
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
            Int4 c0, c1, c2, c3;
            std::memcpy(&c0, lane0 + b, sizeof c0);
            std::memcpy(&c1, lane1 + b, sizeof c1);
            std::memcpy(&c2, lane2 + b, sizeof c2);
            std::memcpy(&c3, lane3 + b, sizeof c3);
            const Float4 total = __builtin_convertvector((c0 + c1) + (c2 + c3), Float4);
            std::memcpy(hist + b, &total, sizeof total);
        }
        for (; b < bins; ++b) hist[b] = static_cast<float>((lane0[b] + lane1[b]) + (lane2[b] + lane3[b]));
        std::memset(lanes, 0, sizeof(int32_t) * 4 * static_cast<size_t>(stride));
    }
};

// The term of one bin at a count: float(pow(|d|, power)) with
// d = float(count - target), from the bin's cache when its slot holds d.
struct TermCache {
    float* key;
    float* term;
    int32_t mask;
    double power;

    float at(double count, float target) {
        const float d = static_cast<float>(count - static_cast<double>(target));
        const int32_t slot = (count >= 0.0 && count < 1073741824.0) ? (static_cast<int32_t>(count) & mask) : 0;
        if (key[slot] == d) return term[slot];
        const float t = static_cast<float>(std::pow(std::fabs(static_cast<double>(d)), power));
        key[slot] = d;
        term[slot] = t;
        return t;
    }
};

void check_term_cache(Filter& filter, float power) {
    const uint32_t bits = float_bits(power);
    if (filter.sampler_term_valid && filter.sampler_term_power == bits) return;
    std::fill(filter.sampler_term_key.begin(), filter.sampler_term_key.end(),
              std::numeric_limits<float>::quiet_NaN());
    filter.sampler_term_power = bits;
    filter.sampler_term_valid = true;
}

}  // namespace

void prepare_candidate_scratch(Filter& filter, int32_t cols) {
    const int32_t taps = filter.taps;
    const size_t tap_count = static_cast<size_t>(std::max(taps, 0));
    if (filter.sampler_rev_coef.size() != tap_count) {
        filter.sampler_rev_coef.resize(tap_count);
        for (int32_t k = 0; k < taps; ++k) filter.sampler_rev_coef[k] = static_cast<double>(filter.coef[taps - 1 - k]);
        filter.sampler_pos.assign(tap_count, 0);
        filter.sampler_reach_rows = 0;
        filter.sampler_reach_cols = 0;
        for (int32_t k = 0; k < taps; ++k) {
            filter.sampler_reach_rows = std::max(filter.sampler_reach_rows, std::abs(filter.row_off[k]));
            filter.sampler_reach_cols = std::max(filter.sampler_reach_cols, std::abs(filter.col_off[k]));
        }
        filter.sampler_offset_cols = -1;
        filter.sampler_pos_row = -1;
    }
    if (filter.sampler_offset_cols != cols) {
        filter.sampler_offset.resize(tap_count);
        for (int32_t k = 0; k < taps; ++k)
            filter.sampler_offset[k] = static_cast<int64_t>(filter.row_off[k]) * cols + filter.col_off[k];
        filter.sampler_offset_cols = cols;
        filter.sampler_pos_row = -1;
    }
    const size_t lane_count = 4 * 4 * ((static_cast<size_t>(std::max(filter.bins, 0)) + 3) / 4);
    if (filter.sampler_lane_counts.size() != lane_count) filter.sampler_lane_counts.assign(lane_count, 0);
    const int32_t slots = term_slots_for(taps);
    const size_t cache_size = static_cast<size_t>(std::max(filter.bins, 0)) * static_cast<size_t>(slots);
    if (filter.sampler_term_slots != slots || filter.sampler_term_key.size() != cache_size) {
        filter.sampler_term_slots = slots;
        filter.sampler_term_key.assign(cache_size, std::numeric_limits<float>::quiet_NaN());
        filter.sampler_term.assign(cache_size, 0.0f);
        filter.sampler_term_valid = false;
    }
}

void compute_candidate_responses(int32_t row, int32_t col, const Image& synthesized, FilterBank& bank) {
    const int32_t levels = bank.greylevel;
    const int32_t current = synthesized.data[row][col];
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        prepare_candidate_scratch(filter, synthesized.cols);
        const int32_t taps = filter.taps;
        const int64_t* pos = locate(filter, row, col, synthesized.rows, synthesized.cols);
        const float* cells = filter.response.data.cells.data();
        float* unchanged = filter.cand_resp[current];
        for (int32_t k = 0; k < taps; ++k) unchanged[k] = cells[pos[k]];
        const double* weight = filter.sampler_rev_coef.data();
        for (int32_t g = 0; g < levels; ++g) {
            if (g == current) continue;
            const double step = static_cast<double>(static_cast<float>(g - current));
            shifted_responses(unchanged, weight, step, filter.cand_resp[g], taps);
        }
    }
}

void compute_candidate_histograms(FilterBank& bank) {
    const int32_t levels = bank.greylevel;
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        prepare_candidate_scratch(filter, filter.response.cols);
        const BinPlacer placer(filter);
        int32_t* lanes = filter.sampler_lane_counts.data();
        const int32_t stride = static_cast<int32_t>(filter.sampler_lane_counts.size() / 4);
        for (int32_t g = 0; g < levels; ++g)
            placer.count(filter.cand_resp[g], filter.taps, filter.cand_hist[g], lanes, stride);
    }
}

void candidate_energies(int32_t row, int32_t col, float* energy, const Image& synthesized, FilterBank& bank,
                        float power) {
    const int32_t levels = bank.greylevel;
    const int32_t current = synthesized.data[row][col];
    for (int32_t g = 0; g < levels; ++g) energy[g] = 0.0f;
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        prepare_candidate_scratch(filter, synthesized.cols);
        check_term_cache(filter, power);
        const int32_t bins = filter.bins;
        float* syn = filter.syn_hist.data();
        const float* local = filter.cand_hist[current];
        for (int32_t b = 0; b < bins; ++b) syn[b] -= local[b];

        const float* target = filter.target_hist.data();
        const float* hist = filter.cand_hist.cells.data();
        const int32_t slots = filter.sampler_term_slots;
        TermCache cache{filter.sampler_term_key.data(), filter.sampler_term.data(), slots - 1,
                        static_cast<double>(power)};
        for (int32_t b = 0; b < bins; ++b) {
            const double count = static_cast<double>(syn[b]);
            const float unchanged = cache.at(count, target[b]);
            const float* column = hist + b;
            for (int32_t g = 0; g < levels; ++g) {
                const float h = column[static_cast<size_t>(g) * static_cast<size_t>(bins)];
                const float t = h == 0.0f ? unchanged : cache.at(static_cast<double>(h) + count, target[b]);
                energy[g] += t;
            }
            cache.key += slots;
            cache.term += slots;
        }
    }
}

void commit_candidate_responses(int32_t row, int32_t col, int32_t grey, FilterBank& bank) {
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        FloatImage& response = filter.response;
        prepare_candidate_scratch(filter, response.cols);
        const int64_t* pos = locate(filter, row, col, response.rows, response.cols);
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
