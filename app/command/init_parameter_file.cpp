/*
 * Turns the arguments of "dorvane init" into a commented parameter file with its filter list and,
 * where needed, a grey copy of the texture and the kernels of a pursuit. init_command parses the
 * arguments into an InitSettings, and write_init_files runs write_files on it and turns what that
 * throws into a message and a return code. write_files composes the final files in memory, checks
 * their paths and targets, and only then hands them to write_all_or_none. The schedule functions
 * feed parameter_text, which also writes the temporary settings from which pursue_bank works.
 */
#include "app/command/init_parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/console_text.h"
#include "app/command/init_pursuit.h"
#include "app/command/init_texture.h"
#include "app/command/staged_files.h"
#include "image/pgm.h"
#include "host/console_mute.h"
#include "host/interrupt.h"
#include "params/parameters.h"

// Where the build found the shipped bank; a build without it (the MATLAB
// line of the README) looks for it from the folder the command runs in.
#ifndef DORVANE_SHIPPED_FILTERS
#define DORVANE_SHIPPED_FILTERS "examples/filters"
#endif

namespace fs = std::filesystem;

const char* const init_bank_list = "bank_multiscale.txt";

namespace {

// The command that is running, as a path that runs it again: the installed
// one when that is the one running, else the build's. Where the system does
// not say, the name the shell finds on the path.
std::string running_command() {
    // The link exists on Linux; elsewhere the call reports an error through its argument instead
    // of throwing, and the bare name is returned.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error || self.empty() ? std::string("dorvane") : self.string();
}

// The longest suffix the run puts after the output prefix.
constexpr size_t longest_output_suffix = sizeof("_quelmar_syn_seq_0_view.pgm") - 1;

// Printed at the head of the help and again after an argument error, so it must stay true for
// both.
constexpr const char* init_usage =
    "Usage: dorvane init TEXTURE PARAMFILE [--size ROWSxCOLS] [--greylevels 8|16|32]\n"
    "                    [--seed N] [--quick | --best] [--single-scale]\n"
    "                    [--grey-refinement | --no-grey-refinement] [--grey-block N]\n"
    "                    [--sets] [--pursuit] [--explain] [--tap-budget N]\n"
    "                    [--distance-bound D] [--threads N] [--force]\n";

// Thrown by the helpers below and caught in write_init_files. It is no std::exception, so it needs
// its own catch there.
struct Failure {
    std::string reason;
};

// from_chars takes no leading space or plus sign and reports a number out of range, and the test
// against end refuses trailing text. "12x" still stores 12 before the function returns false, so a
// caller must not use the value after a failure.
bool parse_int(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && !text.empty();
}

// The same rules as parse_int, but from_chars also reads "nan" and "inf" as numbers; the caller's
// range test has to exclude them.
bool parse_real(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && !text.empty();
}

// "64" gives 64 by 64 and "64x128" gives 64 rows of 128. Only the first x splits, so "64x128x2"
// fails when "128x2" is read as one number.
bool parse_size(const std::string& text, int32_t& rows, int32_t& cols) {
    const size_t cross = text.find('x');
    if (cross == std::string::npos) {
        if (!parse_int(text, rows)) return false;
        cols = rows;
    } else if (!parse_int(text.substr(0, cross), rows) || !parse_int(text.substr(cross + 1), cols)) {
        return false;
    }
    // The product is taken in 64 bits: 65536 x 65536 would not fit in 32, and the limit could then
    // not be tested.
    return rows >= 1 && cols >= 1 && int64_t{rows} * cols <= max_grid_cells;
}

// A path the parameter file can hold: one token of at most 255 characters.
void check_token(const std::string& what, const std::string& path, size_t room = max_text_length) {
    // Read as unsigned char, the bytes of a non-ASCII name are above 127 and pass; as signed ones
    // they would be negative and count as control characters.
    for (unsigned char c : path)
        if (c <= ' ' || c == 0x7f)
            throw Failure{what + " '" + path + "' holds white space or a control character; a parameter file cannot "
                                               "name it (move or rename it)"};
    if (path.size() > room)
        throw Failure{what + " '" + path + "' is longer than " + std::to_string(room) +
                      " characters; a parameter file cannot name it"};
}

// Works on the text of the path alone once the current folder is put in front: "a/../b" becomes b,
// links are not followed, and the file need not exist yet.
std::string absolute_path(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot read the shipped filter list '" + path.string() + "'"};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped list with every kernel path made absolute and the intensity
// filter given one bin per grey level.
std::string filter_list_text(const InitSettings& settings) {
    const fs::path folder = fs::absolute(settings.shipped_filters).lexically_normal();
    const fs::path list_path = folder / init_bank_list;
    std::istringstream list(read_text_file(list_path));
    int count = 0;
    // The count drives the loop below, so a list that begins with no number, or with zero, is
    // refused before any entry is read.
    if (!(list >> count) || count < 1) throw Failure{"the shipped filter list '" + list_path.string() + "' is malformed"};
    // A filter list holds no comments: the count, then scale index, kernel, bins.
    std::string text = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        int scale_index = 0;
        std::string kernel;
        int bins = 0;
        if (!(list >> scale_index >> kernel >> bins))
            throw Failure{"the shipped filter list '" + list_path.string() + "' is malformed"};
        // Only the file name of the listed kernel is kept. The folder it had in the list is
        // replaced by "kernels" under the shipped folder, so the result doesn't depend on where
        // the list expected to be used.
        const std::string name = fs::path(kernel).filename().string();
        const std::string kernel_path = (folder / "kernels" / name).string();
        // Tested now, so that a missing kernel stops init rather than the later run.
        if (!fs::is_regular_file(kernel_path)) throw Failure{"the shipped kernel '" + kernel_path + "' is missing"};
        check_token("the kernel path", kernel_path);
        if (name == "intensity.txt") bins = settings.greylevel;
        text += std::to_string(scale_index) + " " + kernel_path + " " + std::to_string(bins) + "\n";
    }
    return text;
}

// Six significant digits hide the tail a float shows once widened to double: 1.047f is written as
// 1.047, 1000.0f as 1000 and 2.0f as 2.
std::string real_text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The leading space lets the result be appended straight to the command in the file's comment;
// normal effort, the default, adds nothing.
const char* effort_option(InitEffort effort) {
    switch (effort) {
    case InitEffort::quick: return " --quick";
    case InitEffort::best: return " --best";
    case InitEffort::normal: break;
    }
    return "";
}

// The texture as the run will read it: the file itself, or a copy scaled to
// 0 ... 255 (PARAMDIR/STEM_texture.pgm) when its maximum grey value is not 255.
struct TextureUse {
    // The file that the input-image and input-texture lines name: the original when it is usable
    // as it is, else the copy.
    std::string path;
    // The user's own file as an absolute path. It appears in the parameter file's comments even
    // when path names a copy.
    std::string original;
    int32_t maximum = standard_pgm_maximum;
    std::string format = "PGM";
    std::string photo_form;  // of a PNG or JPEG photo
    // The complete contents to be written at path, held in memory until then. Empty means that the
    // original is read directly, and the code tests this to decide whether there is a file to
    // write.
    std::string copy;  // the copy's file, when one is written
};

// The options that change what init writes, as the parameter file's first
// comment repeats them.
std::string pursuit_options(const InitSettings& settings) {
    // Values equal to the defaults are left out. Without a pursuit the two tuning values have no
    // effect, and parse_init_arguments refuses them then.
    if (!settings.pursuit) return "";
    std::string t = " --pursuit";
    if (settings.pursuit_taps != default_pursuit_taps) t += " --tap-budget " + std::to_string(settings.pursuit_taps);
    if (settings.pursuit_bound != default_pursuit_bound) t += " --distance-bound " + real_text(settings.pursuit_bound);
    return t;
}

// Builds the whole file as one string and writes nothing. write_files passes the final paths;
// pursue_bank passes paths in its work folder and no summary, so the text it gets describes the
// shipped bank whatever --pursuit says.
std::string parameter_text(const InitSettings& settings, const TextureUse& use, const std::string& filter_list,
                           const std::string& prefix, const std::string& pursued = {}) {
    const std::string& texture = use.path;
    const InitSchedule s = init_schedule(settings.effort, settings.single_scale);
    const std::string rows = std::to_string(settings.rows);
    const std::string cols = std::to_string(settings.cols);
    // Five check intervals: with a check every 10 sweeps the line reads 50.
    const std::string snapshot_every = std::to_string(s.check_every * 5);
    std::string t;
    // The command repeated below gives the size, grey levels and seed even at their defaults, so
    // it still means the same should a default change. It leaves out --threads, --force and
    // --explain, which don't alter this text.
    t += "# A synthesis of " + shown(use.original) + ",\n";
    // The paths as checked, never as typed: a comment must stay one line.
    t += "# written by: dorvane init " + shown(use.original) + " " + absolute_path(settings.parameter_file) + " --size " + rows + "x" +
         cols + " --greylevels " + std::to_string(settings.greylevel) + " --seed " + std::to_string(settings.seed) +
         effort_option(settings.effort) + (settings.single_scale ? " --single-scale" : "") +
         (settings.grey_refinement ? " --grey-refinement" : "") +
         (settings.no_grey_refinement ? " --no-grey-refinement" : "") +
         (settings.grey_block != 8 ? " --grey-block " + std::to_string(settings.grey_block) : "") +
         (settings.sets ? " --sets" : "") + pursuit_options(settings) + "\n";
    t += "# Run it from any folder:  dorvane " + absolute_path(settings.parameter_file) + "\n";
    t += "# Every path below is absolute. Edit any value; the file is the whole configuration.\n\n";

    t += "# The observed texture whose filter-response histograms the synthesis matches.\n";
    // The format is tested first, so a photo gets the note on luma and not the one on a maximum
    // grey value. A PGM usable as it is has no copy and gets neither.
    if (use.format != "PGM")
        t += "# The " + use.photo_form + " " + use.format + " texture as grey bytes: luma (299 R + 587 G + 114 B + 500)\n"
             "# div 1000, 16-bit samples then (v x 255 + 32767) div 65535, alpha ignored.\n";
    else if (!use.copy.empty())
        t += "# A copy of the texture, its samples v scaled from its maximum grey value " + std::to_string(use.maximum) +
             " to 255\n# (v x 255 / " + std::to_string(use.maximum) + ", halves up), since the run reads every sample as one byte.\n";
    t += "input-image      " + texture + "\n";
    // The summary of the pursuit doubles as the flag for it: an empty one selects the description
    // of the shipped bank.
    if (pursued.empty()) {
        t += "# The filter bank, written beside this file: intensity, gradients at three\n";
        t += "# scales, Laplacians of Gaussians of sigma 0.5 to 8, Gabor pairs of period 4, 8\n";
        t += "# and 16 at six orientations (the kernels are the shipped ones).\n";
    } else {
        t += "# The filter bank chosen for this texture by filter pursuit, " + pursued + ",\n";
        t += "# written beside this file with its kernels; its comments say how each was chosen.\n";
    }
    t += "filter-file      " + filter_list + "\n";
    t += "# The bins of every filter are placed from the observed texture alone.\n";
    t += "input-texture    1 " + texture + " observed observed\n\n";

    t += "# Grey levels of the observed and synthesized images.\n";
    t += "greylevel        " + std::to_string(settings.greylevel) + "\n";
    t += "# 1: stretch the texture's grey values from its 0.5 to its 99.5 percentile over\n";
    t += "# all grey levels before quantising, and write beside the result a copy in the\n";
    t += "# texture's own grey values (PREFIX_quelmar_syn_seq_0_view.pgm).\n";
    t += "contrast-stretch 1\n";
    t += "# The result: rows, columns, start from white noise (n), unused constant grey level.\n";
    t += "synthesize-image " + rows + " " + cols + " n 0\n";
    t += "# Seed of the random generator: the same seed gives the same image.\n";
    t += "seed             " + std::to_string(settings.seed) + "\n\n";

    t += "# Temperature and cooling (both replaced by the schedule below), the most sweeps\n";
    t += "# after the first, the error check interval, the largest filter error at which\n";
    t += "# the image is finished, pre-cooling steps. The image also ends when a sweep\n";
    t += "# changes no pixel.\n";
    // At normal effort with a pyramid this gives "3.0 1.005 40 10 0 0": 40 sweeps after the first,
    // a check every 10, and an error limit of 0.
    t += "synthesize-para  3.0 1.005 " + std::to_string(s.max_sweeps) + " " + std::to_string(s.check_every) + " " +
         real_text(s.error_stop) + " 0\n";
    t += "# Schedule: start temperature, cooling divisor per sweep, lowest temperature,\n";
    t += "# start exponent of the histogram distance, visiting order (0: random pixels),\n";
    t += "# exponent growth per sweep, largest exponent.\n";
    // The same case gives "1000 1.19 1 2 0 1 2". The 0 in the middle is the visiting order, fixed
    // here and not part of the schedule.
    t += "quelmar-para     " + real_text(s.start_temp) + " " + real_text(s.cooling) + " " + real_text(s.low_temp) + " " +
         real_text(s.start_power) + " 0 " + real_text(s.power_growth) + " " + real_text(s.max_power) + "\n";
    t += "# One image, numbered 0.\n";
    t += "quelmar-seq-para 1 0\n";
    t += "# The snapshot interval (unused while snapshots is 0); no histogram report file.\n";
    t += "output-para      " + snapshot_every + " 0\n";
    t += "# 1: snapshots PREFIX_quelmar_syn_NNNN.pgm every that many sweeps; 0: none.\n";
    t += "snapshots        0\n";
    t += "# 1: the result also as a picture, PREFIX.png (the _view image).\n";
    t += "result-png       1\n\n";
    // With --single-scale the whole section is absent, and the schedule written above applies to
    // the full-size image. Otherwise normal effort writes "0 4 5": levels chosen by the run, 4
    // sweeps on each finer level, starting at temperature 5.
    if (!settings.single_scale) {
        const InitRefinement r = init_refinement(settings.effort);
        t += "# A spatial pyramid: levels (0: chosen from the image and the filter bank, each\n";
        t += "# halving the size while it keeps 32 pixels a side and three quarters of the\n";
        t += "# filters fit), the sweeps that refine each finer level, their start temperature.\n";
        t += "# The schedule above synthesizes the coarsest level; each finer level starts from\n";
        t += "# the coarser result enlarged by two and cools from that temperature to the floor.\n";
        t += "pyramid-para     0 " + std::to_string(r.sweeps) + " " + real_text(r.start_temp) + "\n\n";
    }
    if (writes_grey_refinement(settings)) {
        // The sweep over sets weighs every level of each update.
        const InitGreyRefinement g =
            init_grey_refinement(settings.greylevel, settings.effort, settings.sets ? 0 : settings.grey_block);
        // From 8 grey levels at normal effort, with the default block, the values below are "32 1
        // 2 8". With --sets the block passed in is 0, whatever grey_block holds, so the default of
        // 8 never reaches a file that also sets sweep-form 1.
        t += "# A last stage at more grey levels: each level carried to the middle of its\n";
        t += "# finer ones, the targets counted at the finer levels, sweeps cooling from the\n";
        t += "# temperature given: shading instead of flat grey steps. ";
        if (g.block == 0)
            t += "Each update weighs every\n# level (last value).\n";
        else
            t += "Each update weighs\n# only the block of " + std::to_string(g.block) +
                 " finer levels that holds the pixel's own (last value; 0 weighs\n"
                 "# every level, at about three times the cost of a sweep).\n";
        t += "grey-refine-para " + std::to_string(g.greylevel) + " " + std::to_string(g.sweeps) + " " +
             real_text(g.start_temp) + " " + std::to_string(g.block) + "\n\n";
    }

    if (settings.sets) {
        t += "# Each sweep draws sets of pixels whose updates share no response cell at once,\n";
        t += "# on every thread: the same image for any number of threads.\n";
        t += "sweep-form       1\n\n";
    }

    // These lines are only a guide for the reader. The output-prefix line at the end is what sets
    // the names, so a change of prefix by hand leaves the list out of date.
    t += "# Results, beside this file:\n";
    t += "#   " + prefix + ".png                          the synthesized texture as a picture\n";
    t += "#   " + prefix + "_quelmar_syn_seq_0_view.pgm   the synthesized texture\n";
    t += "#   " + prefix + "_quelmar_syn_seq_0.pgm        the same in stretched grey levels\n";
    t += "#   " + prefix + "_obs.pgm                      the observed texture, stretched and quantised\n";
    t += "#   " + prefix + "_quelmar_syn_Err.dat          the errors at every check\n";
    if (!settings.single_scale)
        t += "#   " + prefix + "_quelmar_syn_level_N.pgm      the result of each level N before the last stage\n";
    t += "output-prefix    " + prefix + "\n";
    return t;
}

// Without force, symlink_status looks at the name itself, so even a link that leads nowhere counts
// as existing and is refused. With force, only a like thing may be replaced: a regular file for a
// file, a real folder for the kernels' folder.
void refuse_existing(const fs::path& path, bool force, bool folder = false) {
    std::error_code error;
    if (!force && fs::symlink_status(path, error).type() != fs::file_type::not_found)
        throw Failure{"'" + path.string() + "' exists; give --force to replace it"};
    // The kernels' folder is cleared of an earlier choice's kernels: never
    // through a link to a folder elsewhere.
    if (force && folder && fs::is_symlink(fs::symlink_status(path, error)))
        throw Failure{"'" + path.string() + "' is a symbolic link; give the folder itself or remove the link"};
    // exists and is_regular_file follow links, so with force a link to a regular file is accepted
    // as a target.
    if (force && fs::exists(path, error) && !(folder ? fs::is_directory(path, error) : fs::is_regular_file(path, error)))
        throw Failure{"'" + path.string() + "' exists and is not a " + (folder ? "folder" : "regular file")};
}

// The pursuit of the texture's bank, its own files in a folder that goes
// when it ends: the texture as the run reads it, the run's settings.
PursuedBank pursue_bank(const InitSettings& settings, const TextureUse& texture, const fs::path& folder,
                        const fs::path& list_path) {
    // Before the pursuit's second or so, not after it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw Failure{"cannot write in the folder '" + folder.string() + "': " + std::strerror(errno)};
    // Declared before the work folder, hence destroyed after it: the folder is already removed
    // when this object ends, also when a Failure is thrown in between.
    const StopRequestsDuringPursuit stop_requests;
    const PursuitWorkFolder work;
    if (work.path().empty())
        throw Failure{"cannot create a folder for the pursuit in the temporary folder: " + std::string(std::strerror(errno))};
    // The scaled copy has not been written to its final place yet, so the pursuit gets its own in
    // the work folder. Only the path changes; a texture usable as it is keeps its own.
    TextureUse work_texture = texture;
    if (!texture.copy.empty()) {
        work_texture.path = (work.path() / "texture.pgm").string();
        const std::string failure = write_all_or_none({{work_texture.path, texture.copy}});
        if (!failure.empty()) throw Failure{failure};
    }
    const fs::path work_settings = work.path() / "settings.txt";
    // The settings go through the same text builder and the same reader as a real run, so the
    // pursuit starts from the values that the final file will give, apart from the paths and the
    // bank.
    const std::string failure = write_all_or_none(
        {{work_settings, parameter_text(settings, work_texture, (work.path() / "bank.txt").string(),
                                        (work.path() / "pursuit").string())}});
    if (!failure.empty()) throw Failure{failure};
    Parameters run;
    {
        // The mute lasts for this block alone. It ends before the pursuit, which prints its rounds
        // under --explain, and before a Failure thrown here is reported.
        const ConsoleMute mute(true);
        if (read_parameters(work_settings.c_str(), run) != 0)
            throw Failure{"cannot read the pursuit's settings '" + work_settings.string() + "'"};
    }
    PursuedBank bank;
    std::string reason;
    // The work folder goes when this function returns, so the bank has to carry what write_files
    // needs; list_path is the final place of the filter list, not one in the work folder.
    if (!pursue_init_bank(settings, run, work.path(), list_path, bank, reason)) throw Failure{"the pursuit failed: " + reason};
    return bank;
}

// Decides which file the run will read and prepares the copy's contents, but writes nothing. The
// folder must already be known to exist, and parameter_path must have a stem to name the copy
// after.
TextureUse texture_use(const InitSettings& settings, const fs::path& folder, const fs::path& parameter_path) {
    TextureUse use;
    InitTexture texture;
    std::string reason;
    if (!read_init_texture(settings.texture, texture, reason))
        throw Failure{"the texture '" + settings.texture + "' " + reason};
    use.original = absolute_path(settings.texture);
    use.maximum = texture.maximum;
    use.format = texture.format;
    use.photo_form = texture.photo_form;
    // The original's path must be a valid token only in this case, where the parameter file names
    // it as input. A photo with a space in its name is accepted, since the copy is named instead.
    if (texture.usable_as_is) {
        check_token("the texture path", use.original);
        use.path = use.original;
        return use;
    }
    // For leaf.txt the copy is leaf_texture.pgm in the same folder.
    use.path = (folder / (parameter_path.stem().string() + "_texture.pgm")).string();
    check_token("the scaled copy of the texture", use.path);

    use.copy = scaled_texture_file(texture);
    return use;
}

// The order matters: cheap checks of names and folders come first, then the pursuit, then the test
// of every target, and only after that is something created beside the parameter file. A refusal
// up to that point leaves the user's folder as it was.
void write_files(const InitSettings& settings) {
    const fs::path parameter_path = absolute_path(settings.parameter_file);
    // A path that ends in a slash has an empty file name and is caught here; the names of the
    // other files are built from the stem.
    if (parameter_path.filename().empty() || parameter_path.stem().empty())
        throw Failure{"'" + settings.parameter_file + "' does not name a file"};
    const fs::path folder = parameter_path.parent_path();
    if (!fs::is_directory(folder)) throw Failure{"the folder '" + folder.string() + "' does not exist"};
    const TextureUse texture = texture_use(settings, folder, parameter_path);
    const std::string prefix = (folder / parameter_path.stem()).string();
    // The run appends its suffixes to the prefix, and the result has to fit too. The longest
    // suffix has 27 characters, so of 255 there remain 228 for the prefix.
    check_token("the output prefix", prefix, max_text_length - longest_output_suffix);
    const fs::path list_path = folder / (parameter_path.stem().string() + "_filters.txt");
    check_token("the filter list", list_path.string());

    // The run writes its picture at PREFIX.png: never where the photo is.
    std::error_code same_error;
    // Compares the files themselves, not their spelling, so a link or another route to the photo
    // is recognised. When PREFIX.png does not exist the call yields false and the error is
    // ignored. --force does not lift this check.
    if (fs::equivalent(prefix + ".png", settings.texture, same_error))
        throw Failure{"the result '" + prefix + ".png' would replace the texture '" + settings.texture +
                      "' itself; give the parameter file another name (" + prefix + "_synthesis.txt, say)"};
    std::vector<StagedFile> files;
    if (!texture.copy.empty()) files.push_back({texture.path, texture.copy});
    PursuedBank pursued;
    if (settings.pursuit) {
        pursued = pursue_bank(settings, texture, folder, list_path);
        // The kernels' names come out of the pursuit, so they can be checked only now.
        for (const StagedFile& file : pursued.files) check_token("the kernel file", file.target.string());
        files.insert(files.end(), pursued.files.begin(), pursued.files.end());
    } else {
        // Without a pursuit the list is the only bank file; its kernels stay in the shipped folder
        // and are named there by absolute path.
        files.push_back({list_path, filter_list_text(settings)});
    }
    // pursued.summary is empty when no pursuit ran, which makes parameter_text describe the
    // shipped bank.
    files.push_back({parameter_path, parameter_text(settings, texture, list_path.string(), prefix, pursued.summary)});
    // The loop goes through all the targets before one of them is written, so a refusal at the
    // last file doesn't leave the first ones replaced.
    for (const StagedFile& file : files) {
        // Not even --force writes over the texture the files are made from.
        std::error_code error;
        if (fs::equivalent(file.target, settings.texture, error))
            throw Failure{"'" + file.target.string() + "' would replace the texture '" + settings.texture +
                          "' itself; give the parameter file another name"};
        refuse_existing(file.target, settings.force);
    }
    if (settings.pursuit) refuse_existing(pursued.kernel_folder, settings.force, true);
    // The chosen kernels' folder is made for them, and goes again with them.
    std::error_code made_error;
    // create_directory returns false without an error when the folder is already there, so
    // made_folder is true only if this call made it. Without a pursuit the call is skipped and
    // made_error stays clear.
    const bool made_folder = settings.pursuit && fs::create_directory(pursued.kernel_folder, made_error);
    if (made_error)
        throw Failure{"cannot create the folder '" + pursued.kernel_folder.string() + "': " + made_error.message()};
    const std::string failure = write_all_or_none(files);
    if (!failure.empty()) {
        // Only a folder made above is taken away again. fs::remove deletes a folder only when it
        // is empty, so it can't take kernels with it.
        if (made_folder) fs::remove(pursued.kernel_folder, made_error);
        throw Failure{failure};
    }
    // Comes after the new files are in place, so a failed write leaves the earlier choice's
    // kernels alone. If the clearing fails, the new files stay and the command still reports a
    // failure.
    if (settings.pursuit) {
        const std::string stale = remove_stale_kernels(pursued);
        if (!stale.empty())
            throw Failure{"wrote the files, but the folder '" + pursued.kernel_folder.string() +
                          "' still holds kernels of an earlier choice: " + stale};
    }
    // Silences only the report of what was written; failures have been thrown before this and
    // still reach the error output.
    if (settings.quiet) return;
    if (texture.format != "PGM")
        std::printf("Wrote %s,\n  the %s %s texture as grey bytes.\n", texture.path.c_str(),
                    texture.photo_form.c_str(), texture.format.c_str());
    else if (!texture.copy.empty())
        std::printf("Wrote %s,\n  the texture's samples scaled from its maximum grey value %d to 255.\n",
                    texture.path.c_str(), texture.maximum);
    std::printf("Wrote %s\n  and its filter list %s.\nRun it from any folder with:\n  %s %s\n"
                "The texture will be %s.png (and %s_quelmar_syn_seq_0_view.pgm).\n",
                parameter_path.c_str(), list_path.c_str(), running_command().c_str(), parameter_path.c_str(),
                prefix.c_str(), prefix.c_str());
}

}  // namespace

