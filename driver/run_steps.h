// The records of one run and the steps of the run driver (driver/run.cpp
// reads like the list of steps; each step lives in its own file here).
#pragma once

#include <cstdint>
#include <string>

#include "driver/progress.h"
#include "driver/run_options.h"
#include "driver/run_result.h"
#include "filters/filter.h"
#include "histogram/input_textures.h"
#include "histogram/texture_database.h"
#include "host/files.h"
#include "host/host.h"
#include "image/grey_range.h"
#include "image/grid.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "sampler/set_sweep.h"
#include "sampler/state.h"
#include "threads/thread_pool.h"
#include "threads/sweep_pace.h"
#include "threads/usable_cpus.h"

// Every record of a run. It lives on the stack of the run, so a fatal
// failure releases all of it on its way out of mexFunction. The images start
// empty (rows 0), the bank with no filters, the database with no entries.
struct RunRecords {
    Parameters params;
    std::vector<UnknownKeyword> unknown_keywords;  // of the parameter file, for --check's plan
    FilterBank bank;
    SamplerState sampler;
    SetSweepRecord set_sweep;  // the sweep over sets of independent pixels, with sweep-form 1
    Image observed;
    Image synthesized;
    Image mask;
    Image init_mask;
    TextureDatabase database;
    PathLock prefix_lock;  // held from the start of the work to the end of the run
    InputTextures textures;  // loaded once for the bins and the database
    ThreadPool pool;         // the set-up's threads; the run's own thread is thread 0
    ThreadChoice thread_choice;  // how many threads the pool has, and why
    SweepPace sweep_pace;        // the sweeps' times on the pool and on one thread
    GreyRange observed_range;  // the stretch's range, with contrast-stretch
    RunResult collected;       // the error checks and the files written, for the caller
    std::string stage_name;    // the stage of a multiscale run under way; empty in a single-scale run
    int stage_first_sweep = 0; // the run-wide number of the stage's first sweep
    ProgressLine progress;     // the status line, when the run shows one
};

// Used as entropy_average until a sweep writes it: a sweep of fewer than 99
// updates never does, and "unknown" must not look like a frozen image, so a
// change-free sweep on such a small image does not end it by the entropy rule.
constexpr float entropy_not_yet_measured = 1.0f;

// The counters that run across the whole sequence.
struct SweepCounters {
    int sweep_number = 0;  // run-wide, starts at precool
    float entropy_average = entropy_not_yet_measured;
};

// The longest output file name the system writes.
constexpr int max_output_name_length = 255;

// --- driver/settings_checks.cpp
// The parameter-file path of the host's first argument; a path longer than
// 255 characters comes back cut to 256, long enough to be refused.
std::string fetch_parameter_path(const mxArray* argument);
// A parameter-file path longer than 255 characters is refused (console
// message, fatal failure).
void refuse_long_parameter_path(const std::string& path);
// The parameter file could not be opened for the reason `error` (an errno
// value): console line naming the file and the reason, fatal failure.
[[noreturn]] void refuse_parameter_file(const std::string& path, int error);
// Refuse the settings a run cannot use, right after the echo: a greylevel
// outside 1 ... 256, check_every or save_every below 1, a mask with
// mask_divisor 0, and an output prefix that would make some output name
// longer than 255 characters. Each prints a console line naming the keyword
// or the file, then raises a fatal failure.
void refuse_unusable_settings(const Parameters& params);

// --- driver/output_names.cpp
// output_prefix formatted into an output name format ("%s_obs.pgm",
// "%s_quelmar_syn_%04d.pgm", ...). A name longer than 255 characters is a
// fatal failure (never cut).
std::string output_name(const Parameters& params, const char* format);
std::string output_name(const Parameters& params, const char* format, int number);
// Length of the name, without the check.
size_t output_name_length(const Parameters& params, const char* format, int number = 0);
// The scale that spreads the grey levels over the byte range: 256 / greylevel.
int32_t image_scale(const Parameters& params);

// --- driver/output_files.cpp
// Take the lock of the output prefix (the file "<prefix>.lock"), which also
// shows that files can be created under the prefix. Refuses (console line
// naming the folder and the reason, fatal failure) a folder where no file
// can be created, and a prefix whose lock another run holds.
void lock_output_prefix(RunRecords& run);
// The same refusal of a folder where no file can be created, creating
// nothing (--check).
void check_output_folder(const Parameters& params);
// write_image; a write that fails ends the run (console line naming the
// file and the reason, after the writer's own message, fatal failure).
void write_output_image(RunRecords& run, const Image& image, int32_t scale, const std::string& name);
// Remember a file the run wrote (once, however often it was written).
void note_output_file(RunRecords& run, const std::string& name);
// The console line and fatal failure of an output file that could not be
// written for the reason `error` (an errno value).
[[noreturn]] void refuse_failed_write(const std::string& name, int error);

