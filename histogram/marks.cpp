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
//
// Each filter on each texture is measured as a task of its own on the run's
// pool (measure_filter_range: responses, range, counts); the lines, the
// sums over the textures and the filter's per-texture bins are then made on
// the calling thread, texture by texture in bank order (record_filter_range),
// so everything is the same for any number of threads.
#include "histogram/marks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filters/response.h"
#include "histogram/response_workspace.h"
#include "histogram/sorted_responses.h"
#include "histogram/texture_load.h"
#include "histogram/trimming.h"
#include "host/console_text.h"
#include "host/host.h"
#include "host/interrupt.h"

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

namespace {

// One filter's range on one texture: what place_texture_range leaves in the
// filter and prints for it.
struct FilterRange {
    float lo = 0;
    float hi = 0;
    float unit = 0;
    std::vector<float> mark;
    std::vector<int64_t> counts;
};

// Per thread: the sorted responses and their keys.
struct SortingWorkspace {
    SortedResponses sorted;
    std::vector<uint32_t> keys;
};

FilterRange measure_filter_range(const Filter& filter, const Image& image, FloatGrid& responses,
                                 SortingWorkspace& sorting) {
    const size_t pixels = static_cast<size_t>(image.rows) * static_cast<size_t>(image.cols);
    const int32_t bins = filter.bins;
    const float threshold = stored(0.1 * static_cast<double>(pixels) / static_cast<double>(bins));
    poll_interrupt();  // a task of the pool: the pool hands the stop to the run's thread
    FilterRange range;
    range.mark.assign(static_cast<size_t>(bins), 0.0f);
    range.counts.assign(static_cast<size_t>(bins), 0);

    compute_responses(filter, image, responses);
    const float* values = responses.cells.data();
    float lo = 1000.0f;
    float hi = -10000.0f;
    for (size_t n = 0; n < pixels; ++n) {
        if (values[n] < lo) lo = values[n];
        if (values[n] > hi) hi = values[n];
    }

    if (is_point_filter(filter)) {
        spread_marks(range.mark.data(), bins, lo, hi);
        range.unit = stored((static_cast<double>(hi) - lo + 1.0) / bins);
        count_bins(values, pixels, range.mark[0], range.unit, bins, range.counts);
    } else if (static_cast<double>(hi) - lo < 0.0001) {
        hi = stored(static_cast<double>(hi) + 0.6);
        lo = stored(static_cast<double>(lo) - 0.5);
        spread_marks(range.mark.data(), bins, lo, hi);
        range.unit = stored((static_cast<double>(hi) - lo) / bins);
        count_bins(values, pixels, range.mark[0], range.unit, bins, range.counts);
    } else {
        sort_responses(values, pixels, sorting.sorted, sorting.keys);
        TrimmedRange trimmed =
            trim_sorted_range(sorting.sorted, bins, threshold, lo, hi, range.mark.data(), range.unit, range.counts);
        lo = trimmed.lo;
        hi = trimmed.hi;
        count_sorted_bins(sorting.sorted, range.mark[0], range.unit, bins, range.counts);
    }
    range.lo = lo;
    range.hi = hi;
    return range;
}

// The filter's bins, lines, accumulation and histogram for one texture.
void record_filter_range(Filter& filter, const FilterRange& range) {
    const int32_t bins = filter.bins;
    filter.mark = range.mark;
    filter.unit = range.unit;
    const float lo = range.lo;
    const float hi = range.hi;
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
    for (int32_t k = 0; k < bins; ++k) sum = stored(static_cast<double>(sum) + static_cast<double>(range.counts[k]));
    for (int32_t k = 0; k < bins; ++k) {
        filter.syn_hist[k] = stored(static_cast<double>(static_cast<float>(range.counts[k])) / sum);
        mexPrintf("%6.4f ", static_cast<double>(filter.syn_hist[k]));
    }
    mexPrintf("\n");
}

// Every filter's range on every image, spread over the pool: ranges[i][f]
// for image i and filter f (filters without bins are skipped).
std::vector<std::vector<FilterRange>> measure_ranges(const FilterBank& bank, const std::vector<const Image*>& images,
                                                     ThreadPool& pool) {
    const size_t filters = bank.filters.size();
    std::vector<std::vector<FilterRange>> ranges(images.size(), std::vector<FilterRange>(filters));
    std::vector<int64_t> cost;
    std::vector<std::pair<size_t, size_t>> work;  // image, filter
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t f = 0; f < filters; ++f) {
            if (bank.filters[f].bins < 1) continue;  // no bin to place
            work.emplace_back(i, f);
            cost.push_back(static_cast<int64_t>(images[i]->rows) * images[i]->cols * (bank.filters[f].taps + 8));
        }
    // Per thread and cell: the responses, their padded image, the sorted
    // values and two arrays of keys.
    ResponseWorkspace workspace;
    prepare_response_workspace(workspace, pool.threads, images, cost, 20);
    std::vector<SortingWorkspace> sorting(static_cast<size_t>(workspace.threads));
    run_tasks_by_cost(
        pool, cost,
        [&](int32_t task, int32_t thread) {
            const auto [i, f] = work[static_cast<size_t>(task)];
            const Image& image = *images[i];
            ranges[i][f] = measure_filter_range(bank.filters[f], image, response_grid(workspace, thread, image),
                                                sorting[static_cast<size_t>(thread)]);
        },
        workspace.threads);
    return ranges;
}

