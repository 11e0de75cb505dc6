/*
 * Measures a texture's grey range, spreads its cells over 0 to 255 and maps quantised levels back
 * to grey values. Stretch and way back must be given the same range, since both derive their width
 * from it.
 */
#include "image/grey_range.h"

#include <algorithm>
#include <vector>

namespace {

int64_t floor_divide(int64_t numerator, int64_t denominator) {
    int64_t quotient = numerator / denominator;
    // Division truncates toward zero, so an inexact negative quotient goes one lower: -256 / 100
    // gives -2, then -3.
    if (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) --quotient;
    return quotient;
}

int32_t clamp_to_byte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

int64_t range_width(GreyRange range) { return int64_t{range.hi} - range.lo + 1; }

}  // namespace

GreyRange percentile_grey_range(const Image& image) {
    if (image.rows <= 0 || image.data.cells.empty()) return GreyRange{};
    std::vector<int32_t> values = image.data.cells;
    const size_t k = values.size() / 200;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    // Copied out before the second nth_element reorders the cells; with 1000 cells, k is 5 and top
    // is 994.
    const int32_t lo = values[k];
    const size_t top = values.size() - 1 - k;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(top), values.end());
    return GreyRange{lo, values[top]};
}

void stretch_grey_range(Image& image, GreyRange range) {
    const int64_t width = range_width(range);
    for (int32_t& cell : image.data.cells)
        cell = clamp_to_byte(floor_divide((int64_t{cell} - range.lo) * 256, width));
}

int32_t view_grey_value(int32_t level, GreyRange range, int32_t greylevel) {
    const int64_t levels = greylevel;
    // Both halves are brought over the denominator 2 * levels to stay in integers: range 0 to 255,
    // 8 levels, level 0 gives 264 / 16, floored to 16.
    const int64_t numerator = 2 * levels * range.lo + (2 * int64_t{level} + 1) * range_width(range) + levels;
    return clamp_to_byte(floor_divide(numerator, 2 * levels));
}

Image view_image(const Image& levels, GreyRange range, int32_t greylevel) {
    Image view = levels;
    for (int32_t& cell : view.data.cells) cell = view_grey_value(cell, range, greylevel);
    return view;
}
