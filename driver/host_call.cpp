/*
 * Turns the arguments of a host call into a HostCall, or into one sentence that tells the caller
 * what to change. One index, next, walks the arguments from left to right: path, optional thread
 * count, then names with their values. A setting is tried on a scratch record and kept as text in
 * call.options.overrides, in the order given. The first fault ends the reading with false, and
 * call may then be partly filled.
 */
#include "driver/host_call.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/run_steps.h"
#include "host/console_text.h"
#include "params/settings.h"

namespace {

constexpr int max_threads = 256;
constexpr int max_results = 2;

// A 1 x 0 row passes and reads as empty text, while the host's '' is 0 x 0 and does not.
bool is_text_row(const mxArray* array) {
    return mxIsChar(array) && mxGetNumberOfDimensions(array) == 2 && mxGetM(array) == 1;
}

// mxIsNumeric is false for truth values, so they are let in by name; a caller that must refuse
// true and false tests mxIsLogical itself.
bool is_real_number_array(const mxArray* array) {
    return (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array);
}

bool is_real_scalar(const mxArray* array) { return is_real_number_array(array) && mxGetNumberOfElements(array) == 1; }

std::string text_of(const mxArray* array) {
    // Zero-filled and at least one byte long even for an empty row, so the conversion to
    // std::string always meets a terminator.
    std::vector<char> buffer(2 * mxGetN(array) + 1, '\0');
    mxGetString(array, buffer.data(), buffer.size());
    return buffer.data();
}

// A whole number in 1 ... max_threads, or 0.
int thread_count_of(const mxArray* array) {
    if (!is_real_scalar(array) || mxIsLogical(array)) return 0;
    const double value = mxGetScalar(array);
    // Written as a negation so that NaN, which fails every comparison, is refused too. The range
    // is tested before the cast, so the cast always fits an int; 2.5 is in range but differs from
    // its floor, 2.
    if (!(value >= 1 && value <= max_threads) || value != std::floor(value)) return 0;
    return static_cast<int>(value);
}

// The values of a setting as the file's text: a row of characters as it
// is, numbers (any shape, column by column) in the shortest form that reads
// back as the same float.
bool setting_text_of(const mxArray* array, std::string& text) {
    if (is_text_row(array)) {
        text = text_of(array);
        return true;
    }
    if (!is_real_number_array(array) || mxGetNumberOfElements(array) == 0) return false;
    const size_t count = mxGetNumberOfElements(array);
    // Doubles are read in place. Other classes go through mxGetScalar, which converts the first
    // element alone, hence the limit to one element.
    const double* values = mxIsDouble(array) ? mxGetPr(array) : nullptr;
    if (!values && count != 1) return false;  // other classes only as scalars
    text.clear();
    for (size_t k = 0; k < count; ++k) {
        char number[32];
        // Nine significant digits are enough to bring any float back unchanged. The row [64 64]
        // becomes "64 64" and 0.1 becomes "0.1".
        std::snprintf(number, sizeof number, "%.9g", values ? values[k] : mxGetScalar(array));
        if (k > 0) text += ' ';
        text += number;
    }
    return true;
}

// A flag given alone, or followed by true / false (or 1 / 0).
bool read_flag(int nrhs, const mxArray* prhs[], int& next) {
    // next moves on only if a value is taken. In ('quiet', 'seed', 3) the text 'seed' is no
    // scalar, so the flag counts as true and 'seed' is read as the next name.
    if (next < nrhs && is_real_scalar(prhs[next])) return mxGetScalar(prhs[next++]) != 0;
    return true;
}

}  // namespace

