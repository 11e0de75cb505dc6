// --check: the settings in full, then the plan of the run once its bank and
// images are loaded, and the warnings a look at the settings can give. The
// run's own steps up to the sweeps have printed their lines by then; nothing
// is written.
//
// The time is estimated from sweeps of a small sample image with the same
// bank and schedule (driver/update_sample.h), on one thread and on the pool.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/run_steps.h"
#include "driver/set_sweep_sample.h"
#include "driver/sweep_parts.h"
#include "driver/time_left.h"
#include "driver/update_sample.h"
#include "histogram/targets.h"
#include "host/console_text.h"
#include "host/host.h"
#include "image/pgm.h"
#include "sampler/pixel_sets.h"
#include "sampler/run_path.h"

namespace {

constexpr double sample_seconds = 0.3;  // timed sweeps stop after this long...
constexpr int max_sample_sweeps = 20;   // ...or this many (of each way)

double as_double(float v) { return static_cast<double>(v); }

// The values "n" and "c" are reserved words; anything else is taken as the name of an image file,
// so a file with one of these names would be described as a generated start.
std::string initial_image(const Parameters& p) {
    if (p.init_image == "n") return "white noise";
    if (p.init_image == "c") return "the constant grey level " + std::to_string(p.init_grey);
    return "the image '" + p.init_image + "'";
}

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

// The figure is the high-water mark of the whole process and does not fall when memory is
// released, so a caller must read it before doing work that should not be counted. The record
// starts zeroed, so a failed call gives 0.
double peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

// The unit follows the size: 1.92 gives "1.92 s", 90 gives "90 s", 150 gives "2.5 minutes" and
// 9000 gives "2.5 hours".
std::string duration(double seconds) {
    char text[64];
    if (seconds < 10)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds < 120)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 7200)
        std::snprintf(text, sizeof text, "%.1f minutes", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
    return text;
}

// The heading is printed with the first warning, so the counter must start at 0 and be shared by
// all the checks; print_run_plan reads it at the end. The text goes through %s, so a percent sign
// in a file name is printed as it stands.
void warn(int& warnings, const std::string& text) {
    if (warnings++ == 0) mexPrintf("Warnings:\n");
    mexPrintf("\t%s\n", text.c_str());
}

// The mask step's reading, writing nothing; the warnings of what it found.
void check_mask_files(RunRecords& run, int& warnings) {
    const Parameters& p = run.params;
    if (p.mask_file.empty()) return;
    load_value_image(p.mask_file.c_str(), run.mask);
    if (run.mask.rows <= 0) {
        warn(warnings, "The mask file '" + shown(p.mask_file) + "' cannot be read: the mask changes no pixel.");
        return;
    }
    load_value_image(p.mask_init_file.c_str(), run.init_mask);
    if (run.init_mask.rows <= 0)
        warn(warnings, "The init-mask file '" + shown(p.mask_init_file) + "' cannot be read: the mask changes no pixel.");
    release_image(run.init_mask);
}

// The input textures the bins and the database had to leave out.
void warn_left_out_textures(const RunRecords& run, int& warnings) {
    for (int32_t i = 0; i < run.params.texture_count && i < max_textures; ++i) {
        const std::string& name = run.params.texture_image[static_cast<size_t>(i)];
        bool used = false;
        // Textures are matched by name, so a name listed twice counts as used in both places once
        // one entry carries it.
        for (const TextureEntry& entry : run.database.entries) used = used || entry.texture_image == name;
        if (!used)
            warn(warnings, "The input texture '" + shown(name) + "' could not be used: it places no bins.");
    }
}

