/*
 * Moves images between the levels of a pyramid and between grey resolutions, in integers
 * throughout. halve_image takes its size from halved_side, and refine_grey_levels applies
 * finer_grey_level to each cell in place.
 */
#include "image/pyramid.h"

int32_t halved_side(int32_t size, int halvings) {
    // Adding the remainder rounds up without forming size + 1, which could overflow: 5 gives 3,
    // then 2, then 1.
    for (int k = 0; k < halvings; ++k) size = size / 2 + size % 2;
    return size;
}

Image halve_image(const Image& image) {
    Image half;
    if (image.rows <= 0 || image.cols <= 0) return half;
    half.rows = halved_side(image.rows, 1);
    half.cols = halved_side(image.cols, 1);
    half.data = alloc_grid<int32_t>(half.rows, half.cols);
    for (int32_t i = 0; i < half.rows; ++i)
        for (int32_t j = 0; j < half.cols; ++j) {
            int64_t sum = 0;
            int64_t cells = 0;
            for (int32_t r = 2 * i; r < 2 * i + 2 && r < image.rows; ++r)
                for (int32_t c = 2 * j; c < 2 * j + 2 && c < image.cols; ++c) {
                    sum += image.data[r][c];
                    ++cells;
                }
            // cells is at least 1, as 2i and 2j lie inside the image. Cells 1, 2, 2, 2 give (7 +
            // 2) / 4 = 2.
            half.data[i][j] = static_cast<int32_t>((sum + cells / 2) / cells);
        }
    return half;
}

Image enlarge_image(const Image& coarse, int32_t rows, int32_t cols) {
    Image fine;
    fine.rows = rows;
    fine.cols = cols;
    fine.data = alloc_grid<int32_t>(rows, cols);
    // coarse needs at least the halved size of rows x cols, or the lookup leaves its grid.
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) fine.data[i][j] = coarse.data[i / 2][j / 2];
    return fine;
}

int32_t finer_grey_level(int32_t level, int32_t from, int32_t to) {
    // `from` must not be 0. Level 3 of 8 carried to 16 gives 7 * 16 / 16 = 7.
    return static_cast<int32_t>((2 * int64_t{level} + 1) * to / (2 * int64_t{from}));
}

void refine_grey_levels(Image& image, int32_t from, int32_t to) {
    for (int32_t& cell : image.data.cells) cell = finer_grey_level(cell, from, to);
}
