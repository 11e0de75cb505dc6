// Filters, banks, images and PGM files built in code for the histogram tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "params/parameters.h"

// A kernel of kernel_rows x kernel_cols weights (row by row) dilated by
// spacing, laid out as the loader does, with `bins` zeroed histogram arrays.
inline Filter make_filter(int32_t kernel_rows, int32_t kernel_cols, int32_t spacing, std::vector<float> coef,
                          int32_t bins) {
    Filter filter;
    filter.half_rows = spacing * (kernel_rows / 2);
    filter.half_cols = spacing * (kernel_cols / 2);
    filter.taps = kernel_rows * kernel_cols;
    filter.coef = std::move(coef);
    for (int32_t dr = -filter.half_rows; dr <= filter.half_rows; dr += spacing)
        for (int32_t dc = -filter.half_cols; dc <= filter.half_cols; dc += spacing) {
            filter.row_off.push_back(dr);
            filter.col_off.push_back(dc);
        }
    filter.bins = bins;
    filter.mark.assign(static_cast<size_t>(bins), 0.0f);
    filter.syn_hist.assign(static_cast<size_t>(bins), 0.0f);
    filter.lambda.assign(static_cast<size_t>(bins), 0.0f);
    filter.target_hist.assign(static_cast<size_t>(bins), 0.0f);
    return filter;
}

// The intensity filter: 1 x 1, weight 1.
inline Filter intensity_filter(int32_t bins) { return make_filter(1, 1, 1, {1.0f}, bins); }

// A 1 x 3 kernel whose response is the grey level itself, but which is not
// a 1 x 1 filter: its range is trimmed.
inline Filter pass_through_filter(int32_t bins) { return make_filter(1, 3, 1, {0.0f, 1.0f, 0.0f}, bins); }

inline FilterBank make_bank(std::vector<Filter> filters) {
    FilterBank bank;
    bank.filters = std::move(filters);
    bank.count = static_cast<int32_t>(bank.filters.size());
    bank.used_count = bank.count;
    for (size_t f = 0; f < bank.filters.size(); ++f) {
        bank.filters[f].index = static_cast<int32_t>(f) + 1;
        bank.bin_offset.push_back(bank.total_bins);
        bank.total_bins += bank.filters[f].bins;
        if (bank.filters[f].bins > bank.max_bins) bank.max_bins = bank.filters[f].bins;
    }
    return bank;
}

inline Image make_image(int32_t rows, int32_t cols, const std::vector<int32_t>& cells) {
    Image image;
    image.rows = rows;
    image.cols = cols;
    image.data = alloc_grid<int32_t>(rows, cols);
    image.data.cells = cells;
    return image;
}

// A plain (P2) PGM file of the cells; any integer, negative ones too.
inline std::string plain_pgm(int32_t rows, int32_t cols, const std::vector<int32_t>& cells) {
    std::string text = "P2\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
    for (int32_t v : cells) text += std::to_string(v) + " ";
    return text + "\n";
}

// Parameters whose quantising load keeps every grey value (divisor 1).
inline Parameters texture_params(const std::vector<std::string>& textures, const std::string& observed = "") {
    Parameters params;
    params.greylevel = 256;
    params.input_image = observed;
    params.texture_count = static_cast<int32_t>(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        params.texture_image[i] = textures[i];
        params.texture_name2[i] = "second-" + std::to_string(i);
        params.texture_name3[i] = "third-" + std::to_string(i);
    }
    return params;
}