// The images the run reads whose files it takes otherwise than they say: a
// maximum grey value other than 255 (for a mask's values, only one saying
// its binary samples take two bytes), a binary raster cut short.
void warn_misread_images(const Parameters& p, int& warnings) {
    struct Read {
        std::string path;
        bool values;
    };
    std::vector<Read> reads = {{p.input_image, false}};
    for (int32_t i = 0; i < p.texture_count && i < max_textures; ++i)
        reads.push_back({p.texture_image[static_cast<size_t>(i)], false});
    if (p.init_image != "n" && p.init_image != "c") reads.push_back({p.init_image, false});
    if (!p.mask_file.empty()) {
        reads.push_back({p.mask_file, true});
        reads.push_back({p.mask_init_file, true});
    }
    std::vector<std::string> told;
    for (const Read& read : reads) {
        if (std::find(told.begin(), told.end(), read.path) != told.end()) continue;
        told.push_back(read.path);
        std::string reason;
        const std::optional<PgmHeader> header = read_pgm_header(read.path.c_str(), reason);
        if (!header) continue;  // the loading steps said why
        const std::string name = "The image '" + shown(read.path) + "' ";
        if (pgm_maximum_misread(header->binary, header->maximum, read.values))
            warn(warnings, name + "gives the maximum grey value " + std::to_string(header->maximum) +
                               ", which the run ignores (dorvane init makes a scaled copy).");
        const int64_t missing = int64_t{header->rows} * header->cols - header->raster_bytes;
        if (header->binary && missing > 0)
            warn(warnings, name + "is cut short: " + std::to_string(missing) +
                               " bytes of its raster are missing, read as -1.");
    }
}

}  // namespace

