// The texture dorvane init is given, read as its file says it should be
// read, unlike the run's reader, which takes every P5 sample as one byte
// and ignores the maximum grey value.
//
// Refused: a file the run's reader refuses, a maximum grey value outside
// 1 ... 65535, a raster cut short, a P2 sample that is not a number, and a
// sample above the maximum. A file whose maximum is 255 is used as it is;
// any other is scaled to 0 ... 255 for a copy in the run's format:
//   byte = (v x 255 + maximum div 2) div maximum   (v x 255 / maximum, halves up)
// P5 samples are one byte below a maximum of 256 and two bytes, the more
// significant first, from 256 on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG or JPEG photo (app/command/photo_reader.h) is read as grey bytes and
// always copied; another picture format is refused with the command that
// converts it.
struct InitTexture {
    std::string format = "PGM";       // or "PNG", "JPEG"
    std::string photo_form;           // of a photo: "8-bit colour", "16-bit grey", ...
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t maximum = 0;
    bool usable_as_is = false;        // maximum 255: the run reads the file itself
    std::vector<unsigned char> bytes;  // otherwise: the samples scaled, row by row
};

// False with the reason (to follow "the texture 'PATH' ") when init cannot use the file.
bool read_init_texture(const std::string& path, InitTexture& texture, std::string& reason);

// A P5 file of the scaled samples, maximum 255.
std::string scaled_texture_file(const InitTexture& texture);
