// One kernel file into a filter: read, dilate, normalise, lay out the taps.
//
// Kernel file: rows m, cols n (both odd), then m x n weights, row by row.
// The scale index k (0 ... 3) gives the spacing s = 2^k; the kernel then
// covers (2 s (m div 2) + 1) x (2 s (n div 2) + 1) pixels with m x n taps:
//   half_rows = s (m div 2), half_cols = s (n div 2)
//   tap t = a n + b (kernel row a, column b) sits at
//   (row_off, col_off) = ((a - m div 2) s, (b - n div 2) s)
// A kernel larger than 1 x 1 is normalised; a 1 x 1 kernel keeps its weight.
//
// Beyond the odd size, a file is refused (message naming it, then a fatal
// failure) for: no readable size, a side outside 1 ... max_kernel_side, a
// weight missing or not a finite number; and the entry for a scale index
// outside 0 ... 3 or bins outside 1 ... max_filter_bins.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "filters/bank_files.h"
#include "filters/filter_bank.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/files.h"
#include "host/host.h"

void read_kernel(Filter& filter, const char* path, int scale_index) {
    if (scale_index < 0 || scale_index > 3)
        refuse_bank_file(format_text("kernel %s: scale index %d is not 0 to 3", path, scale_index));
    if (filter.bins < 1 || filter.bins > max_filter_bins)
        refuse_bank_file(format_text("kernel %s: %d bins, must be 1 to %d", path, filter.bins, max_filter_bins));

    FileHandle file(open_input_file(path, "r"));
    if (!file) {
        const std::string reason = file_reason(errno);
        mexPrintf(" open kernel file %s error (%s); check the kernel paths of the filter list.\n", shown(path).c_str(),
                  reason.c_str());
        fatal_failure(format_text("cannot open kernel file %s: %s", path, reason.c_str()));
    }
    int32_t rows = 0;
    int32_t cols = 0;
    if (!read_int(file.get(), rows) || !read_int(file.get(), cols))
        refuse_bank_file(format_text("kernel file %s does not begin with its rows and cols", path));
    if (rows % 2 == 0 || cols % 2 == 0) {
        mexPrintf("error: kernel size must be odd number!\n");
        fatal_failure(format_text("kernel file %s: size %d x %d is not odd", path, rows, cols));
    }
    if (rows < 1 || rows > max_kernel_side || cols < 1 || cols > max_kernel_side)
        refuse_bank_file(format_text("kernel file %s: size %d x %d, each side must be 1 to %d", path, rows, cols,
                                     max_kernel_side));

    const int32_t taps = rows * cols;
    const int32_t spacing = 1 << scale_index;
    filter.taps = taps;
    filter.half_rows = spacing * (rows / 2);
    filter.half_cols = spacing * (cols / 2);

    filter.coef.assign(static_cast<size_t>(taps), 0.0f);
    for (int32_t t = 0; t < taps; ++t) {
        float weight = 0.0f;
        // A weight of inf or nan would make every response of the filter a non-number.
        if (!read_float(file.get(), weight) || !std::isfinite(weight))
            refuse_bank_file(
                format_text("kernel file %s: weight %d of %d is missing or not a finite number", path, t + 1, taps));
        filter.coef[t] = weight;
    }

    filter.name = path;
    mexPrintf("  Reading kernel %d  from %s: ", filter.index - 1, shown(path).c_str());
    mexPrintf("size %d x %d, expanded to %d x %d\n", rows, cols, 2 * filter.half_rows + 1, 2 * filter.half_cols + 1);

    if (!is_point_filter(filter)) normalise_kernel(filter);

    filter.row_off.resize(static_cast<size_t>(taps));
    filter.col_off.resize(static_cast<size_t>(taps));
    int32_t t = 0;
    for (int32_t dr = -filter.half_rows; dr <= filter.half_rows; dr += spacing)
        for (int32_t dc = -filter.half_cols; dc <= filter.half_cols; dc += spacing) {
            filter.row_off[t] = dr;
            filter.col_off[t] = dc;
            ++t;
        }
    file.reset();

    const size_t bins = static_cast<size_t>(filter.bins);
    filter.mark.assign(bins, 0.0f);
    filter.syn_hist.assign(bins, 0.0f);
    filter.target_hist.assign(bins, 0.0f);
    filter.lambda.assign(bins, 0.0f);

    filter.cand_resp = FloatGrid{};
    filter.cand_hist = FloatGrid{};
    filter.response = FloatImage{};
    filter.used = 1;
}
