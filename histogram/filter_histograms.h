// Every filter's normalised histogram of its responses on an image: the
// work of compute_histograms (histogram/targets.h), split into the part
// that can run on any thread and the part that prints and stores.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "image/grid.h"
#include "threads/thread_pool.h"

struct FilterHistogram {
    float low = 1000.0f;    // the least and greatest response, for the console line
    float high = -10000.0f;
    std::vector<float> hist;  // bins entries summing to 1 (all 0 for an image without pixels)
};

// result[i][f]: filter f on images[i], the filters and images spread over
// the pool's threads.
std::vector<std::vector<FilterHistogram>> measure_filter_histograms(const FilterBank& bank,
                                                                    const std::vector<const Image*>& images,
                                                                    ThreadPool& pool);

// In bank order: each filter's two console lines, and its histogram into
// target_hist.
void record_filter_histograms(FilterBank& bank, const std::vector<FilterHistogram>& histograms, const Image& image);
