// What a run hands back to its caller beside its files: the last image,
// the error history and the settings in effect. Filled only when the caller
// passes one to run_synthesis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "params/parameters.h"

struct ErrorCheck {
    int sweep_number = 0;
    float max_error = 0.0f;
    float weighted_error = 0.0f;
    float total_error = 0.0f;
};

// One stage of a multiscale run.
struct StageSummary {
    std::string name;  // "level 2", "grey 32"
    int rows = 0;
    int cols = 0;
    int greylevel = 0;
    int sweeps = 0;
    size_t checks = 0;        // its lines of the error history
    std::string result_file;  // its result image
};

struct RunResult {
    // The synthesized image as it was last written, row by row.
    int rows = 0;
    int cols = 0;
    std::vector<int32_t> grey_levels;
    // The same image in the observed texture's grey values, 0 ... 255: the
    // _view copy with contrast-stretch, else the levels as the files scale them.
    std::vector<int32_t> view;
    std::vector<ErrorCheck> errors;         // one entry per line of the error history
    Parameters settings;                    // after the file and the overrides
    int threads = 1;                        // the threads of the run's pool
    std::string threads_reason;             // why that many: "4 CPUs usable", "asked", ...
    std::vector<std::string> output_files;  // every file the run wrote, in the order written
    std::vector<StageSummary> stages;       // a multiscale run's stages in order; empty for a single scale
};
