/*
 * Fills one image slot per listed texture, in listed order, after releasing any earlier load; a
 * failed load keeps its slot, so an index here still matches the one in params.texture_image.
 */
#include "histogram/input_textures.h"

#include "histogram/texture_load.h"

void load_input_textures(const Parameters& params, InputTextures& textures) {
    release_input_textures(textures);
    const int listed = input_texture_count(params);
    textures.images.resize(static_cast<size_t>(listed));
    for (int i = 0; i < listed; ++i)
        load_usable_texture(params.texture_image[static_cast<size_t>(i)], textures.images[static_cast<size_t>(i)],
                            params);
}

void release_input_textures(InputTextures& textures) {
    for (Image& image : textures.images) release_image(image);
    textures.images.clear();
}
