// Loading an input texture that the bins and the database can use.
#pragma once

#include <string>

#include "image/grid.h"
#include "params/parameters.h"

// The quantising load of path into image; true when it succeeded and the
// image holds at least one pixel. An image that loaded with no pixel is
// released again, so a false result always leaves the image empty. The
// loader prints its own reason for a failure on standard error.
bool load_usable_texture(const std::string& path, Image& image, const Parameters& params);

// The number of input textures the run lists, within 0 ... max_textures.
int input_texture_count(const Parameters& params);
