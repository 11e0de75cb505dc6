// PGM image files: P5 and P2 in, scaled P5 out.
//
// Return convention: loads return 0 on success and -1 on failure, leaving
// the image empty; failures print their reason on standard error.
#pragma once

#include <cstdint>
#include <optional>

#include "image/grid.h"

// Read a P5 or P2 file. On failure returns nothing and sets rows, cols to 0.
std::optional<IntGrid> read_pgm(const char* path, int32_t& rows, int32_t& cols);

// The size a PGM file's header gives, without a message or reading the
// raster; false (rows, cols 0) when read_pgm would refuse the header.
bool read_pgm_size(const char* path, int32_t& rows, int32_t& cols);

// Write a P5 file, maximum 255, each byte scale x cell clamped to [0, 255].
// Returns 0, or -1 with errno the reason after "Failed when writing file"
// on standard error (the file under `path` is then as it was).
int write_pgm(const char* path, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid);

int write_image(const Image& image, int32_t scale, const char* path);

// Release what the image held, then read the file into it.
int load_image(const char* path, Image& image);

// Whether greylevel can quantise a load (1 ... 256); if not, the reason,
// naming path, on standard error.
bool quantisable_grey_levels(const char* path, int32_t greylevel);

// Every cell v := v / (256 / greylevel), truncating; greylevel 1 ... 256.
void quantise_grey_levels(Image& image, int32_t greylevel);

// load_image, then quantise_grey_levels. A greylevel that cannot quantise
// is refused before the file is read (the image is then empty).
int load_image_quantised(const char* path, Image& image, int32_t greylevel);
