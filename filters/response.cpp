#include "filters/response.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "host/interrupt.h"
#include "special/processor.h"

float filter_response(const Filter& filter, const Image& image, int32_t row, int32_t col) {
    float sum = 0.0f;
    for (int32_t t = 0; t < filter.taps; ++t) {
        int32_t r = wrap_index(static_cast<int64_t>(row) + filter.row_off[t], image.rows);
        int32_t c = wrap_index(static_cast<int64_t>(col) + filter.col_off[t], image.cols);
        sum = static_cast<float>(static_cast<double>(sum) +
                                 static_cast<double>(filter.coef[t]) * static_cast<double>(image.data[r][c]));
    }
    return sum;
}

namespace {

// The vectors below never cross a call boundary (everything that takes or
// returns one is inlined), so the ABI note about passing them is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

using Double4 = double __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

__attribute__((always_inline)) inline Double4 load_cells(const int32_t* cells) {
    Int4 v;
    std::memcpy(&v, cells, sizeof v);
    return __builtin_convertvector(v, Double4);
}

// One tap added to four running sums: the product in double, the sum
// rounded to float after the addition, exactly as filter_response does.
__attribute__((always_inline)) inline Double4 add_tap(Double4 sum, Double4 weight, const int32_t* cells) {
    return __builtin_convertvector(__builtin_convertvector(sum + weight * load_cells(cells), Float4), Double4);
}

__attribute__((always_inline)) inline void store_sums(float* out, Double4 sum) {
    Float4 f = __builtin_convertvector(sum, Float4);
    std::memcpy(out, &f, sizeof f);
}

// The responses of one row of pixels whose every tap lies in cells: centre
// is the row's first pixel, offset[t] the distance of tap t from a pixel.
// Sixteen pixels at a time (four independent sums hide the latency of the
// rounding), the taps in order for each pixel.
__attribute__((always_inline)) inline void response_row_body(const int32_t* centre, const int64_t* offset,
                                                             const double* weight, int32_t taps, int32_t cols,
                                                             float* out) {
    int32_t j = 0;
    for (; j + 16 <= cols; j += 16) {
        Double4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
        for (int32_t t = 0; t < taps; ++t) {
            const int32_t* cells = centre + offset[t] + j;
            const Double4 w = {weight[t], weight[t], weight[t], weight[t]};
            s0 = add_tap(s0, w, cells);
            s1 = add_tap(s1, w, cells + 4);
            s2 = add_tap(s2, w, cells + 8);
            s3 = add_tap(s3, w, cells + 12);
        }
        store_sums(out + j, s0);
        store_sums(out + j + 4, s1);
        store_sums(out + j + 8, s2);
        store_sums(out + j + 12, s3);
    }
    for (; j < cols; ++j) {
        float sum = 0.0f;
        for (int32_t t = 0; t < taps; ++t)
            sum = static_cast<float>(static_cast<double>(sum) + weight[t] * static_cast<double>(centre[offset[t] + j]));
        out[j] = sum;
    }
}

using ResponseRowKernel = void (*)(const int32_t*, const int64_t*, const double*, int32_t, int32_t, float*);

void response_row_plain(const int32_t* centre, const int64_t* offset, const double* weight, int32_t taps,
                        int32_t cols, float* out) {
    response_row_body(centre, offset, weight, taps, cols, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void response_row_wide(const int32_t* centre, const int64_t* offset,
                                                       const double* weight, int32_t taps, int32_t cols,
                                                       float* out) {
    response_row_body(centre, offset, weight, taps, cols, out);
}
#endif

// The row kernel, chosen once for the processor.
ResponseRowKernel response_row_kernel() {
#if defined(__x86_64__) || defined(__i386__)
    static const ResponseRowKernel chosen = processor_features().avx ? response_row_wide : response_row_plain;
    return chosen;
#else
    return response_row_plain;
#endif
}

// The image with a periodic margin of reach_rows rows and reach_cols
// columns on every side, so that every tap of every pixel is a direct index.
struct PaddedImage {
    std::vector<int32_t> cells;
    int32_t cols = 0;  // cells per padded row
};

PaddedImage pad_periodically(const Image& image, int32_t reach_rows, int32_t reach_cols) {
    PaddedImage padded;
    const int32_t rows = image.rows + 2 * reach_rows;
    padded.cols = image.cols + 2 * reach_cols;
    padded.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(padded.cols));
    std::vector<int32_t> source_col(static_cast<size_t>(padded.cols));
    for (int32_t b = 0; b < padded.cols; ++b)
        source_col[static_cast<size_t>(b)] = wrap_index(static_cast<int64_t>(b) - reach_cols, image.cols);
    for (int32_t a = 0; a < rows; ++a) {
        const int32_t* source = image.data[wrap_index(static_cast<int64_t>(a) - reach_rows, image.rows)];
        int32_t* row = padded.cells.data() + static_cast<size_t>(a) * static_cast<size_t>(padded.cols);
        for (int32_t b = 0; b < padded.cols; ++b) row[b] = source[source_col[static_cast<size_t>(b)]];
    }
    return padded;
}

// A margin far wider than the image (a dilated kernel on a tiny image)
// would cost more memory than the wrapped indexing it saves.
bool margin_worth_padding(const Image& image, int32_t reach_rows, int32_t reach_cols) {
    const int64_t cells = static_cast<int64_t>(image.rows) * image.cols;
    const int64_t padded = (static_cast<int64_t>(image.rows) + 2 * static_cast<int64_t>(reach_rows)) *
                           (static_cast<int64_t>(image.cols) + 2 * static_cast<int64_t>(reach_cols));
    return padded <= 16 * cells + 65536;
}

// The interior on direct indices, every other pixel wrapped tap by tap.
void compute_responses_wrapped(const Filter& filter, const Image& image, FloatGrid& out) {
    const int32_t rows = image.rows;
    const int32_t cols = image.cols;
    const int32_t taps = filter.taps;
    const float* coef = filter.coef.data();
    std::vector<int64_t> linear(static_cast<size_t>(taps));
    for (int32_t t = 0; t < taps; ++t)
        linear[t] = static_cast<int64_t>(filter.row_off[t]) * cols + filter.col_off[t];
    const int32_t* cells = image.data.cells.data();
    for (int32_t i = 0; i < rows; ++i) {
        poll_interrupt();  // a row of a large texture under a wide kernel takes a while
        bool row_inside = i >= filter.half_rows && i < rows - filter.half_rows;
        float* out_row = out[i];
        for (int32_t j = 0; j < cols; ++j) {
            if (row_inside && j >= filter.half_cols && j < cols - filter.half_cols) {
                const int32_t* centre = cells + static_cast<int64_t>(i) * cols + j;
                float sum = 0.0f;
                for (int32_t t = 0; t < taps; ++t)
                    sum = static_cast<float>(static_cast<double>(sum) +
                                             static_cast<double>(coef[t]) * static_cast<double>(centre[linear[t]]));
                out_row[j] = sum;
            } else {
                out_row[j] = filter_response(filter, image, i, j);
            }
        }
    }
}

}  // namespace

void compute_responses(const Filter& filter, const Image& image, FloatGrid& out) {
    if (image.rows <= 0 || image.cols <= 0) return;
    int32_t reach_rows = 0;
    int32_t reach_cols = 0;
    for (int32_t t = 0; t < filter.taps; ++t) {
        reach_rows = std::max(reach_rows, std::abs(filter.row_off[t]));
        reach_cols = std::max(reach_cols, std::abs(filter.col_off[t]));
    }
    if (!margin_worth_padding(image, reach_rows, reach_cols)) {
        compute_responses_wrapped(filter, image, out);
        return;
    }
    const PaddedImage padded = pad_periodically(image, reach_rows, reach_cols);
    std::vector<int64_t> offset(static_cast<size_t>(filter.taps));
    std::vector<double> weight(static_cast<size_t>(filter.taps));
    for (int32_t t = 0; t < filter.taps; ++t) {
        offset[static_cast<size_t>(t)] = static_cast<int64_t>(filter.row_off[t]) * padded.cols + filter.col_off[t];
        weight[static_cast<size_t>(t)] = static_cast<double>(filter.coef[t]);
    }
    const ResponseRowKernel kernel = response_row_kernel();
    for (int32_t i = 0; i < image.rows; ++i) {
        poll_interrupt();  // a row of a large texture under a wide kernel takes a while
        const int32_t* centre = padded.cells.data() +
                                static_cast<size_t>(i + reach_rows) * static_cast<size_t>(padded.cols) +
                                static_cast<size_t>(reach_cols);
        kernel(centre, offset.data(), weight.data(), filter.taps, image.cols, out[i]);
    }
}
