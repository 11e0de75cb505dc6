/*
 * Loads a texture as grey levels, either straight through the quantising loader or, when it must
 * be stretched or halved, from unquantised cells that are measured, halved, stretched and only
 * then quantised.
 */
#include "histogram/texture_load.h"

#include "image/pgm.h"
#include "image/pyramid.h"

int load_texture_image(const char* path, Image& image, const Parameters& params, GreyRange* stretched_range) {
    if (params.contrast_stretch == 0 && params.texture_halvings <= 0)
        return load_image_quantised(path, image, params.greylevel);
    if (!quantisable_grey_levels(path, params.greylevel)) {
        release_image(image);
        return -1;
    }
    if (load_image(path, image) != 0) return -1;
    // A level of a pyramid keeps the whole texture's range, so that a grey
    // level stands for the same grey values at every level.
    const GreyRange range = percentile_grey_range(image);
    // An image that runs out of pixels ends the halving early and the load still returns 0;
    // load_usable_texture turns that case into false.
    for (int32_t k = 0; k < params.texture_halvings && image.rows > 0 && image.cols > 0; ++k)
        image = halve_image(image);
    if (params.contrast_stretch != 0) {
        stretch_grey_range(image, range);
        if (stretched_range != nullptr) *stretched_range = range;
    }
    quantise_grey_levels(image, params.greylevel);
    return 0;
}

bool load_usable_texture(const std::string& path, Image& image, const Parameters& params) {
    if (load_texture_image(path.c_str(), image, params) != 0) return false;
    if (image.rows > 0 && image.cols > 0) return true;
    release_image(image);
    image.rows = 0;
    return false;
}

// A negative count must become 0 here, because build_texture_database casts the result to size_t
// to size its image list.
int input_texture_count(const Parameters& params) {
    if (params.texture_count < 0) return 0;
    return params.texture_count > max_textures ? max_textures : params.texture_count;
}
