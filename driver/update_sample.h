// A timed sample of the sweeps on scratch: a copy of the bank, a small noise
// image of its own, the run's generator put back as it was, no console line.
// A run can take it before its sweeps and go on with the same draws, images
// and transcript as without it.
#pragma once

#include <cstdint>

#include "driver/time_left.h"
#include "filters/filter.h"
#include "params/parameters.h"
#include "threads/thread_pool.h"

// The cost of an update hardly depends on the image's size, but a small
// image is mostly border, where the taps wrap: a sample of this side costs
// little and reads a little high.
constexpr int32_t sample_side = 32;

struct UpdateSample {
    UpdatePaces paces;  // seconds per update of each way timed
    int single_sweeps = 0;
    int shared_sweeps = 0;
    int32_t rows = 0;
    int32_t cols = 0;
};

// Sweeps of an image of the settings' size cut to sample_side a side, with
// the bank's filters and targets as set_up_targets leaves them, each at the
// start of the settings' schedule: on one thread, then on the pool when
// `shared`. Each way sweeps once, and again while its sweeps took less than
// `seconds` in all, at most max_sweeps times. The sample visits its pixels
// row by row whatever the settings' order: on so small an image the random
// order's updates cost more than on the run's (brick with the large bank on
// one thread: the run's first estimate 1.41 times its time left, against
// 1.15 row by row). Run on, the schedule's later sweeps of the sample cost
// more than the run's (brick: 0.33 s a sweep against 0.23 s at the start,
// and the run's 0.20 s).
UpdateSample time_update_sample(const FilterBank& bank, const Parameters& params, ThreadPool& pool, bool shared,
                                int max_sweeps, double seconds);