bool read_host_call(int nlhs, int nrhs, const mxArray* prhs[], HostCall& call, std::string& usage) {
    if (nlhs > max_results) {
        usage = "at most two values are returned: [img, info] = dorvane('params.txt').";
        return false;
    }
    if (!is_text_row(prhs[0])) {
        usage = "the first argument must be the path of the parameter file, one row of characters.";
        return false;
    }
    call.parameter_path = fetch_parameter_path(prhs[0]);

    int next = 1;
    // Whatever is not text in this place counts as a thread count, so true or an empty matrix gets
    // the message about threads.
    if (next < nrhs && !mxIsChar(prhs[next])) {
        call.options.threads = thread_count_of(prhs[next]);
        if (call.options.threads == 0) {
            usage = "the second argument, when it is a number, is the thread count: a whole number "
                    "from 1 to " + std::to_string(max_threads) + ".";
            return false;
        }
        ++next;
    }
    Parameters scratch;  // every setting is tried here first, with the file's own reading
    // The scratch record holds the defaults, not the file's values, and is dropped on return; the
    // texts in overrides are what goes on.
    set_default_parameters(scratch);
    while (next < nrhs) {
        // Taken before next moves: for ('p.txt', 4, 5) the 5 has index 2 and is reported as
        // argument 3.
        const int at = next + 1;  // the argument's position as the caller counts
        if (!is_text_row(prhs[next])) {
            usage = "argument " + std::to_string(at) +
                    " must be the name of a setting (a keyword of the parameter file, 'threads', "
                    "'quiet' or 'progress').";
            return false;
        }
        const std::string name = text_of(prhs[next++]);
        // Used in messages only; the comparisons below need the name as it was given.
        const std::string named = shown(name);
        // 'quiet' holds back the console lines and the status line, as the
        // command's --quiet does; errors and warnings still reach the host.
        if (name == "quiet") {
            // A false value changes nothing here, while 'progress' sets the display either way.
            // The later of the two names decides the status line.
            if (read_flag(nrhs, prhs, next)) {
                call.options.quiet = true;
                call.options.progress = ProgressDisplay::none;
            }
            continue;
        }
        if (name == "progress") {
            call.options.progress = read_flag(nrhs, prhs, next) ? ProgressDisplay::console : ProgressDisplay::none;
            continue;
        }
        // Comes after 'quiet' and 'progress', which may stand last without a value.
        if (next >= nrhs) {
            usage = "the setting '" + named + "' has no value after it.";
            return false;
        }
        const mxArray* value = prhs[next++];
        if (name == "threads") {
            // Replaces a count given as the second argument.
            call.options.threads = thread_count_of(value);
            if (call.options.threads != 0) continue;
            usage = "the setting 'threads' takes a whole number from 1 to " + std::to_string(max_threads) +
                    ".";
            return false;
        }
        SettingOverride setting{name, ""};
        // true would read as 1: a keyword's values are numbers or text, never a truth value.
        if (mxIsLogical(value)) {
            usage = "the setting '" + named + "' takes a number or text as the parameter file gives it, not true "
                    "or false.";
            return false;
        }
        if (!setting_text_of(value, setting.value)) {
            usage = "the value of the setting '" + named +
                    "' must be a row of characters or real numbers, as the parameter file gives it.";
            return false;
        }
        // Settings build up on the same scratch record, so each is tried on top of those before
        // it. Every case leaves by continue, which goes on with the while loop, or by return.
        switch (apply_setting(scratch, setting.keyword, setting.value)) {
            case SettingResult::applied:
                call.options.overrides.push_back(setting);
                continue;
            case SettingResult::unknown_keyword:
                usage = "there is no setting '" + named + "'; the closest keyword is '" +
                        std::string(closest_keyword(name)) + "'.";
                return false;
            case SettingResult::bad_values:
                usage = "the value '" + shown(setting.value) + "' does not suit the setting '" + named +
                        "'; give it as the parameter file would.";
                return false;
        }
    }
    // Asked once all settings are in, so the record is judged with its final values, whatever
    // order they came in.
    const std::string unusable = unusable_setting_value(scratch);
    if (!unusable.empty()) {
        usage = unusable;
        return false;
    }
    return true;
}
