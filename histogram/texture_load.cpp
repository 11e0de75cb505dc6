/*
 * Loads a texture, treating one without pixels as failed, and bounds the texture count.
 */
#include "histogram/texture_load.h"

#include "image/grey_range.h"

bool load_usable_texture(const std::string& path, Image& image, const Parameters& params) {
    if (load_texture_image(path.c_str(), image, params) != 0) return false;
    if (image.rows > 0 && image.cols > 0) return true;
    release_image(image);
    // A caller testing rows sees no pixel, even after a zero-column load.
    image.rows = 0;
    return false;
}

int input_texture_count(const Parameters& params) {
    if (params.texture_count < 0) return 0;
    return params.texture_count > max_textures ? max_textures : params.texture_count;
}
