// Target histograms from the observed image.
#pragma once

#include "filters/filter.h"
#include "image/grey_range.h"
#include "image/grid.h"
#include "params/parameters.h"
#include "threads/thread_pool.h"

// Load input_image into observed (load_texture_image, which gives
// stretched_range with contrast-stretch) and fill every target_hist by
// hist_form. An observed image that cannot be loaded is a fatal failure.
// The computed histograms are spread over the pool's threads.
void build_target_histograms(FilterBank& bank, Image& observed, const Parameters& params, ThreadPool& pool,
                             GreyRange* stretched_range = nullptr);
void build_target_histograms(FilterBank& bank, Image& observed, const Parameters& params);

// Every filter's normalised histogram of its responses on the image, into
// target_hist. Returns 0.
// The filters are spread over the pool's threads; the lines and results
// are the same for any number of threads.
int compute_histograms(FilterBank& bank, const Image& image, ThreadPool& pool);
int compute_histograms(FilterBank& bank, const Image& image);

// Rescale every target_hist to sum to total.
void scale_target_histograms(FilterBank& bank, float total);
