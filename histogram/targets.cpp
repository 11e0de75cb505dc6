// Target histograms from the observed image.
//
// compute_histograms, per filter: every pixel's response (the response rule),
// counted by the bin rule into target_hist, then every entry divided by the
// float sum of the entries (summed in bin order).
// scale_target_histograms: s = float sum of target_hist in bin order,
// f = total / s in double, every entry := float(entry f).
#include "histogram/targets.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/response.h"
#include "histogram/analytical.h"
#include "histogram/bin_rule.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"
#include "image/pgm.h"

void build_target_histograms(FilterBank& bank, Image& observed, const Parameters& params) {
    const char* path = params.input_image.c_str();
    const bool loaded = load_image_quantised(path, observed, params.greylevel) == 0;
    if (!loaded || observed.rows <= 0 || observed.cols <= 0) {
        // A file that reads as an image of no pixel has no histogram to give:
        // it fails like one that cannot be read.
        if (loaded) {
            std::fprintf(stderr, "The image '%s' holds no pixel.\n", shown(path).c_str());
            release_image(observed);
        }
        std::fprintf(stderr, "Could not load image '%s'.\n", shown(path).c_str());
        fatal_failure("the observed image '" + params.input_image + "' could not be loaded");
    }
    if (params.hist_form == 0)
        compute_histograms(bank, observed);
    else if (params.hist_form <= 1)
        analytical_histograms_mode1(bank, observed, params);
    else
        analytical_histograms_mode2(bank, observed, params);
}

int compute_histograms(FilterBank& bank, const Image& image) {
    const int32_t rows = image.rows > 0 ? image.rows : 0;
    const int32_t cols = rows > 0 && image.cols > 0 ? image.cols : 0;
    const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    FloatGrid responses = alloc_grid<float>(rows, cols);
    const float* values = responses.cells.data();
    std::vector<int64_t> counts;

    for (Filter& filter : bank.filters) {
        if (pixels > 0) compute_responses(filter, image, responses);
        float low = 1000.0f;
        float high = -10000.0f;
        for (size_t n = 0; n < pixels; ++n) {
            if (values[n] < low) low = values[n];
            if (values[n] > high) high = values[n];
        }
        const float mark0 = filter.bins > 0 ? filter.mark[0] : 0.0f;
        mexPrintf("\tFilter response: min=%f max=%f unit = %f mark[0] = %f ", static_cast<double>(low),
                  static_cast<double>(high), static_cast<double>(filter.unit), static_cast<double>(mark0));
        mexPrintf("%d valid pixels.\n", rows * cols);

        const int32_t bins = filter.bins > 0 ? filter.bins : 0;
        counts.assign(static_cast<size_t>(bins), 0);
        if (bins > 0)
            for (size_t n = 0; n < pixels; ++n) ++counts[static_cast<size_t>(filter_bin(filter, values[n]))];
        // Counted in integers so that no bin stalls at 2^24; stored as floats.
        float sum = 0.0f;
        for (int32_t k = 0; k < bins; ++k) {
            filter.target_hist[k] = static_cast<float>(counts[static_cast<size_t>(k)]);
            sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(filter.target_hist[k]));
        }
        // With no pixel the entries stay 0 rather than 0 / 0.
        if (sum > 0.0f)
            for (int32_t k = 0; k < bins; ++k)
                filter.target_hist[k] =
                    static_cast<float>(static_cast<double>(filter.target_hist[k]) / static_cast<double>(sum));
        mexPrintf("\tFinal Histogram: ");
        for (int32_t k = 0; k < bins; ++k) mexPrintf("%6.4f ", static_cast<double>(filter.target_hist[k]));
        mexPrintf("\n");
    }
    free_grid(responses);
    return 0;
}

void scale_target_histograms(FilterBank& bank, float total) {
    for (Filter& filter : bank.filters) {
        float sum = 0.0f;
        for (int32_t k = 0; k < filter.bins; ++k)
            sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(filter.target_hist[k]));
        const double factor = static_cast<double>(total) / static_cast<double>(sum);
        for (int32_t k = 0; k < filter.bins; ++k)
            filter.target_hist[k] = static_cast<float>(static_cast<double>(filter.target_hist[k]) * factor);
    }
}
