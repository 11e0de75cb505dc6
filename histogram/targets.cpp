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

#include "histogram/analytical.h"
#include "histogram/filter_histograms.h"
#include "histogram/texture_load.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"

void build_target_histograms(FilterBank& bank, Image& observed, const Parameters& params) {
    ThreadPool calling_thread;
    build_target_histograms(bank, observed, params, calling_thread);
}

void build_target_histograms(FilterBank& bank, Image& observed, const Parameters& params, ThreadPool& pool,
                             GreyRange* stretched_range) {
    const char* path = params.input_image.c_str();
    const bool loaded = load_texture_image(path, observed, params, stretched_range) == 0;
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
        compute_histograms(bank, observed, pool);
    else if (params.hist_form <= 1)
        analytical_histograms_mode1(bank, observed, params);
    else
        analytical_histograms_mode2(bank, observed, params);
}

int compute_histograms(FilterBank& bank, const Image& image, ThreadPool& pool) {
    record_filter_histograms(bank, measure_filter_histograms(bank, {&image}, pool).front(), image);
    return 0;
}

int compute_histograms(FilterBank& bank, const Image& image) {
    ThreadPool calling_thread;
    return compute_histograms(bank, image, calling_thread);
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
