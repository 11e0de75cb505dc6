#include "histogram/response_workspace.h"

void prepare_response_workspace(ResponseWorkspace& workspace, int32_t threads,
                                const std::vector<const Image*>& images) {
    const Image* largest = nullptr;
    for (const Image* image : images)
        if (!largest || static_cast<int64_t>(image->rows) * image->cols >
                            static_cast<int64_t>(largest->rows) * largest->cols)
            largest = image;
    workspace.grids.clear();
    if (!largest) return;
    for (int32_t t = 0; t < threads; ++t) workspace.grids.push_back(alloc_grid<float>(largest->rows, largest->cols));
}

FloatGrid& response_grid(ResponseWorkspace& workspace, int32_t thread, const Image& image) {
    FloatGrid& grid = workspace.grids[static_cast<size_t>(thread)];
    grid.stride = image.cols;  // the cells hold the largest image, so any image's rows fit
    return grid;
}
