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
