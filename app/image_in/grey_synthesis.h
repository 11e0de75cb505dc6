// Image in, image out, for the front doors that hold pictures in memory
// (Octave, Python): the picture is written as a PGM with init's parameter
// file into a temporary folder, run there as any parameter file is, and the
// result is read back from the run's records; the folder is removed after.
//
// The front doors turn their own classes into grey bytes and back:
//   8-bit:  as it is;
//   16-bit: byte = (v x 255 + 32767) div 65535, back as byte x 257;
//   real:   a value in [0, 1]; byte = floor(v x 255 + 0.5), back as byte / 255.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command/init_parameter_file.h"
#include "driver/run.h"

struct GreyPicture {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<unsigned char> bytes;  // row by row
};

struct GreySynthesis {
    int32_t rows = 128;  // of the result
    int32_t cols = 128;
    int32_t greylevel = 8;
    int32_t seed = 517;
    InitEffort effort = InitEffort::normal;
};

// The usage error of a setting by its name as the front doors take it
// ("greylevels", "seed", "effort"), or empty when it is applied.
std::string apply_grey_setting(GreySynthesis& settings, const std::string& name, double number, const std::string& text,
                               bool is_text);

// The usage error of a picture or size init would refuse, or empty.
std::string unusable_grey_input(const GreyPicture& picture, const GreySynthesis& settings);

// Synthesizes a texture like `picture`. `result` is filled as the parameter
// file's run fills it (its files named in the temporary folder, gone by now);
// `texture` is the result in the picture's grey values.
RunStatus synthesize_grey(const GreyPicture& picture, const GreySynthesis& settings, const RunOptions& options,
                          RunResult& result, GreyPicture& texture, std::string& reason);

unsigned char byte_of_16_bit(uint16_t v);
// False for a value outside [0, 1] (NaN included).
bool byte_of_real(double v, unsigned char& byte);
