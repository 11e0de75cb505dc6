/*
 * Allocates, fills and releases grids and images. Storage comes from alloc_grid, which ends in a
 * fatal failure when it cannot deliver, so its callers use the result unchecked. An image counts
 * as empty by its rows, which release_image resets along with the cells.
 */
#include "image/grid.h"

#include <new>

#include "host/fatal.h"
#include "host/host.h"
#include "image/random.h"

template <typename Cell>
Grid<Cell> alloc_grid(int32_t rows, int32_t cols) {
    Grid<Cell> grid;
    int64_t cells = static_cast<int64_t>(rows) * static_cast<int64_t>(cols);
    // Both signs are tested because two negative sizes have a positive product, which the limit
    // alone would let through.
    bool fits = rows >= 0 && cols >= 0 && cells <= max_grid_cells;
    if (fits) {
        try {
            grid.cells.assign(static_cast<size_t>(cells), Cell{});
            grid.stride = cols;
            return grid;
        } catch (const std::bad_alloc&) {
        }
    }
    mexPrintf("Cannot create row %d for image %d x %d\n", 0, rows, cols);
    fatal_failure("cannot allocate an image of " + std::to_string(rows) + " x " + std::to_string(cols) + " cells");
}

template <typename Cell>
void free_grid(Grid<Cell>& grid) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<Cell>().swap(grid.cells);
    grid.stride = 0;
}

IntGrid noise_grid(int32_t rows, int32_t cols, int32_t low, int32_t high) {
    IntGrid grid = alloc_grid<int32_t>(rows, cols);
    float span = static_cast<float>(high - low + 1);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t* row = grid[i];
        for (int32_t j = 0; j < cols; ++j) {
            float u = uniform_deviate();
            // u stays below 1, so high is reached but not passed: for 0..7 the largest u gives
            // trunc(7.9998) = 7.
            int32_t v = low + static_cast<int32_t>(static_cast<double>(u) * static_cast<double>(span));
            row[j] = v > high ? high : v;
        }
    }
    return grid;
}

IntGrid constant_grid(int32_t rows, int32_t cols, int32_t value) {
    IntGrid grid = alloc_grid<int32_t>(rows, cols);
    for (int32_t& cell : grid.cells) cell = value;
    return grid;
}

int fill_image(Image& image, int32_t value) {
    if (image.rows > 0)
        for (int32_t& cell : image.data.cells) cell = value;
    return 0;
}

template <typename Cell>
void release_image(ImageOf<Cell>& image) {
    if (image.rows > 0) {
        free_grid(image.data);
        image.rows = 0;
    }
}

template <typename Cell>
int ensure_image_size(int32_t rows, int32_t cols, ImageOf<Cell>& image) {
    if (image.rows == rows && image.cols == cols && rows > 0) return 0;
    // The old cells go before the new ones are allocated, so both are never held at once. The size
    // is set last: if alloc_grid fails, the image still reads as empty.
    release_image(image);
    image.data = alloc_grid<Cell>(rows, cols);
    image.rows = rows;
    image.cols = cols;
    return 0;
}

// The template bodies are visible only here, so another cell type needs its own instantiations.
template Grid<int32_t> alloc_grid<int32_t>(int32_t, int32_t);
template Grid<float> alloc_grid<float>(int32_t, int32_t);
template void free_grid<int32_t>(Grid<int32_t>&);
template void free_grid<float>(Grid<float>&);
template void release_image<int32_t>(ImageOf<int32_t>&);
template void release_image<float>(ImageOf<float>&);
template int ensure_image_size<int32_t>(int32_t, int32_t, ImageOf<int32_t>&);
template int ensure_image_size<float>(int32_t, int32_t, ImageOf<float>&);
