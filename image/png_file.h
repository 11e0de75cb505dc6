// A grey image as a PNG file, for the person looking at a result: 8-bit
// grey, one IDAT of stored (uncompressed) deflate blocks, no other chunk.
// The encoder is the project's own, so a result's PNG bytes do not depend
// on a compression library's version, only on the cells.
#pragma once

#include <cstdint>
#include <string>

#include "image/grid.h"

// The file's bytes: each byte scale x cell clamped to [0, 255], as write_pgm.
std::string png_bytes(int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid);

// Writes png_bytes as write_pgm writes its file (temporary file renamed into
// place, the console's "Writing ... DONE." line). Returns 0, or -1 with
// errno the reason.
int write_png(const char* path, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid);