void print_settings_in_full(const Parameters& p) {
    mexPrintf("Settings in full (--check):\n");
    mexPrintf("\tGrey levels:\t%d\n", p.greylevel);
    mexPrintf("\tFilter file:\t%s\n", p.filter_file.c_str());
    mexPrintf("\tSynthesized image:\t%d x %d, starting from %s\n", p.syn_rows, p.syn_cols, initial_image(p).c_str());
    mexPrintf("\tSchedule:\tstart temperature %g, cooling %g, floor %g, pre-cooling steps %d;\n"
              "\t\t\texponent %g, growth %g, ceiling %g; visiting order %d\n",
              as_double(p.start_temp), as_double(p.start_cooling), as_double(p.start_low_temp), p.precool,
              as_double(p.start_power), as_double(p.power_growth), as_double(p.max_power), p.visit_order);
    mexPrintf("\tSweeps:\t\tat most %d + 1 per image; error check every %d, stop below %g; snapshot every %d; "
              "histogram report %s\n",
              p.max_sweeps, p.check_every, as_double(p.error_stop), p.save_every, p.hist_report ? "on" : "off");
    // seq_count is an exclusive end: start 0 and end 3 print "images 0 to 2".
    if (p.seq_start < p.seq_count)
        mexPrintf("\tSequence:\timages %d to %d\n", p.seq_start, p.seq_count - 1);
    else
        mexPrintf("\tSequence:\tno image (start %d, end %d)\n", p.seq_start, p.seq_count);
    if (p.hist_form == 0)
        mexPrintf("\tTargets:\tcounted on the observed image\n");
    else
        mexPrintf("\tTargets:\tanalytical form %d where its L1 distance is at most %g; tail factor %g\n", p.hist_form,
                  as_double(p.max_l1), as_double(p.tail_factor));
    if (p.mask_file.empty())
        mexPrintf("\tMask:\t\tnone\n");
    else
        mexPrintf("\tMask:\t\t'%s', initial values '%s' divided by %d\n", p.mask_file.c_str(), p.mask_init_file.c_str(),
                  p.mask_divisor);
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The set-up's time in the run, and the synthesized image's size there.
struct SetUpTime {
    double seconds = 0.0;
    bool cut = false;  // estimated from cuts of the images, not measured
    int32_t rows = 0;
    int32_t cols = 0;
};

// The work of the set-up grows with the cells it reads (each filter's
// response at every cell): a phase's time on the cuts, scaled to the whole.
double scaled_seconds(double seconds, double whole_cells, double cut_cells) {
    return cut_cells > 0 ? seconds * whole_cells / cut_cells : seconds;
}

// The plan's figures of the run's (or a stage's) set-up under the heading;
// returns the estimated time at most of its sweeps.
double print_plan_figures(RunRecords& run, const SetUpTime& set_up, const std::string& heading) {
    const Parameters& p = run.params;
    const FilterBank& bank = run.bank;
    const double memory = peak_resident_bytes();  // before the sample: the set-up of the real image
    const RunPath path = choose_run_path(run_facts_of(bank, run.sampler, run.pool.threads));
    const int32_t syn_rows = set_up.rows;
    const int32_t syn_cols = set_up.cols;
    // The run's sweeps on a pool alternate ways (threads/sweep_pace.h): the
    // sample times both, each in half the time. The sweep over sets takes
    // one way, on the run's threads.
    const bool alternates = run.pool.threads > 1 && p.sweep_form == 0;
    UpdatePaces paces;
    int sample_sweeps = 0;
    int32_t rows = 0;
    int32_t cols = 0;
    if (p.sweep_form == 1) {
        paces.shared = seconds_per_set_update(run, sample_sweeps, rows, cols);
    } else {
        const UpdateSample sample = time_update_sample(run.bank, p, run.pool, alternates, max_sample_sweeps,
                                                       alternates ? sample_seconds / 2 : sample_seconds);
        paces = sample.paces;
        const bool shared_faster = alternates && paces.shared < paces.single;
        sample_sweeps = shared_faster ? sample.shared_sweeps : sample.single_sweeps;
        rows = sample.rows;
        cols = sample.cols;
    }
    const double per_sweep = coming_pace(paces) * syn_rows * syn_cols;

    const int64_t images = p.seq_start < p.seq_count ? int64_t{p.seq_count} - p.seq_start : 0;
    const int64_t sweeps_per_image = std::max<int64_t>(p.max_sweeps, 0) + 1;
    const bool stage = !run.stage_name.empty();  // a stage runs one image
    const int64_t sweeps = stage ? sweeps_per_image : images * sweeps_per_image;
    TimeLeftFacts plan;  // the first sweep of a pool's run is on one thread
    plan.alternates = alternates;
    plan.prior = paces;
    plan.prior_levels = weighed_levels(p);
    plan.levels = weighed_levels(p);
    plan.pixels = int64_t{syn_rows} * syn_cols;
    plan.sweeps_left = sweeps;
    const double at_most = std::max(seconds_left(plan), 0.0);
    int64_t taps = 0;
    int64_t bins = 0;
    for (const Filter& filter : bank.filters)
        if (filter.used) {
            taps += filter.taps;
            bins += filter.bins;
        }

    mexPrintf("%s", heading.c_str());
    if (stage) {
        mexPrintf("\tSchedule:\tstart temperature %g, cooling %g, floor %g, pre-cooling steps %d\n",
                  as_double(p.start_temp), as_double(p.start_cooling), as_double(p.start_low_temp), p.precool);
        mexPrintf("\tSweeps at most:\t%lld, an error check every %d\n", static_cast<long long>(sweeps), p.check_every);
    } else {
        mexPrintf("\tImages of the sequence:\t%lld\n", static_cast<long long>(images));
        mexPrintf("\tSweeps at most:\t%lld per image, %lld in all\n", static_cast<long long>(sweeps_per_image),
                  static_cast<long long>(sweeps));
    }
    mexPrintf("\tGrey levels:\t%d\n", p.greylevel);
    mexPrintf("\tFilters:\t%d, %d of them used, with %lld taps and %lld bins\n", bank.count, bank.used_count,
              static_cast<long long>(taps), static_cast<long long>(bins));
    mexPrintf("\tSynthesized image:\t%d x %d pixels\n", syn_rows, syn_cols);
    mexPrintf("\tThreads:\t%s\n", thread_choice_text(run.thread_choice).c_str());
    mexPrintf("\tMemory:\t\tat most %.1f MiB for the images, responses and sampler buffers; this process "
              "peaked at %.1f MiB after the set-up%s (the sweeps allocate nothing more)\n",
              megabytes(static_cast<double>(run_memory_bytes(p, bank))), megabytes(memory),
              set_up.cut ? " of the cuts" : "");
    if (set_up.cut)
        mexPrintf("\tTime of the set-up:\tabout %s, estimated from its time on the top-left %d x %d (at most) of "
                  "every image, which the check set up instead\n",
                  duration(set_up.seconds).c_str(), check_cut_side, check_cut_side);
    else
        mexPrintf("\tTime of the set-up:\t%s (measured)\n", duration(set_up.seconds).c_str());
    if (p.sweep_form == 1) {
        const PixelSets sets = cut_pixel_sets(bank, syn_rows, syn_cols, p.visit_order);
        mexPrintf("\tSweep path:\tsets of independent pixels (sweep-form 1): %d sets, %s, on up to %d threads\n",
                  set_count(sets), sets.lattice ? "a lattice" : "a colouring along the order", run.pool.threads);
    } else {
        mexPrintf("\tSweep path:\t%s\n", describe_run_path(path).c_str());
    }
    mexPrintf("\tTime per sweep:\tabout %s (from %d timed sweeps of a %d x %d sample)\n", duration(per_sweep).c_str(),
              sample_sweeps, rows, cols);
    mexPrintf("\tTime at most:\tabout %s for %lld sweeps; an image ends sooner when its largest error falls below %g\n",
              duration(at_most).c_str(), static_cast<long long>(sweeps),
              as_double(p.error_stop));
    return at_most;
}

}  // namespace