// With a pyramid, each effort has its own shorter schedule for the coarsest level; with
// single_scale the longer ones further down apply. The callers write the returned values into the
// parameter file and do not change them.
InitSchedule init_schedule(InitEffort effort, bool single_scale) {
    // Under a pyramid the schedule runs on the coarsest level only, where a
    // sweep costs a sixteenth of the full size's, and the finer levels'
    // refinements and the grey refinement make up the rest: 41 sweeps
    // (31 quick, 101 best) from 1000 to the floor.
    if (!single_scale) {
        switch (effort) {
        case InitEffort::quick: return {30, 10, 0.0f, 1000.0f, 1.26f, 1.0f, 2.0f, 1.0f, 2.0f};
        // Borrows the full-size schedule of normal effort: 100 sweeps after the first with cooling
        // 1.072.
        case InitEffort::best: return init_schedule(InitEffort::normal, true);
        // 1.19 to the 40th power is about 1050, so 1000 falls just below 1 within the 40 coolings
        // and the floor takes over. Changing the sweeps or the divisor alone would break that
        // match.
        case InitEffort::normal: return {40, 10, 0.0f, 1000.0f, 1.19f, 1.0f, 2.0f, 1.0f, 2.0f};
        }
    }
    // The exponent stays at 2: a growing exponent makes the draw greedy within
    // a few dozen sweeps, while the temperature, falling from 1000 to its
    // floor 1 over the sweeps of the effort, lets the large structures form
    // first. Each effort's cooling reaches its floor by its last sweep; --best
    // cools more slowly and on to 0.1, where the image freezes.
    switch (effort) {
    case InitEffort::quick: return {60, 10, 0.0f, 1000.0f, 1.12f, 1.0f, 2.0f, 1.0f, 2.0f};
    case InitEffort::best: return {200, 10, 0.0f, 1000.0f, 1.047f, 0.1f, 2.0f, 1.0f, 2.0f};
    case InitEffort::normal: break;
    }
    return {100, 10, 0.0f, 1000.0f, 1.072f, 1.0f, 2.0f, 1.0f, 2.0f};
}

