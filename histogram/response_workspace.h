// Per-thread response grids for the set-up's tasks over filters and
// images. They are allocated on the calling thread (an allocation failure
// is reported there like any grid's), large enough for the largest image,
// and each task lays its image's rows out in its thread's grid.
#pragma once

#include <cstdint>
#include <vector>

#include "image/grid.h"

struct ResponseWorkspace {
    std::vector<FloatGrid> grids;  // one per thread
};

// One grid per thread, each of the size of the image with the most cells.
void prepare_response_workspace(ResponseWorkspace& workspace, int32_t threads,
                                const std::vector<const Image*>& images);

// Thread's grid, with rows of image.cols cells.
FloatGrid& response_grid(ResponseWorkspace& workspace, int32_t thread, const Image& image);