void check_warnings(RunRecords& run, double multiscale_seconds) {
    const Parameters& p = run.params;
    const FilterBank& bank = run.bank;
    const int64_t images = p.seq_start < p.seq_count ? int64_t{p.seq_count} - p.seq_start : 0;
    if (multiscale_seconds >= 0.0)
        mexPrintf("\nTime at most of every stage together:\tabout %s (set-ups and sweeps of the sequence's first image)\n",
                  duration(multiscale_seconds).c_str());

    int warnings = 0;
    for (const UnknownKeyword& unknown : run.unknown_keywords)
        warn(warnings, (unknown.line > 0 ? "Line " + std::to_string(unknown.line) + ": unknown keyword '"
                                         : std::string("Unknown keyword '")) +
                           unknown.word + "'; the closest keyword is '" + unknown.closest + "'.");
    warn_left_out_textures(run, warnings);
    warn_misread_images(p, warnings);
    check_mask_files(run, warnings);
    if (images >= 1000)
        warn(warnings, "The sequence has " + std::to_string(images) +
                           " images (keyword \"quelmar-seq-para\"; its default end is 10000).");
    if (images == 0) warn(warnings, "The sequence has no image: the run writes its initial files and ends.");
    if (bank.used_count == 0) warn(warnings, "No filter is in use: every grey level is equally likely.");
    if (warnings == 0) mexPrintf("No warning.\n");
    mexPrintf("Check done: nothing was written.\n");
}

namespace {

// The set-up as the run makes it, on cuts of huge images, timed.
SetUpTime timed_set_up(RunRecords& run) {
    const Parameters& p = run.params;
    PgmReadCut cut(check_cut_side);
    SetUpTime set_up;

    auto start = std::chrono::steady_clock::now();
    set_up_targets(run);
    const double target_seconds = seconds_since(start);
    const PgmCutTally targets = cut.tally();

    set_up.rows = p.syn_rows;
    set_up.cols = p.syn_cols;
    int32_t file_rows = 0;
    int32_t file_cols = 0;
    if (p.init_image != "n" && p.init_image != "c" && read_pgm_size(p.init_image.c_str(), file_rows, file_cols)) {
        set_up.rows = file_rows;
        set_up.cols = file_cols;
    }
    Parameters cut_image = p;
    cut_image.syn_rows = std::min(p.syn_rows, check_cut_side);
    cut_image.syn_cols = std::min(p.syn_cols, check_cut_side);
    start = std::chrono::steady_clock::now();
    set_up_synthesis(run, cut_image);
    const double synthesis_seconds = seconds_since(start);

    const double whole_cells = static_cast<double>(set_up.rows) * set_up.cols;
    const double cut_cells = static_cast<double>(run.synthesized.rows) * run.synthesized.cols;
    set_up.seconds = scaled_seconds(target_seconds, static_cast<double>(targets.file_cells),
                                    static_cast<double>(targets.read_cells)) +
                     scaled_seconds(synthesis_seconds, whole_cells, cut_cells);
    set_up.cut = targets.file_cells != targets.read_cells || whole_cells != cut_cells;
    return set_up;
}

}  // namespace

void check_run(RunRecords& run) {
    print_plan_figures(run, timed_set_up(run), "\nThe plan of the run:\n");
    check_warnings(run, -1.0);
}

double check_stage(RunRecords& run) {
    const SetUpTime set_up = timed_set_up(run);
    return set_up.seconds + print_plan_figures(run, set_up, "\nThe plan of stage " + run.stage_name + ":\n");
}

