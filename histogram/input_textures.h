// The input textures of a run, loaded once: the bins and the texture
// database both read them from here.
#pragma once

#include <vector>

#include "image/grid.h"
#include "params/parameters.h"

struct InputTextures {
    // One per listed texture, in listed order; empty (rows 0) for a texture
    // that could not be loaded or holds no pixel.
    std::vector<Image> images;
};

// Load every listed texture with the quantising load. The loader prints its
// own reason for a failure on standard error.
void load_input_textures(const Parameters& params, InputTextures& textures);

void release_input_textures(InputTextures& textures);

// True when texture i was loaded and holds pixels.
inline bool texture_usable(const InputTextures& textures, size_t i) {
    return i < textures.images.size() && textures.images[i].rows > 0;
}