// Sweeps for each finer level of the pyramid and the temperature they start from. Effort changes
// only the sweeps: 3, 4 or 12.
InitRefinement init_refinement(InitEffort effort) {
    switch (effort) {
    case InitEffort::quick: return {3, 5.0f};
    case InitEffort::best: return {12, 5.0f};
    case InitEffort::normal: break;
    }
    return {4, 5.0f};
}

// Four times the grey levels, capped at 256: 8 gives 32, 16 gives 64 and 32 gives 128, so the cap
// is not reached by the values --greylevels accepts. The best effort makes 2 sweeps, the others 1.
InitGreyRefinement init_grey_refinement(int32_t greylevel, InitEffort effort, int32_t block) {
    return {std::min(4 * greylevel, 256), effort == InitEffort::best ? 2 : 1, 2.0f, block};
}

// On by default with a pyramid and off with --single-scale; --grey-refinement turns it on in both
// cases. The parser refuses the two opposite options together, so their order here decides
// nothing.
bool writes_grey_refinement(const InitSettings& settings) {
    return settings.grey_refinement || (!settings.single_scale && !settings.no_grey_refinement);
}

// One pass fills the settings, and the rules that tie options to each other are tested after it,
// since options may come in any order. On false, error says why and settings may be partly filled,
// so the caller must not use it.
bool parse_init_arguments(const std::vector<std::string>& args, InitSettings& settings, std::string& error) {
    std::vector<std::string> positional;
    bool options_ended = false;
    bool tuned_pursuit = false;
    bool block_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The first "--" is only a marker. What follows is taken as a name, a second "--"
        // included.
        if (options_ended || a == "--") {
            if (options_ended) positional.push_back(a);
            options_ended = true;
            continue;
        }
        // Advances i past the value, so the loop doesn't see it again. A value beginning with '-'
        // is taken as it stands, which is what lets --seed have a negative number. When no
        // argument is left it returns false and i stays.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--size") {
            if (!value(v) || !parse_size(v, settings.rows, settings.cols)) {
                error = "--size takes ROWSxCOLS (or one number for a square), each at least 1";
                return false;
            }
        } else if (a == "--greylevels") {
            if (!value(v) || !parse_int(v, settings.greylevel) ||
                (settings.greylevel != 8 && settings.greylevel != 16 && settings.greylevel != 32)) {
                error = "--greylevels takes 8, 16 or 32";
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v) || !parse_int(v, settings.seed)) {
                error = "--seed takes a whole number";
                return false;
            }
        } else if (a == "--quick" || a == "--best") {
            const InitEffort effort = a == "--quick" ? InitEffort::quick : InitEffort::best;
            // Giving the same option twice is harmless; only the other one after it is an error.
            if (settings.effort != InitEffort::normal && settings.effort != effort) {
                error = "--quick and --best exclude each other";
                return false;
            }
            settings.effort = effort;
        } else if (a == "--single-scale") {
            settings.single_scale = true;
        } else if (a == "--grey-refinement" || a == "--no-grey-refinement") {
            (a == "--grey-refinement" ? settings.grey_refinement : settings.no_grey_refinement) = true;
            // Tested after the flag is set, so the conflict is found in whichever order the two
            // are given.
            if (settings.grey_refinement && settings.no_grey_refinement) {
                error = "--grey-refinement and --no-grey-refinement exclude each other";
                return false;
            }
        } else if (a == "--grey-block") {
            // A block of one level would hold only the pixel's own and leave no choice. The upper
            // limit depends on --greylevels, which may come later, so it is tested after the loop.
            if (!value(v) || !parse_int(v, settings.grey_block) || settings.grey_block == 1 || settings.grey_block < 0) {
                error = "--grey-block takes 0 (every level) or a count of levels from 2";
                return false;
            }
            // Tells a typed 8 from the default 8: --sets refuses the first, while the second is
            // simply replaced by 0 when the file is written.
            block_given = true;
        } else if (a == "--sets") {
            settings.sets = true;
        } else if (a == "--pursuit") {
            settings.pursuit = true;
        } else if (a == "--explain") {
            // Implies --pursuit, so --explain alone also satisfies the later test on the tuning
            // options.
            settings.pursuit = true;
            settings.explain = true;
        } else if (a == "--tap-budget") {
            int32_t taps = 0;
            if (!value(v) || !parse_int(v, taps) || taps < 1) {
                error = "--tap-budget takes a whole number of taps, at least 1";
                return false;
            }
            settings.pursuit_taps = taps;
            // Remembered rather than tested here, because --pursuit may still follow.
            tuned_pursuit = true;
        } else if (a == "--distance-bound") {
            // The lower bound is written as a negation so that "nan", for which every comparison
            // is false, is refused too. "inf" fails the upper bound.
            if (!value(v) || !parse_real(v, settings.pursuit_bound) || !(settings.pursuit_bound >= 0.0f) ||
                settings.pursuit_bound > 1.0f) {
                error = "--distance-bound takes a distance from 0 to 1";
                return false;
            }
            tuned_pursuit = true;
        } else if (a == "--threads") {
            if (!value(v) || !parse_int(v, settings.threads) || settings.threads < 1) {
                error = "--threads takes a whole number, at least 1";
                return false;
            }
        } else if (a == "--force") {
            // Lifts only the refusal of existing files of the right kind; the texture itself stays
            // protected in write_files.
            settings.force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (tuned_pursuit && !settings.pursuit) {
        error = "--tap-budget and --distance-bound tune the pursuit: give --pursuit";
        return false;
    }
    // The sweep over sets weighs every level of each update, and the run
    // refuses it a grey refinement in blocks.
    if (settings.sets && block_given && settings.grey_block != 0) {
        error = "--sets weighs every grey level: its grey refinement takes no --grey-block but 0";
        return false;
    }
    if (positional.size() != 2) {
        error = "init takes a texture and a parameter file";
        return false;
    }
    // The block must be smaller than the refined range: with 8 grey levels that is 32, so 31
    // passes and 32 is refused in favour of 0. The default of 8 is below the limit for each
    // allowed grey level. The test applies even when no refinement will be written.
    const int32_t refined_levels = init_grey_refinement(settings.greylevel).greylevel;
    if (settings.grey_block >= refined_levels) {
        error = "--grey-block takes fewer levels than the grey refinement's " + std::to_string(refined_levels);
        return false;
    }
    // The address tells which of the two names is empty, so the loop must hold references; with
    // copies the comparison would never find the texture.
    for (const std::string& name : positional)
        if (name.empty()) {
            error = std::string(&name == &positional[0] ? "the texture" : "the parameter file") + " is an empty name";
            return false;
        }
    settings.texture = positional[0];
    settings.parameter_file = positional[1];
    return true;
}

