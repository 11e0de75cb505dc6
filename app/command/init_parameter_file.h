// dorvane init TEXTURE.pgm PARAMFILE [options]: writes a parameter file made
// for the user's texture, and the filter list it names beside it, so that
// `dorvane PARAMFILE` then synthesizes that texture from any folder.
//
// The parameter file stays the one configuration of a run: the generator
// only writes it, with a comment on every setting. What it writes:
//   - every path absolute: the texture, the filter list, the output prefix;
//   - the filter list PARAMDIR/STEM_filters.txt: the shipped bank's entries
//     with absolute kernel paths, the intensity filter's bins one per grey
//     level;
//   - the bins placed from the observed texture alone (it is the one input
//     texture), its grey range stretched (contrast-stretch 1);
//   - one image, the output prefix PARAMDIR/STEM;
//   - the schedule and stop rule of the chosen effort (init_schedule);
//   - a spatial pyramid with its levels chosen by the run (pyramid-para 0),
//     unless --single-scale;
//   - with the pyramid, unless --no-grey-refinement (and with
//     --grey-refinement under --single-scale), a last stage at four times
//     the grey levels whose updates weigh blocks of 8 levels
//     (init_grey_refinement);
//   - with --sets, the sweep over sets of independent pixels (sweep-form 1).
// STEM is the parameter file's name without its extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pursuit/filter_pursuit.h"

enum class InitEffort { quick, normal, best };

struct InitSettings {
    std::string texture;
    std::string parameter_file;
    int32_t rows = 128;
    int32_t cols = 128;
    int32_t greylevel = 8;  // 8, 16 or 32
    int32_t seed = 517;
    InitEffort effort = InitEffort::normal;
    bool force = false;  // replace files that exist
    bool quiet = false;  // no "Wrote ..." lines on standard output
    bool single_scale = false;  // no pyramid: the whole schedule at the full size
    bool grey_refinement = false;     // --grey-refinement: the last stage at 4 x greylevel grey levels
                                      // (init_grey_refinement) even with --single-scale
    bool no_grey_refinement = false;  // --no-grey-refinement: none, even with the pyramid
    int32_t grey_block = 8;           // --grey-block: the levels each of its updates weighs (0: every one)
    // The sweep over sets of independent pixels. Not by default: it is
    // faster than the sequential sweep only on many threads of large
    // images, and init cannot know the threads of the run
    // (docs/performance.md).
    bool sets = false;
    // The bank chosen for the texture by filter pursuit (app/command/init_pursuit.h)
    // instead of the shipped one; explain prints the pursuit's rounds.
    bool pursuit = false;
    bool explain = false;
    float pursuit_bound = default_pursuit_bound;  // the distance below which the pursuit stops
    int64_t pursuit_taps = default_pursuit_taps;  // the most taps of the chosen bank
    int32_t threads = 0;           // of the pursuit's syntheses; 0: the CPUs usable, at most 8
    // The folder of the shipped bank: its filter list and kernels/ folder.
    std::string shipped_filters;
};

// The annealing schedule and stop rule an effort writes.
struct InitSchedule {
    int32_t max_sweeps;
    int32_t check_every;
    float error_stop;
    float start_temp;
    float cooling;
    float low_temp;
    float start_power;
    float power_growth;
    float max_power;
};

// With a pyramid the schedule is the coarsest level's, and each finer level
// is refined by refine_sweeps sweeps from refine_temp.
InitSchedule init_schedule(InitEffort effort, bool single_scale = false);

struct InitRefinement {
    int32_t sweeps;
    float start_temp;
};
InitRefinement init_refinement(InitEffort effort);

// The last stage at 4 x greylevel grey levels: its sweeps, start
// temperature and the block of levels each update weighs.
struct InitGreyRefinement {
    int32_t greylevel;
    int32_t sweeps;
    float start_temp;
    int32_t block;
};
InitGreyRefinement init_grey_refinement(int32_t greylevel, InitEffort effort = InitEffort::normal,
                                        int32_t block = 8);

// Whether the settings write the grey refinement: with the pyramid unless
// --no-grey-refinement, with --single-scale only if --grey-refinement.
bool writes_grey_refinement(const InitSettings& settings);

// The name of the shipped filter list the generator copies.
extern const char* const init_bank_list;

// The folder of the shipped bank as this build found it.
std::string init_shipped_filters();

// The arguments after "init". False for a usage error, with its reason.
bool parse_init_arguments(const std::vector<std::string>& args, InitSettings& settings, std::string& error);

// Writes the filter list and the parameter file. Returns 0, or -1 after
// printing the reason on standard error (nothing is left half-written).
int write_init_files(const InitSettings& settings);

// The sub-command: exit status 0 when the files are written, 1 when they
// cannot be, 2 for a usage error.
int init_command(const std::vector<std::string>& args);
