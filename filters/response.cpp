#include "filters/response.h"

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

void compute_responses(const Filter& filter, const Image& image, FloatGrid& out) {
    const int32_t rows = image.rows;
    const int32_t cols = image.cols;
    const int32_t taps = filter.taps;
    const float* coef = filter.coef.data();
    // Offsets of every tap into the contiguous cells, for the interior.
    std::vector<int64_t> linear(static_cast<size_t>(taps));
    for (int32_t t = 0; t < taps; ++t)
        linear[t] = static_cast<int64_t>(filter.row_off[t]) * cols + filter.col_off[t];
    const int32_t* cells = image.data.cells.data();
    for (int32_t i = 0; i < rows; ++i) {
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