// The boundary for exceptions: a Failure or a std::exception becomes one line on the error output
// and -1, and 0 means that the files were written.
int write_init_files(const InitSettings& settings) {
    try {
        write_files(settings);
    } catch (const Failure& failure) {
        // Sends out what was printed before the error, such as the rounds of --explain, so that
        // the two streams keep their order when they share a terminal or a log.
        std::fflush(stdout);
        std::fprintf(stderr, "dorvane init: %s\n", shown(failure.reason).c_str());
        return -1;
    } catch (const std::exception& failure) {
        // The file system's own errors (a folder that vanished, a file it may not examine).
        std::fflush(stdout);
        std::fprintf(stderr, "dorvane init: %s\n", shown(failure.what()).c_str());
        return -1;
    }
    return 0;
}

// Fixed when the program is built. The fallback is a relative path, which filter_list_text makes
// absolute from the current folder.
std::string init_shipped_filters() { return DORVANE_SHIPPED_FILTERS; }

// Returns the exit status: 0 for success or help, 2 for wrong arguments, 1 for a failure while
// writing, and 128 plus the signal's number after a stop request.
int init_command(const std::vector<std::string>& args) {
    // Looks for a help request before parsing, so help is given even when other arguments are
    // wrong. The search ends at "--", after which -h is a file name.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::printf("%s", init_usage);
            // This text is itself the format string, so a percent sign added to it would have to
            // be doubled.
            std::printf(
                "\n"
                "Writes PARAMFILE, a commented parameter file that synthesizes TEXTURE, and\n"
                "its filter list beside it (STEM_filters.txt); the results are named from\n"
                "PARAMDIR/STEM. Every path in them is absolute, so `dorvane PARAMFILE` runs\n"
                "from any folder.\n"
                "\n"
                "  --size ROWSxCOLS   size of the result (default 128x128; one number: a square)\n"
                "  --greylevels N     grey levels, 8 (default), 16 or 32\n"
                "  --seed N           seed of the random generator (default 517)\n"
                "  --quick            a shorter schedule: rougher, in about four fifths of the time\n"
                "  --best             a longer schedule, cooling more slowly: sharper, in about\n"
                "                     two and a half times the time\n"
                "  --single-scale     no pyramid: the whole schedule at the full size (101 sweeps\n"
                "                     by default) and no grey refinement, about nine times as long\n"
                "  --no-grey-refinement  the pyramid alone: flat grey steps, no last stage at four\n"
                "                     times the grey levels (8 -> 32)\n"
                "  --grey-refinement  that last stage with --single-scale too\n"
                "  --grey-block N     the levels each of its updates weighs: the block of N that\n"
                "                     holds the pixel's own (default 8; 0: every level, about\n"
                "                     three times the cost of a sweep)\n"
                "  --sets             each sweep draws sets of independent pixels at once\n"
                "                     (sweep-form 1: the same image on any number of threads)\n"
                "  --pursuit          choose the filters for the texture: a short synthesis at the\n"
                "                     pyramid's coarsest level adds, round by round, the candidate\n"
                "                     its histograms match worst; the kernels go into STEM_filters/\n"
                "  --explain          --pursuit, printing each round: the largest distances, the\n"
                "                     filter added, the taps, the time\n"
                "  --tap-budget N     the pursuit's most taps (default 850)\n"
                "  --distance-bound D the pursuit stops when no distance left reaches D (default 0.05)\n"
                "  --threads N        threads of the pursuit's syntheses (the same bank for any number)\n"
                "  --force            replace PARAMFILE and its filter list if they exist\n"
                "  --                 the end of the options: a name beginning with '-' follows\n"
                "\n"
                "TEXTURE is a PGM, PNG or JPEG file (8 or 16 bits, grey or colour). A photo is\n"
                "written as grey bytes into PARAMDIR/STEM_texture.pgm: luma Y = (299 R + 587 G +\n"
                "114 B + 500) div 1000, 16-bit samples then (v x 255 + 32767) div 65535, alpha\n"
                "ignored. Another format is refused with the command that converts it.\n"
                "A texture whose maximum grey value is not 255 (a 16-bit one, say) is scaled\n"
                "to 0 ... 255 (v x 255 / maximum, halves up) into PARAMDIR/STEM_texture.pgm,\n"
                "which the parameter file names. A texture cut short is refused.\n");
            return 0;
        }
    }
    InitSettings settings;
    // Set before the parse, which has no option that changes it.
    settings.shipped_filters = init_shipped_filters();
    std::string error;
    if (!parse_init_arguments(args, settings, error)) {
        std::fprintf(stderr, "dorvane init: %s\n%sTry 'dorvane init --help' for more information.\n", shown(error).c_str(),
                     init_usage);
        return 2;
    }
    // Success is tested first, so a stop request that came too late to prevent the files from
    // being written still gives 0. After a failure, SIGINT gives 130 and SIGTERM 143.
    if (write_init_files(settings) == 0) return 0;
    // A pursuit stopped by SIGINT or SIGTERM ends as a stopped run does.
    if (const int signal_number = requested_stop_signal()) return 128 + signal_number;
    return 1;
}
