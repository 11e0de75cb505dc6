// The echo of the settings on the host console, printed once after the
// parameter file is read. The windows are stored as the file's value minus
// one and shown plus one, as written in the file; the second name of a
// texture line is its texture_name2.
#include <cstdint>

#include "host/console_text.h"
#include "host/host.h"
#include "params/parameters.h"

namespace {
// Undoes the reader's "minus one" with the same 32-bit wrap-around.
int32_t plus_one(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }
}  // namespace

// Reads the record without changing it. Some settings are printed whatever their value, while
// several optional features get a line only when they differ from the value that turns them off,
// so a missing line means the feature is off.
void print_parameters(const Parameters& p) {
    mexPrintf("\nNow Parameters are set as follows.\n");
    mexPrintf("\tInput texture Image:\t%s\n", shown(p.input_image).c_str());
    mexPrintf("\tOutput File Prefix:\t%s\n", shown(p.output_prefix).c_str());
    mexPrintf("\tDatabase file: \t%s.\n", shown(p.database_file).c_str());
    // An empty name means no mark file was given, so the echo says the marks are computed instead
    // of showing a blank name.
    if (p.hist_mark_file.empty())
        mexPrintf("\tHistogram marks will be computed.\n");
    else
        mexPrintf("\tHistogram mark file:\t%s\n", shown(p.hist_mark_file).c_str());
    mexPrintf("\tHomogenous texture region detection parameters.\n");
    // This window and the next are stored one below the file's value: a stored 14 is shown as 15.
    // The grid size and the group count below them are shown as stored.
    mexPrintf("\t\tHomogeonous texture detection top win: %d\n", plus_one(p.seed_pixel_para1));
    mexPrintf("\t\t\ttexture detection bottom win: %d\n", plus_one(p.seg_window));
    mexPrintf("\t\tHomogenous texture detection grid size: %d\n", p.seed_pixel_para2);
    mexPrintf("\t\tRoughly expected groups: %d\n", p.seed_pixel_para3);
    mexPrintf("\t\tSame layer difference weight: %6.4f\n", static_cast<double>(p.seed_pixel_para4));
    mexPrintf("\t\tDistance between selected groups %6.4f\n", static_cast<double>(p.seed_pixel_para5));
    mexPrintf("\t\tHomogenous distance threshold: %6.4f\n", static_cast<double>(p.seed_pixel_para6));
    mexPrintf("\tThere are %d texture images to be searched.\n", p.texture_count);
    // The second bound keeps the loop inside the texture arrays, which hold max_textures names.
    // With a texture_count of 12 the line above says 12, but only entries 0 to 9 are listed.
    for (int32_t i = 0; i < p.texture_count && i < max_textures; ++i)
        mexPrintf("\t\t%3d\t%s %s\n", i, shown(p.texture_image[i]).c_str(), shown(p.texture_name2[i]).c_str());
    if (p.interactive != 0)
        mexPrintf("\tPrompt for checking intermediate region boundaries.\n");
    else
        mexPrintf("\tProgram will run continuosly until finished.\n");
    mexPrintf("\tSeed for random number generator:  %d\n", p.seed);
    // Two calls make up one console line; the first ends in a space and no newline.
    if (p.hist_form != 0) {
        mexPrintf("\tHistograms based on p and c values will be used ");
        mexPrintf("if possible.\n");
    }
    if (p.contrast_stretch != 0)
        mexPrintf("\tGrey range stretched to the 0.5 to 99.5 percentiles of each texture before quantising.\n");
    if (p.result_png != 0) mexPrintf("\tThe result also written as a PNG picture.\n");
    // Snapshots are on in a fresh record, so here it is the zero that is worth telling.
    if (p.snapshots == 0) mexPrintf("\tNo snapshots.\n");
    // 1 is a single-scale run and prints nothing. Both branches leave the line open for the shared
    // ending below, so 3 levels, 20 sweeps and temperature 0.5 read "at most 3 levels; each finer
    // level refined by 20 sweeps from temperature 0.5."
    if (p.pyramid_levels != 1) {
        if (p.pyramid_levels == 0)
            mexPrintf("\tSpatial pyramid: levels chosen from the image and the filter bank;");
        else
            mexPrintf("\tSpatial pyramid: at most %d levels;", p.pyramid_levels);
        mexPrintf(" each finer level refined by %d sweeps from temperature %g.\n", p.pyramid_sweeps,
                  static_cast<double>(p.pyramid_temp));
    }
    // The sentence is built in up to three pieces: the levels and sweeps, the block size when
    // grey_refine_near is nonzero, then the full stop and newline. A piece added between them must
    // not end the line.
    if (p.grey_refine_levels != 0) {
        mexPrintf("\tGrey refinement: %d grey levels, %d sweeps from temperature %g", p.grey_refine_levels,
                  p.grey_refine_sweeps, static_cast<double>(p.grey_refine_temp));
        if (p.grey_refine_near != 0)
            mexPrintf("; each update weighs the block of %d levels that holds the pixel's own", p.grey_refine_near);
        mexPrintf(".\n");
    }
    if (p.sweep_form != 0)
        mexPrintf("\tEach sweep draws sets of independent pixels at once (sweep form %d).\n", p.sweep_form);
    mexPrintf("End of Parameters.\n\n");
}
