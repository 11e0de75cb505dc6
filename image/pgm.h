// PGM image files: P5 and P2 in, scaled P5 out.
//
// Return convention: loads return 0 on success and -1 on failure, leaving
// the image empty; failures print their reason on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "image/grid.h"

// Read a P5 or P2 file. On failure returns nothing and sets rows, cols to 0.
// A raster cut short (its missing cells -1) is told on the console, a
// maximum other than 255 (not used) on standard error.
std::optional<IntGrid> read_pgm(const char* path, int32_t& rows, int32_t& cols);

// While one lives, read_pgm on this thread reads only the top-left
// side x side cells of a larger raster: nothing beyond them is allocated or
// read (a P2 file's kept rows are read whole), and a raster cut short is
// still told (a P2 one only when it ends within the kept rows). --check sets
// up on such cuts and scales the time it took by the tally, instead of
// doing a set-up proportional to what the headers claim.
struct PgmCutTally {
    int64_t file_cells = 0;  // the cells the headers of the files read give
    int64_t read_cells = 0;  // the cells read
};
class PgmReadCut {
public:
    explicit PgmReadCut(int32_t side);
    ~PgmReadCut();
    PgmReadCut(const PgmReadCut&) = delete;
    PgmReadCut& operator=(const PgmReadCut&) = delete;

    const PgmCutTally& tally() const { return tally_; }
    int32_t side() const { return side_; }
    // The reader's part: the kept size of a raster of rows x cols, tallied.
    void keep(int32_t rows, int32_t cols, int32_t& kept_rows, int32_t& kept_cols);

private:
    int32_t side_;
    PgmCutTally tally_;
    PgmReadCut* previous_;
};

// The size a PGM file's header gives, without a message or reading the
// raster; false (rows, cols 0) when read_pgm would refuse the header.
bool read_pgm_size(const char* path, int32_t& rows, int32_t& cols);

// The maximum grey value of the files the system writes, and the one the
// reader assumes (it reads any other, and warns that it is ignored).
constexpr int32_t standard_pgm_maximum = 255;

// What a PGM file's header says, and where its raster lies.
struct PgmHeader {
    bool binary = false;  // P5; else P2
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t maximum = 0;
    int64_t raster_offset = 0;  // after the one character that follows the maximum
    int64_t raster_bytes = 0;   // the file's bytes from there on
};

// Whether ignoring the maximum makes the reader take the samples otherwise
// than the file means them: for grey levels any maximum but 255, for values
// (values = true: masks) only a binary file's that says a sample takes two bytes.
bool pgm_maximum_misread(bool binary, int32_t maximum, bool values);

// The header as read_pgm reads it, quietly; nothing and the reason when
// read_pgm would refuse the file.
std::optional<PgmHeader> read_pgm_header(const char* path, std::string& reason);

// Write a P5 file, maximum 255, each byte scale x cell clamped to [0, 255].
// Returns 0, or -1 with errno the reason after "Failed when writing file"
// on standard error (the file under `path` is then as it was).
int write_pgm(const char* path, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid);

// The frame of every image file a run writes: a temporary file renamed into
// place, the console's "Writing '...' ..... DONE." line, "Failed when
// writing file" on standard error. `contents` writes the bytes and says
// whether it could; contents_fit false refuses at once (errno EINVAL).
int write_announced_file(const char* path, bool contents_fit, const std::function<bool(std::FILE*)>& contents);

int write_image(const Image& image, int32_t scale, const char* path);

// Release what the image held, then read the file into it.
int load_image(const char* path, Image& image);
// load_image of an image whose samples are values, not grey levels (a mask,
// the values under it): no word on a maximum other than 255, which does not
// change what the values mean, unless a binary file's maximum says its
// samples take two bytes.
int load_value_image(const char* path, Image& image);

// Whether greylevel can quantise a load (1 ... 256); if not, the reason,
// naming path, on standard error.
bool quantisable_grey_levels(const char* path, int32_t greylevel);

// Every cell v := v / (256 / greylevel), truncating; greylevel 1 ... 256.
void quantise_grey_levels(Image& image, int32_t greylevel);

// load_image, then quantise_grey_levels. A greylevel that cannot quantise
// is refused before the file is read (the image is then empty).
int load_image_quantised(const char* path, Image& image, int32_t greylevel);
