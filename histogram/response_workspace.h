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

struct ResponseWorkspace {
    std::vector<FloatGrid> grids;  // one per thread
};

// One grid per thread, each of the size of the image with the most cells.
void prepare_response_workspace(ResponseWorkspace& workspace, int32_t threads,
                                const std::vector<const Image*>& images);

// Thread's grid, with rows of image.cols cells.
FloatGrid& response_grid(ResponseWorkspace& workspace, int32_t thread, const Image& image);
