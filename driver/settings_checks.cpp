// Settings a run cannot use are refused before any work starts, each with a
// console line that names the keyword or the file, then a fatal failure:
// the values below are divisors or buffer sizes of the run, and a run must
// never divide by zero or cut a file name.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/multiscale_stages.h"
#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/files.h"
#include "host/host.h"

namespace {

[[noreturn]] void refuse(const std::string& message) {
    mexPrintf("%s\n", message.c_str());
    fatal_failure(message);
}

// The formats of every output name and the numbers the run can put into
// them; the widest number of a range is at one of its ends.
void refuse_long_output_names(const Parameters& params) {
    struct Candidate {
        const char* format;
        int number;
    };
    std::vector<Candidate> names = {
        {"%s.lock", 0},            {"%s_obs.pgm", 0},         {"%s_syn_init.pgm", 0},           {"%s_syn_mask.pgm", 0},
        {"%s_syn_mask_init.pgm", 0}, {"%s_quelmar_syn_Err.dat", 0}, {"%s_quelmar_syn_Histogram.dat", 0},
    };
    if (params.seq_start < params.seq_count) {
        const int64_t images = int64_t{params.seq_count} - params.seq_start;
        const int64_t sweeps_per_image = std::max<int64_t>(params.max_sweeps, 0) + 1;
        const int64_t sweeps = images > INT_MAX / sweeps_per_image ? INT_MAX : images * sweeps_per_image;
        const int64_t last_sweep = std::min<int64_t>(params.precool + sweeps, INT_MAX);
        names.push_back({"%s_quelmar_syn_seq_%d.pgm", params.seq_start});
        names.push_back({"%s_quelmar_syn_seq_%d.pgm", params.seq_count - 1});
        names.push_back({"%s_quelmar_syn_%04d.pgm", params.precool});
        names.push_back({"%s_quelmar_syn_%04d.pgm", static_cast<int>(last_sweep)});
        if (params.contrast_stretch != 0) names.push_back({view_image_format, params.seq_count - 1});
        if (is_multiscale(params)) {
            names.push_back({"%s_obs_level_%d.pgm", 30});
            names.push_back({"%s_quelmar_syn_level_%d_view.pgm", 30});
        }
    }
    for (const Candidate& name : names)
        if (output_name_length(params, name.format, name.number) > static_cast<size_t>(max_output_name_length))
            output_name(params, name.format, name.number);  // refuses it, naming the file
}

}  // namespace

std::string fetch_parameter_path(const mxArray* argument) {
    const size_t length = mxGetN(argument);
    // Room for the host's widest encoding of every character; a longer path
    // is only copied far enough to be refused by its length.
    const size_t copied = std::min(length, static_cast<size_t>(max_text_length) + 1);
    std::vector<char> buffer(2 * copied + 1, '\0');
    mxGetString(argument, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

void refuse_long_parameter_path(const std::string& path) {
    if (path.size() <= static_cast<size_t>(max_text_length)) return;
    mexPrintf("The parameter file path '%.*s...' is longer than %d characters.\n", max_text_length, path.c_str(),
              max_text_length);
    fatal_failure("parameter file path longer than 255 characters");
}

void refuse_parameter_file(const std::string& path, int error) {
    if (error == EFBIG)
        refuse("The parameter file '" + shown(path) + "' is larger than " +
               std::to_string(max_parameter_file_bytes >> 20) + " MiB, which no parameter file is; check the path.");
    refuse("Cannot open the parameter file '" + shown(path) + "': " + file_reason(error) + "; check the path.");
}

namespace {

// Each check gives the console line of its refusal, or nothing.
std::string greylevel_problem(const Parameters& params) {
    if (params.greylevel >= 1 && params.greylevel <= 256) return "";
    return "The number of grey levels (keyword \"greylevel\") is " + std::to_string(params.greylevel) +
           "; it must lie in 1 ... 256.";
}

std::string intervals_problem(const Parameters& params) {
    if (params.check_every < 1)
        return "The error check interval (keyword \"synthesize-para\", fourth value) is " +
               std::to_string(params.check_every) + "; it must be at least 1.";
    if (params.save_every < 1)
        return "The snapshot interval (keyword \"output-para\", first value) is " +
               std::to_string(params.save_every) + "; it must be at least 1.";
    return "";
}

// Also with an image file to start from: when it cannot be loaded, the
// white noise that replaces it has these sizes.
std::string image_size_problem(const Parameters& params) {
    if (params.syn_rows >= 1 && params.syn_cols >= 1) return "";
    return "The synthesized image (keyword \"synthesize-image\") is " + std::to_string(params.syn_rows) + " x " +
           std::to_string(params.syn_cols) + "; both sizes must be at least 1.";
}

std::string mask_and_prefix_problem(const Parameters& params) {
    if (!params.mask_file.empty() && params.mask_divisor == 0)
        return "The mask divisor (keyword \"quelmar-mask-para\", third value) is 0 while the mask file '" +
               shown(params.mask_file) + "' is given; it must not be 0.";
    // The reader leaves a derived prefix that would be too long empty rather
    // than cut it; a run on it would write every file under its bare suffix.
    if (params.output_prefix.empty() &&
        params.input_image.size() + 1 + params.filter_file.size() > static_cast<size_t>(max_text_length))
        return "The output prefix made of 'input-image' and 'filter-file' would be longer than " +
               std::to_string(max_text_length) + " characters; give an output-prefix.";
    return "";
}

std::string sequence_problem(const Parameters& params) {
    if (params.seq_start > params.seq_count)
        return "The sequence (keyword \"quelmar-seq-para\") starts at image " + std::to_string(params.seq_start) +
               " after its end " + std::to_string(params.seq_count) +
               ", so it would make no image; give an end (first value) above the start (second value).";
    if (params.seq_start < params.seq_count) {
        // sweep_number counts every sweep of the run from precool on and must
        // stay a 32-bit number.
        const int64_t images = int64_t{params.seq_count} - params.seq_start;
        const int64_t sweeps_per_image = std::max<int64_t>(params.max_sweeps, 0) + 1;
        // A multiscale run's refinements come on top (at most 31 levels and a grey refinement).
        const int64_t refinements = is_multiscale(params) ? int64_t{32} * max_refinement_sweeps : 0;
        const int64_t first_sweep = std::max<int64_t>(params.precool, 0) + refinements;
        if ((INT_MAX - first_sweep) / sweeps_per_image < images)
            return "The run could number more than " + std::to_string(INT_MAX) +
                   " sweeps (keywords \"synthesize-para\" precool and max_sweeps, \"quelmar-seq-para\").";
    }
    return "";
}

std::string sweep_form_problem(const Parameters& params) {
    if (params.sweep_form == 0 || params.sweep_form == 1) return "";
    return "The sweep form (keyword \"sweep-form\") is " + std::to_string(params.sweep_form) +
           "; it must be 0 (one pixel after another) or 1 (sets of independent pixels).";
}

}  // namespace

std::string unusable_setting_value(const Parameters& params) {
    for (auto problem : {greylevel_problem, intervals_problem, image_size_problem, sweep_form_problem}) {
        std::string text = problem(params);
        if (!text.empty()) return text;
    }
    return "";
}

void refuse_unusable_settings(const Parameters& params) {
    for (auto problem :
         {greylevel_problem, intervals_problem, mask_and_prefix_problem, image_size_problem, sequence_problem,
          sweep_form_problem}) {
        const std::string text = problem(params);
        if (!text.empty()) refuse(text);
    }
    refuse_long_output_names(params);
    refuse_unusable_multiscale(params);
}
