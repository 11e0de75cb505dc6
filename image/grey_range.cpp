#include "image/grey_range.h"

#include <algorithm>
#include <vector>

#include "image/pgm.h"
#include "image/pyramid.h"

namespace {

int64_t floor_divide(int64_t numerator, int64_t denominator) {
    int64_t quotient = numerator / denominator;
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
    const int64_t numerator = 2 * levels * range.lo + (2 * int64_t{level} + 1) * range_width(range) + levels;
    return clamp_to_byte(floor_divide(numerator, 2 * levels));
}

Image view_image(const Image& levels, GreyRange range, int32_t greylevel) {
    Image view = levels;
    for (int32_t& cell : view.data.cells) cell = view_grey_value(cell, range, greylevel);
    return view;
}

int load_texture_image(const char* path, Image& image, const Parameters& params) {
    if (params.texture_halvings <= 0)
        return load_image_quantised(path, image, params.greylevel, params.contrast_stretch != 0);
    // A coarse level keeps the full texture's stretch, so that a grey level
    // means the same grey at every level of the pyramid.
    if (params.greylevel < 1 || params.greylevel > 256)
        return load_image_quantised(path, image, params.greylevel, params.contrast_stretch != 0);
    if (load_image(path, image) != 0) return -1;
    const GreyRange range = percentile_grey_range(image);
    for (int32_t k = 0; k < params.texture_halvings && image.rows > 0 && image.cols > 0; ++k)
        image = halve_image(image);
    if (params.contrast_stretch != 0) stretch_grey_range(image, range);
    const int32_t divisor = 256 / params.greylevel;
    for (int32_t& cell : image.data.cells) cell /= divisor;
    return 0;
}
