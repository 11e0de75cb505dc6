// Loading a texture: the observed one for the targets, the input ones for
// the bins and the database.
#pragma once

#include <string>

#include "image/grey_range.h"
#include "image/grid.h"
#include "params/parameters.h"

// The quantising load of a texture (load_image_quantised). With
// contrast-stretch the cells are first stretched to the texture's own
// percentile range, which stretched_range then receives (the view copies
// map the grey levels back through it); without, stretched_range is left
// as it was. A stage of a multiscale run (texture_halvings > 0) halves the
// texture that many times (image/pyramid.h) after the range is measured and
// before the stretch. Same return convention as load_image_quantised.
int load_texture_image(const char* path, Image& image, const Parameters& params,
                       GreyRange* stretched_range = nullptr);

// The quantising load of path into image; true when it succeeded and the
// image holds at least one pixel. An image that loaded with no pixel is
// released again, so a false result always leaves the image empty. The
// loader prints its own reason for a failure on standard error.
bool load_usable_texture(const std::string& path, Image& image, const Parameters& params);

// The number of input textures the run lists, within 0 ... max_textures.
int input_texture_count(const Parameters& params);
