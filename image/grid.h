// Grids and images of 32-bit cells.
//
// A Grid is rows x cols cells in one contiguous block, row by row; grid[i]
// is row i. An Image adds its size and is empty while rows <= 0. Integer
// cells hold grey levels and mask values, float cells responses and
// candidate buffers. Storage is a std::vector, so a release can never free
// twice; release_image keeps its name because a run's teardown is part of
// the story.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Cell>
struct Grid {
    std::vector<Cell> cells;
    int32_t stride = 0;  // cells per row

    Cell* operator[](int32_t row) { return cells.data() + static_cast<size_t>(row) * static_cast<size_t>(stride); }
    const Cell* operator[](int32_t row) const {
        return cells.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
    }
    bool empty() const { return cells.empty(); }
};

using IntGrid = Grid<int32_t>;
using FloatGrid = Grid<float>;

template <typename Cell>
struct ImageOf {
    int32_t rows = 0;
    int32_t cols = 0;
    Grid<Cell> data;
};

using Image = ImageOf<int32_t>;       // grey levels, masks
using FloatImage = ImageOf<float>;    // filter responses

// The largest grid the system allocates: 2^28 cells (a 16384 x 16384 image).
constexpr int64_t max_grid_cells = int64_t{1} << 28;

// Allocate rows x cols cells, set to 0. A size that is negative, larger than
// max_grid_cells, or that cannot be had prints
// "Cannot create row %d for image %d x %d\n" on the console and raises a
// fatal failure.
template <typename Cell>
Grid<Cell> alloc_grid(int32_t rows, int32_t cols);

// Release the cells of a grid (the row count is implied by its storage).
template <typename Cell>
void free_grid(Grid<Cell>& grid);

// White noise: every cell low + trunc(uniform_deviate() x (high - low + 1)),
// capped at high; one deviate per cell, in row order.
IntGrid noise_grid(int32_t rows, int32_t cols, int32_t low, int32_t high);

// Every cell equal to value.
IntGrid constant_grid(int32_t rows, int32_t cols, int32_t value);

// Every cell of an integer image := value. Returns 0.
int fill_image(Image& image, int32_t value);

// Free the cells when rows > 0 and make the image empty; cols is kept.
template <typename Cell>
void release_image(ImageOf<Cell>& image);

// Give the image exactly rows x cols cells. An image of that size keeps its
// cells; otherwise it gets fresh cells set to 0. Returns 0.
template <typename Cell>
int ensure_image_size(int32_t rows, int32_t cols, ImageOf<Cell>& image);
