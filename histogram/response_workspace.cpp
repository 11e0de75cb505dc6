/*
 * Decides how many threads a job may use and gives each a grid the size of the largest image.
 * Tasks then reshape their own thread's grid through response_grid, so prepare_response_workspace
 * must run first.
 */
#include "histogram/response_workspace.h"

#include <algorithm>

void prepare_response_workspace(ResponseWorkspace& workspace, int32_t pool_threads,
                                const std::vector<const Image*>& images, const std::vector<int64_t>& cost,
                                int64_t bytes_per_cell) {
    const Image* largest = nullptr;
    for (const Image* image : images)
        if (!largest || static_cast<int64_t>(image->rows) * image->cols >
                            static_cast<int64_t>(largest->rows) * largest->cols)
            largest = image;
    workspace.grids.clear();
    workspace.threads = 1;
    if (!largest) return;
    int64_t total_cost = 0;
    for (int64_t c : cost) total_cost += c;
    // Kept at 1 or more so that images without cells cause no division by zero below. At 20 bytes
    // per cell a 1000 x 1000 image takes 20000000 bytes, which allows 53 threads unless the pool
    // has fewer.
    const int64_t thread_bytes = std::max<int64_t>(1, bytes_per_cell * largest->rows * largest->cols);
    if (total_cost >= min_spread_pixel_taps)
        workspace.threads = static_cast<int32_t>(
            std::clamp<int64_t>(max_workspace_bytes / thread_bytes, 1, std::max(pool_threads, 1)));
    for (int32_t t = 0; t < workspace.threads; ++t)
        workspace.grids.push_back(alloc_grid<float>(largest->rows, largest->cols));
}

FloatGrid& response_grid(ResponseWorkspace& workspace, int32_t thread, const Image& image) {
    FloatGrid& grid = workspace.grids[static_cast<size_t>(thread)];
    grid.stride = image.cols;  // the cells hold the largest image, so any image's rows fit
    return grid;
}