void record_texture_ranges(FilterBank& bank, const std::vector<FilterRange>& ranges) {
    for (size_t f = 0; f < bank.filters.size(); ++f)
        if (bank.filters[f].bins >= 1) record_filter_range(bank.filters[f], ranges[f]);
}

}  // namespace

int place_texture_range(FilterBank& bank, const Image& image, const Parameters&, ThreadPool& pool) {
    // An image without pixels has no range to give.
    if (image.rows <= 0 || image.cols <= 0) return 0;
    record_texture_ranges(bank, measure_ranges(bank, {&image}, pool).front());
    return 0;
}

int place_texture_range(FilterBank& bank, const Image& image, const Parameters& params) {
    ThreadPool calling_thread;
    return place_texture_range(bank, image, params, calling_thread);
}

int compute_marks(const Parameters& params, FilterBank& bank, const InputTextures& textures, ThreadPool& pool) {
    set_start_ranges(bank);
    std::vector<const Image*> usable;
    for (size_t i = 0; i < textures.images.size(); ++i)
        if (texture_usable(textures, i)) usable.push_back(&textures.images[i]);
    const std::vector<std::vector<FilterRange>> ranges = measure_ranges(bank, usable, pool);

    int used = 0;
    for (size_t i = 0; i < textures.images.size(); ++i) {
        const std::string& path = params.texture_image[i];
        mexPrintf("Calculating marks from %s ... \n", shown(file_name(path)).c_str());
        console_flush();
        if (!texture_usable(textures, i)) {
            mexPrintf("Texture '%s' could not be loaded or holds no pixel: it is left out of the bins.\n",
                      shown(path).c_str());
            continue;
        }
        record_texture_ranges(bank, ranges[static_cast<size_t>(used)]);
        ++used;
    }
    if (used == 0) {
        Image working;
        mexPrintf("No input texture could be used: the bins are placed from the observed image '%s'.\n",
                  shown(params.input_image).c_str());
        console_flush();
        if (load_usable_texture(params.input_image, working, params))
            place_texture_range(bank, working, params, pool);
        else
            set_zero_texture_ranges(bank);
        used = 1;
        release_image(working);
    }
    place_final_bins(bank, used);
    return 0;
}

int compute_marks(const Parameters& params, FilterBank& bank) {
    InputTextures textures;
    load_input_textures(params, textures);
    ThreadPool calling_thread;
    compute_marks(params, bank, textures, calling_thread);
    release_input_textures(textures);
    return 0;
}
