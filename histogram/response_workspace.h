// Per-thread response grids for the set-up's tasks over filters and
// images. They are allocated on the calling thread (an allocation failure
// is reported there like any grid's), large enough for the largest image,
// and each task lays its image's rows out in its thread's grid.
#pragma once

#include <cstdint>
#include <vector>

#include "image/grid.h"

// The set-up's tasks cost pixels x (taps + a few) each; a job of less than
// this in all (a fraction of a millisecond) stays on the calling thread.
constexpr int64_t min_spread_pixel_taps = int64_t{1} << 18;

// The buffers a job's threads hold at once stay within this, so that the
// default threads never make a set-up run out of memory that one thread
// would finish (each thread holds a few arrays of the largest image).
constexpr int64_t max_workspace_bytes = int64_t{1} << 30;

struct ResponseWorkspace {
    std::vector<FloatGrid> grids;  // one per thread
    int32_t threads = 1;           // the threads of the job
};

// The job's threads, from the pool's threads, the tasks' costs and the bytes
// a thread holds per cell of the largest image, and one grid per thread,
// each of the size of the image with the most cells.
void prepare_response_workspace(ResponseWorkspace& workspace, int32_t pool_threads,
                                const std::vector<const Image*>& images, const std::vector<int64_t>& cost,
                                int64_t bytes_per_cell);

// Thread's grid, with rows of image.cols cells.
FloatGrid& response_grid(ResponseWorkspace& workspace, int32_t thread, const Image& image);
