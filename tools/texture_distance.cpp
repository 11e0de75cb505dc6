// texture_distance: how far a synthesized texture is from the observed one,
// in statistics the synthesis does not match directly
// (tools/measure/texture_distance.h says which).
//
//   texture_distance OBSERVED SYNTH         the distance of SYNTH from OBSERVED
//   texture_distance --calibrate OBSERVED [SYNTH]
//                                           first the calibration points:
//                                           OBSERVED against itself shifted
//                                           periodically (near 0), against
//                                           its view at 8 grey levels (flat
//                                           steps, about 0.4) and against its
//                                           pixels shuffled (about 1)
//
// Each result is one line: its label, the distance, then the six families
// in brackets; the two images' line starts "distance ". Exit status 0, 1 when
// an image cannot be read or measured, 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "image/pgm.h"
#include "tools/measure/texture_distance.h"

namespace {

constexpr uint32_t shuffle_seed = 1;
constexpr int32_t stepped_greylevel = 8;  // what a run writes unless told otherwise

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: texture_distance OBSERVED.pgm SYNTH.pgm\n"
                 "       texture_distance --calibrate OBSERVED.pgm [SYNTH.pgm]\n"
                 "A distance between two grey textures in oriented-band statistics that the synthesis\n"
                 "does not match directly: 0 for the same texture, about 1 for its pixels shuffled;\n"
                 "--calibrate also shows the texture against its view at 8 flat grey levels.\n");
}

bool load(const char* path, Image& image) {
    if (load_image(path, image) != 0) return false;  // the reason is on standard error
    if (image.rows < min_measure_side || image.cols < min_measure_side ||
        int64_t{image.rows} * image.cols > max_measure_pixels) {
        std::fprintf(stderr, "texture_distance: '%s' is %d x %d; the measure needs %d to %lld pixels a side and at most %lld pixels.\n",
                     path, image.rows, image.cols, min_measure_side, (long long)max_measure_pixels / min_measure_side,
                     (long long)max_measure_pixels);
        return false;
    }
    return true;
}

void print(const char* label, const TextureDistance& d) {
    std::printf("%-24s %.4f   (spectrum %.4f, sparsity %.4f, scale correlation %.4f, orientation correlation %.4f, "
                "grey steps %.4f, regularity %.4f)\n",
                label, d.total, d.spectrum, d.sparsity, d.scale_correlation, d.orientation_correlation, d.grey_steps,
                d.regularity);
}

}  // namespace

int main(int argc, char** argv) {
    bool calibrate = false;
    int first = 1;
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--calibrate") == 0) {
        calibrate = true;
        first = 2;
    }
    const int given = argc - first;
    bool option_among_files = false;  // a misplaced or unknown option, not a file to read
    for (int i = first; i < argc; ++i) option_among_files |= argv[i][0] == '-' && argv[i][1] != '\0';
    if (given > 2 || given < (calibrate ? 1 : 2) || option_among_files) {
        usage(stderr);
        return 2;
    }

    Image observed;
    if (!load(argv[first], observed)) return 1;
    Image synth;
    if (given == 2 && !load(argv[first + 1], synth)) return 1;

    TextureDistance d;
    if (calibrate) {
        const int32_t down = observed.rows / 3, right = observed.cols / 2;
        texture_distance(observed, periodic_shift(observed, down, right), d);
        const std::string shifted = "shifted " + std::to_string(down) + " x " + std::to_string(right);
        print(shifted.c_str(), d);
        texture_distance(observed, grey_level_view(observed, stepped_greylevel), d);
        print((std::to_string(stepped_greylevel) + " grey levels").c_str(), d);
        texture_distance(observed, shuffled_pixels(observed, shuffle_seed), d);
        print("shuffled", d);
    }
    if (given == 2) {
        texture_distance(observed, synth, d);
        print("distance", d);
    }
    return 0;
}
