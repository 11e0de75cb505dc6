/*
 * Turns filter responses into normalised histograms in two stages. measure_filter_histograms makes
 * one task per pair of image and filter and spreads them over the pool; a task writes its own slot
 * of the results and uses its thread's grid, so the tasks need no lock. record_filter_histograms
 * then takes one image's row of results, copies it into the bank and prints it in bank order. The
 * bins must be placed before measuring, because binning reads each filter's mark and unit.
 */
#include "histogram/filter_histograms.h"

#include <cstddef>

#include "filters/response.h"
#include "histogram/bin_rule.h"
#include "histogram/response_workspace.h"
#include "host/host.h"

namespace {

// An image without pixels (rows or cols not positive) counts as 0 x 0.
int32_t pixel_count(const Image& image) { return image.rows > 0 && image.cols > 0 ? image.rows * image.cols : 0; }

// Without pixels no response is computed, and low and high keep their starting values of 1000 and
// -10000. A NaN response fails both comparisons, so it leaves the range alone yet still counts in
// bin 0.
FilterHistogram measure_filter_histogram(const Filter& filter, const Image& image, FloatGrid& responses) {
    const size_t pixels = static_cast<size_t>(pixel_count(image));
    FilterHistogram result;
    if (pixels > 0) compute_responses(filter, image, responses);
    const float* values = responses.cells.data();
    for (size_t n = 0; n < pixels; ++n) {
        if (values[n] < result.low) result.low = values[n];
        if (values[n] > result.high) result.high = values[n];
    }
    const int32_t bins = filter.bins > 0 ? filter.bins : 0;
    std::vector<int64_t> counts(static_cast<size_t>(bins), 0);
    if (bins > 0)
        for (size_t n = 0; n < pixels; ++n) ++counts[static_cast<size_t>(filter_bin(filter, values[n]))];
    // Counted in integers so that no bin stalls at 2^24; stored as floats.
    result.hist.resize(static_cast<size_t>(bins));
    // Counts of 1, 3, 0 and 4 give a sum of 8 and the entries 0.125, 0.375, 0 and 0.5.
    float sum = 0.0f;
    for (int32_t k = 0; k < bins; ++k) {
        result.hist[k] = static_cast<float>(counts[static_cast<size_t>(k)]);
        sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(result.hist[k]));
    }
    // With no pixel the entries stay 0 rather than 0 / 0.
    if (sum > 0.0f)
        for (int32_t k = 0; k < bins; ++k)
            result.hist[k] = static_cast<float>(static_cast<double>(result.hist[k]) / static_cast<double>(sum));
    return result;
}

}  // namespace

std::vector<std::vector<FilterHistogram>> measure_filter_histograms(const FilterBank& bank,
                                                                    const std::vector<const Image*>& images,
                                                                    ThreadPool& pool) {
    const size_t filters = bank.filters.size();
    std::vector<std::vector<FilterHistogram>> results(images.size(), std::vector<FilterHistogram>(filters));
    std::vector<int64_t> cost;
    // Images form the outer loop and filters the inner one; the task number is split in that same
    // order below.
    for (const Image* image : images)
        for (const Filter& filter : bank.filters) cost.push_back(int64_t{pixel_count(*image)} * (filter.taps + 4));
    // Per thread and cell: the responses and their padded image.
    ResponseWorkspace workspace;
    prepare_response_workspace(workspace, pool.threads, images, cost, 8);
    run_tasks_by_cost(
        pool, cost,
        [&](int32_t task, int32_t thread) {
            // With 3 filters, task 7 is image 2, filter 1.
            const size_t i = static_cast<size_t>(task) / filters;
            const size_t f = static_cast<size_t>(task) % filters;
            const Image& image = *images[i];
            results[i][f] = measure_filter_histogram(bank.filters[f], image, response_grid(workspace, thread, image));
        },
        workspace.threads);
    return results;
}

void record_filter_histograms(FilterBank& bank, const std::vector<FilterHistogram>& histograms, const Image& image) {
    for (size_t f = 0; f < bank.filters.size(); ++f) {
        Filter& filter = bank.filters[f];
        const FilterHistogram& result = histograms[f];
        const float mark0 = filter.bins > 0 ? filter.mark[0] : 0.0f;
        mexPrintf("\tFilter response: min=%f max=%f unit = %f mark[0] = %f ", static_cast<double>(result.low),
                  static_cast<double>(result.high), static_cast<double>(filter.unit), static_cast<double>(mark0));
        mexPrintf("%d valid pixels.\n", pixel_count(image));
        // Entries are written in place without a resize, so target_hist must already hold at least
        // bins entries.
        for (size_t k = 0; k < result.hist.size(); ++k) filter.target_hist[k] = result.hist[k];
        mexPrintf("\tFinal Histogram: ");
        for (float entry : result.hist) mexPrintf("%6.4f ", static_cast<double>(entry));
        mexPrintf("\n");
    }
}
