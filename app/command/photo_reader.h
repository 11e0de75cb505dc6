// PNG and JPEG photos read as one grey byte per pixel, the form of the
// texture the run reads. The rules, in integer arithmetic:
//   - colour: luma Y = (299 R + 587 G + 114 B + 500) div 1000 (Rec. 601
//     weights, halves up), at the samples' own depth;
//   - 16-bit samples (PNG): byte = (v x 255 + 32767) div 65535 (halves up),
//     after the luma;
//   - PNG grey of 1, 2 or 4 bits and palettes: expanded to 8 bits as libpng
//     does (a palette entry's colour, then the luma);
//   - alpha and transparency: ignored, the colour as stored is used;
//   - gamma and colour profiles: ignored, the samples as stored are used;
//   - JPEG: decoded to RGB with the accurate integer inverse DCT, then the
//     luma; CMYK and YCCK files are refused.
// Hostile files are refused, never trusted: both libraries' errors return
// here through their longjmp handlers, and a picture is limited to
// largest_photo_side a side and largest_photo_pixels before anything of its
// size is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t largest_photo_side = 32768;
constexpr int64_t largest_photo_pixels = int64_t{1} << 26;

enum class PictureFormat { pgm, png, jpeg, other };

struct PictureKind {
    PictureFormat format = PictureFormat::other;
    std::string name;       // "PNG", "TIFF", ...; empty when not known
    std::string extension;  // of a known format init does not read: "tif", ...
};

// The format the first bytes of a file say it is.
PictureKind picture_kind(const unsigned char* head, size_t size);

struct GreyPhoto {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t bit_depth = 8;  // of the samples as stored
    bool colour = false;
    bool alpha = false;
    std::vector<unsigned char> bytes;  // rows x cols, row by row
};

// Whether this build reads the format (built with libpng, libjpeg).
bool photo_format_built(PictureFormat format);

// Decodes a whole PNG or JPEG file held in memory. False with the reason
// (to follow "the texture 'PATH' ") when it cannot.
bool decode_photo(const unsigned char* data, size_t size, PictureFormat format, GreyPhoto& photo, std::string& reason);