// --- driver/resource_checks.cpp
// The most a check may write to the histogram report.
constexpr int64_t max_report_bytes_per_check = int64_t{64} << 20;
// Upper bounds of the memory a run will hold and of what one error check
// writes to the histogram report, from the settings, the bank and the
// headers of the image files, before anything is allocated.
int64_t run_memory_bytes(const Parameters& params, const FilterBank& bank);
int64_t report_bytes_per_check(const Parameters& params, const FilterBank& bank);
// Refuse a run needing more than the machine's physical memory or writing
// more than max_report_bytes_per_check per check (console line with the
// figure, fatal failure).
void refuse_oversized_run(const Parameters& params, const FilterBank& bank);

// --- driver/mask.cpp
// Load the mask and set the synthesized pixels under it from the init-mask
// image; write the mask files.
void apply_mask(RunRecords& run);

// --- driver/run.cpp
// The input textures, the bins, the texture database and the target
// histograms from the observed image. In a stage of a multiscale run the
// filters that do not fit the stage's images are left out.
void set_up_targets(RunRecords& run);
// The initial synthesized image of image_params (the run's settings, or a
// check's with a smaller image) and the targets scaled to its pixel count.
void set_up_synthesis(RunRecords& run, const Parameters& image_params);

// --- driver/multiscale_run.cpp
// A run with a pyramid or a grey refinement: every stage set up and swept in
// turn, each started from the result of the one before; the last stage makes
// the sequence's first image and the later images continue from it.
void run_multiscale(RunRecords& run, const RunOptions& options);

// The pool, with as many threads as the CPUs and the address space allow
// beside the run's memory (and the count asked), once its bank is loaded;
// a limit that leaves fewer says so.
void start_run_threads(RunRecords& run, const RunOptions& options);

// --- driver/check_run.cpp (--check)
// The settings the echo leaves out: grey levels, filter file, image size,
// schedule, sweeps, sequence, targets, mask.
void print_settings_in_full(const Parameters& params);
// The set-up as the run makes it, timed, then the plan: images, sweeps,
// grey levels, filters and taps, memory, the set-up's time, the sweeps' time
// from a timed sample; then the warnings gathered in one place (unknown
// keywords, input textures left out, mask files that cannot be read, loaded
// here as the mask step would but writing nothing) and the plan's own.
// Images larger than check_cut_side a side are set up on their top-left
// cuts, and the set-up's time is scaled from them by the cells the headers
// claim: a set-up proportional to the claimed size is estimated, not made.
constexpr int32_t check_cut_side = 512;
void check_run(RunRecords& run);
// A stage of a multiscale run's check: its set-up and plan under the
// stage's name, without the warnings; returns its time at most (set-up and
// sweeps). The warnings and the time of every stage together come last
// (check_warnings).
double check_stage(RunRecords& run);
void check_warnings(RunRecords& run, double multiscale_seconds = -1.0);

// --- driver/sequence.cpp
// One image of the sequence: refresh, schedule reset, pre-cooling, sweeps
// with error checks and snapshots until a stop rule holds, the image file.
void synthesize_sequence_image(RunRecords& run, int image_index, SweepCounters& counters);
// The same image's sweeps and checks alone, writing no image file of its own.
void sweep_sequence_image(RunRecords& run, int image_index, SweepCounters& counters);

// --- driver/view_images.cpp
// The name of a sequence image's copy in the observed texture's grey values.
constexpr const char* view_image_format = "%s_quelmar_syn_seq_%d_view.pgm";
// Beside the sequence image, its grey levels mapped back to the observed
// texture's grey values.
void write_view_image(RunRecords& run, int image_index);
void write_view_image(RunRecords& run, const std::string& name);
// PREFIX.png: the synthesized image as the person looks at it (the view
// copy with contrast-stretch, else the sequence image's grey values).
void write_result_png(RunRecords& run);

// --- driver/error_history.cpp
// Append one line to the error history file (created at sweep number 0).
// A stage of a multiscale run (stage not empty) is named at the line's end.
void append_error_history(const Parameters& params, int sweep_number, float max_error, float weighted_error,
                          float total_error, const std::string& stage = {});
