// Histogram marks: every filter's bins, placed from the input textures.
//
// Per texture of N pixels and per filter of `bins` bins (place_texture_range):
//   T = 0.1 N / bins; lo, hi = the least and greatest response (from 1000
//   and -10000);
//   1 x 1 kernel:       mark[k] = lo + k (hi - lo) / bins, unit = (hi - lo + 1) / bins
//   hi - lo < 0.0001:   hi += 0.6, lo -= 0.5, mark[k] = lo + k (hi - lo) / bins,
//                       unit = (hi - lo) / bins
//   otherwise:          the trimming passes (histogram/trimming.h)
//   then the texture's histogram (left in syn_hist, counts / their sum) and
//   range_min += lo, range_max += hi (1 x 1 kernel: the least lo and the
//   greatest hi).
// Final bins over the n textures used (compute_marks):
//   1 x 1 kernel: unit = (range_max - range_min + 1) / bins, mark[k] = range_min + k unit
//   other kernel: lo = range_min / n, hi = range_max / n, unit = (hi - lo) / bins,
//                 mark[k] = lo + k unit
// Every value is a float, each expression evaluated in double and rounded
// once when stored.
//
// Textures that cannot be loaded, or that hold no pixel, are left out and
// do not count in n. When no texture is left the observed image stands in
// as the only texture; when that cannot be loaded either, every filter gets
// the bins an image of zeros would give (the run then ends when the targets
// are built), so no bin is ever placed from 0 / 0.
#include "histogram/marks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/response.h"
#include "histogram/texture_load.h"
#include "histogram/trimming.h"
#include "host/console_text.h"
#include "host/host.h"

namespace {

inline float stored(double value) { return static_cast<float>(value); }

// The characters after the last '/', or the whole path.
const char* file_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

void set_start_ranges(FilterBank& bank) {
    for (Filter& filter : bank.filters) {
        filter.range_min = is_point_filter(filter) ? 256.0f : 0.0f;
        filter.range_max = 0.0f;
    }
}

// What one texture of zeros everywhere would have accumulated.
void set_zero_texture_ranges(FilterBank& bank) {
    for (Filter& filter : bank.filters) {
        filter.range_min = is_point_filter(filter) ? 0.0f : -0.5f;
        filter.range_max = is_point_filter(filter) ? 0.0f : 0.6f;
    }
}

void place_final_bins(FilterBank& bank, int textures_used) {
    const double n = static_cast<double>(static_cast<float>(textures_used));
    for (Filter& filter : bank.filters) {
        if (filter.bins < 1) continue;
        const double bins = static_cast<double>(filter.bins);
        float lo;
        if (is_point_filter(filter)) {
            lo = filter.range_min;
            filter.unit = stored((static_cast<double>(filter.range_max) - lo + 1.0) / bins);
        } else {
            lo = stored(static_cast<double>(filter.range_min) / n);
            const float hi = stored(static_cast<double>(filter.range_max) / n);
            filter.unit = stored((static_cast<double>(hi) - lo) / bins);
        }
        for (int32_t k = 0; k < filter.bins; ++k)
            filter.mark[k] = stored(static_cast<double>(lo) + static_cast<double>(k) * filter.unit);
    }
}

}  // namespace

int place_texture_range(FilterBank& bank, const Image& image, const Parameters&) {
    // An image without pixels has no range to give.
    if (image.rows <= 0 || image.cols <= 0) return 0;
    const size_t pixels = static_cast<size_t>(image.rows) * static_cast<size_t>(image.cols);
    int32_t widest = bank.max_bins;
    for (const Filter& filter : bank.filters) widest = std::max(widest, filter.bins);
    std::vector<int64_t> counts(static_cast<size_t>(std::max(widest, 1)));
    FloatGrid responses = alloc_grid<float>(image.rows, image.cols);
    const float* values = responses.cells.data();

    for (Filter& filter : bank.filters) {
        if (filter.bins < 1) continue;  // no bin to place
        const int32_t bins = filter.bins;
        const float threshold = stored(0.1 * static_cast<double>(pixels) / static_cast<double>(bins));

        compute_responses(filter, image, responses);
        float lo = 1000.0f;
        float hi = -10000.0f;
        for (size_t n = 0; n < pixels; ++n) {
            if (values[n] < lo) lo = values[n];
            if (values[n] > hi) hi = values[n];
        }

        if (is_point_filter(filter)) {
            spread_marks(filter.mark.data(), bins, lo, hi);
            filter.unit = stored((static_cast<double>(hi) - lo + 1.0) / bins);
        } else if (static_cast<double>(hi) - lo < 0.0001) {
            hi = stored(static_cast<double>(hi) + 0.6);
            lo = stored(static_cast<double>(lo) - 0.5);
            spread_marks(filter.mark.data(), bins, lo, hi);
            filter.unit = stored((static_cast<double>(hi) - lo) / bins);
        } else {
            TrimmedRange range =
                trim_range(values, pixels, bins, threshold, lo, hi, filter.mark.data(), filter.unit, counts);
            lo = range.lo;
            hi = range.hi;
        }

        count_bins(values, pixels, filter.mark[0], filter.unit, bins, counts);
        mexPrintf("\tParameters: ");
        mexPrintf("min = %6.4f max=%6.4f unit=%6.4f\n", static_cast<double>(lo), static_cast<double>(hi),
                  static_cast<double>(filter.unit));

        if (is_point_filter(filter)) {
            if (lo < filter.range_min) filter.range_min = lo;
            if (hi > filter.range_max) filter.range_max = hi;
        } else {
            filter.range_min = stored(static_cast<double>(filter.range_min) + lo);
            filter.range_max = stored(static_cast<double>(filter.range_max) + hi);
        }

        float sum = 0.0f;
        for (int32_t k = 0; k < bins; ++k) sum = stored(static_cast<double>(sum) + static_cast<double>(counts[k]));
        for (int32_t k = 0; k < bins; ++k) {
            filter.syn_hist[k] = stored(static_cast<double>(static_cast<float>(counts[k])) / sum);
            mexPrintf("%6.4f ", static_cast<double>(filter.syn_hist[k]));
        }
        mexPrintf("\n");
    }
    free_grid(responses);
    return 0;
}

int compute_marks(const Parameters& params, FilterBank& bank) {
    set_start_ranges(bank);
    Image working;
    int used = 0;
    const int listed = input_texture_count(params);
    for (int i = 0; i < listed; ++i) {
        const std::string& path = params.texture_image[static_cast<size_t>(i)];
        mexPrintf("Calculating marks from %s ... \n", shown(file_name(path)).c_str());
        console_flush();
        if (!load_usable_texture(path, working, params)) {
            mexPrintf("Texture '%s' could not be loaded or holds no pixel: it is left out of the bins.\n",
                      shown(path).c_str());
            continue;
        }
        place_texture_range(bank, working, params);
        ++used;
    }
    if (used == 0) {
        mexPrintf("No input texture could be used: the bins are placed from the observed image '%s'.\n",
                  shown(params.input_image).c_str());
        console_flush();
        if (load_usable_texture(params.input_image, working, params)) {
            place_texture_range(bank, working, params);
            used = 1;
        } else {
            set_zero_texture_ranges(bank);
            used = 1;
        }
    }
    place_final_bins(bank, used);
    release_image(working);
    return 0;
}
