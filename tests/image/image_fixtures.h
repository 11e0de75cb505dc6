// Images made in place for the image tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "image/grid.h"

inline Image image_of(int32_t rows, int32_t cols, std::vector<int32_t> cells) {
    Image image;
    image.rows = rows;
    image.cols = cols;
    image.data.cells = std::move(cells);
    image.data.stride = cols;
    return image;
}

// 10 x 20 cells: one 0 and one 255 among 198 values 40 ... 159, so the
// percentile rule (k = 200 / 200 = 1 cell at each end) sets them aside.
inline std::vector<int32_t> outlier_cells() {
    std::vector<int32_t> cells;
    for (int i = 0; i < 198; ++i) cells.push_back(40 + (i * 7) % 120);
    cells.insert(cells.begin() + 57, 255);
    cells.insert(cells.begin() + 130, 0);
    return cells;
}
