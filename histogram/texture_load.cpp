#include "histogram/texture_load.h"

#include "image/pgm.h"

int load_texture_image(const char* path, Image& image, const Parameters& params, GreyRange* stretched_range) {
    if (params.contrast_stretch == 0) return load_image_quantised(path, image, params.greylevel);
    if (!quantisable_grey_levels(path, params.greylevel)) {
        release_image(image);
        return -1;
    }
    if (load_image(path, image) != 0) return -1;
    const GreyRange range = percentile_grey_range(image);
    stretch_grey_range(image, range);
    quantise_grey_levels(image, params.greylevel);
    if (stretched_range != nullptr) *stretched_range = range;
    return 0;
}

bool load_usable_texture(const std::string& path, Image& image, const Parameters& params) {
    if (load_texture_image(path.c_str(), image, params) != 0) return false;
    if (image.rows > 0 && image.cols > 0) return true;
    release_image(image);
    image.rows = 0;
    return false;
}

int input_texture_count(const Parameters& params) {
    if (params.texture_count < 0) return 0;
    return params.texture_count > max_textures ? max_textures : params.texture_count;
}
