// The Python module dorvane: the library's run and the image-in path of
// app/image_in/, with NumPy arrays in and out.
//
//   dorvane.synthesize(image, size, **settings) -> array in image's dtype and range
//   dorvane.run(paramfile, **overrides)         -> (image, info)
//
// The console lines go to standard output as the command prints them
// (quiet=True keeps them), usage errors raise dorvane.UsageError, a run that
// cannot go on dorvane.RunError with the run's reason, and Ctrl-C stops the
// run at its next poll and raises KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image_in/grey_synthesis.h"
#include "driver/run.h"
#include "host/interrupt.h"
#include "host/standalone/console.h"
#include "params/parameters.h"
#include "params/settings.h"

namespace py = pybind11;

namespace {

// Both stay null until the module's initialisation sets them. They are plain pointers to the
// static exception objects there, which keep the types alive.
PyObject* usage_error = nullptr;
PyObject* run_error = nullptr;

// Sets Python's error and throws the C++ exception that pybind11 turns back into it at the call's
// edge. The interpreter's lock must be held.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// While the run goes on without the interpreter's lock, SIGINT asks it to
// stop at its next poll; Python's own handler is back before any Python runs.
class StopOnInterrupt {
public:
    StopOnInterrupt() {
        // Zeroed flags leave SA_RESTART off, so a blocking system call may return early with EINTR
        // when the signal arrives.
        struct sigaction action {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~StopOnInterrupt() {
        // The old handler comes back before the flag is cleared. The other way round, a SIGINT
        // between the two steps would leave the flag set and stop the next run at its first poll.
        sigaction(SIGINT, &previous_, nullptr);
        interrupt_detail::stop_signal = 0;
    }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    struct sigaction previous_ {};
};

// A quiet run's console text collected and dropped, and the few lines the
// run prints on standard output itself sent nowhere, as the command's --quiet.
class QuietConsole {
public:
    explicit QuietConsole(bool quiet) : quiet_(quiet) {
        if (!quiet_) return;
        console_capture_begin();
        // Text still in the buffer was printed before the quiet run, so it is sent out while
        // descriptor 1 is still the real output.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Switched only when the old output could be saved and /dev/null opened; otherwise
        // standard output stays where it was.
        if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
        if (nowhere >= 0) close(nowhere);
    }
    ~QuietConsole() {
        if (!quiet_) return;
        // Flushed while descriptor 1 still leads to /dev/null, or the run's leftover text would
        // appear once the real output is back.
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        console_capture_end();
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    bool quiet_;
    // -1 marks that there is no saved descriptor to put back or close.
    int saved_ = -1;
};

RunStatus run_released(const std::function<RunStatus()>& run) {
    // The order of these two objects matters. They are destroyed in reverse, so the lock is taken
    // again first and the signal handler is restored with it held. `run` itself must not touch
    // Python objects, as it executes without the lock.
    StopOnInterrupt stop;
    py::gil_scoped_release unlocked;
    const RunStatus status = run();
    // Empties the C buffer before Python goes on, so that the run's lines come ahead of what
    // Python prints next.
    std::fflush(stdout);
    return status;
}

// Returns normally only for a completed run, so the code after it may use the results. It sets
// Python errors and therefore has to come after run_released has taken the lock back.
void raise_for(RunStatus status, const std::string& reason) {
    if (status == RunStatus::interrupted) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
    if (status == RunStatus::failed) raise(run_error, reason);
}

py::array_t<int32_t> grid_array(int rows, int cols, const std::vector<int32_t>& cells) {
    // The array is contiguous and row by row, as the cells are, so a straight copy fills it. The
    // copy goes by the length of `cells`, which must not exceed rows x cols.
    py::array_t<int32_t> array({rows, cols});
    std::copy(cells.begin(), cells.end(), array.mutable_data());
    return array;
}

py::dict info_dict(const RunResult& result) {
    py::dict info;
    // One row for each error record, with the sweep number in column 0 and the largest, weighted
    // and total error after it. Without records the array is 0 x 4, so indexing by column still
    // works.
    py::array_t<double> errors({static_cast<py::ssize_t>(result.errors.size()), py::ssize_t{4}});
    auto e = errors.mutable_unchecked<2>();
    for (size_t k = 0; k < result.errors.size(); ++k) {
        e(k, 0) = result.errors[k].sweep_number;
        e(k, 1) = result.errors[k].max_error;
        e(k, 2) = result.errors[k].weighted_error;
        e(k, 3) = result.errors[k].total_error;
    }
    info["errors"] = errors;
    py::array_t<uint8_t> view({result.rows, result.cols});
    std::copy(result.view.begin(), result.view.end(), view.mutable_data());
    info["view"] = view;
    const Parameters& p = result.settings;
    info["settings"] = py::dict(py::arg("input_image") = p.input_image, py::arg("filter_file") = p.filter_file,
                                py::arg("output_prefix") = p.output_prefix, py::arg("greylevel") = p.greylevel,
                                py::arg("seed") = p.seed, py::arg("syn_rows") = p.syn_rows,
                                py::arg("syn_cols") = p.syn_cols, py::arg("threads") = result.threads,
                                py::arg("threads_reason") = result.threads_reason);
    info["files"] = result.output_files;
    py::list stages;
    for (const StageSummary& s : result.stages)
        stages.append(py::dict(py::arg("name") = s.name, py::arg("rows") = s.rows, py::arg("cols") = s.cols,
                               py::arg("greylevel") = s.greylevel, py::arg("sweeps") = s.sweeps,
                               py::arg("checks") = s.checks, py::arg("file") = s.result_file));
    info["stages"] = stages;
    return info;
}

struct Flags {
    bool quiet = false;
    bool progress = false;
};

// threads, quiet and progress, taken out of the keywords of either call.
void take_run_flags(py::dict& settings, RunOptions& options, Flags& flags) {
    // Each name taken is deleted from the dictionary, so that the caller's loop over the rest does
    // not meet it as an unknown setting.
    if (settings.contains("threads")) {
        const py::object value = settings["threads"];
        // Python's bool is a subclass of int: without its own test, threads=True would pass as 1.
        if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value) || value.cast<long long>() < 1 ||
            value.cast<long long>() > 256)
            raise(usage_error, "threads takes a whole number from 1 to 256.");
        options.threads = value.cast<int>();
        PyDict_DelItemString(settings.ptr(), "threads");
    }
    for (const char* name : {"quiet", "progress"}) {
        if (!settings.contains(name)) continue;
        // Goes by Python's truth value, so quiet=1 is on and quiet=0 is off.
        const bool on = py::bool_(settings[name]);
        (std::string(name) == "quiet" ? flags.quiet : flags.progress) = on;
        PyDict_DelItemString(settings.ptr(), name);
    }
    // Settled after both flags are read, so the order of the keywords does not matter: with both
    // on, quiet wins.
    options.progress = flags.progress && !flags.quiet ? ProgressDisplay::console : ProgressDisplay::none;
}

// A keyword's value as a line of the file would give it.
std::string setting_text(const std::string& name, const py::handle& value) {
    // Has to come before the number tests, which a bool would pass as an int.
    if (py::isinstance<py::bool_>(value))
        raise(usage_error, "the setting '" + name + "' takes a number or text as the parameter file gives it, not "
                           "True or False.");
    // Text is handed on unchanged, so '64 64 n 0' and the list [64, 64, 'n', 0] give the same
    // line.
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    std::vector<py::object> items;
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        for (const py::handle item : value) items.push_back(py::reinterpret_borrow<py::object>(item));
    } else {
        // A single value becomes a list of one, so that the loop below serves both cases.
        items.push_back(py::reinterpret_borrow<py::object>(value));
    }
    std::string text;
    for (const py::object& item : items) {
        if (!text.empty()) text += ' ';
        if (py::isinstance<py::str>(item)) {
            text += item.cast<std::string>();
        } else if (py::isinstance<py::int_>(item) && !py::isinstance<py::bool_>(item)) {
            text += std::to_string(item.cast<long long>());
        } else if (py::isinstance<py::float_>(item)) {
            char number[32];
            // Nine significant digits: 0.1 is written as 0.1, and 0.1234567891 as 0.123456789.
            // That is enough to tell two single-precision values apart, and the longest result
            // fits well within 32 characters.
            std::snprintf(number, sizeof number, "%.9g", item.cast<double>());
            text += number;
        } else {
            raise(usage_error, "the value of the setting '" + name + "' must be text, numbers or a list of them.");
        }
    }
    return text;
}

std::pair<py::array_t<int32_t>, py::dict> run(const std::string& parameter_file, py::kwargs overrides) {
    py::dict settings(overrides);
    RunOptions options;
    Flags flags;
    take_run_flags(settings, options, flags);
    // The overrides are tried on a scratch set of defaults, so a bad one is a usage error before
    // the run starts. The run gets them separately through options.overrides.
    Parameters scratch;
    set_default_parameters(scratch);
    for (const auto& [key, value] : settings) {
        std::string keyword = key.cast<std::string>();
        for (char& c : keyword)
            if (c == '_') c = '-';
        const SettingOverride setting{keyword, setting_text(keyword, value)};
        switch (apply_setting(scratch, setting.keyword, setting.value)) {
            // The `continue` belongs to the loop over the settings; the other two cases raise and
            // do not come back.
            case SettingResult::applied: options.overrides.push_back(setting); continue;
            case SettingResult::unknown_keyword:
                raise(usage_error, "there is no setting '" + keyword + "'; the closest keyword is '" +
                                       std::string(closest_keyword(keyword)) + "'.");
            case SettingResult::bad_values:
                raise(usage_error, "the value '" + setting.value + "' does not suit the setting '" + keyword + "'.");
        }
    }
    // Asked after the loop, when all the overrides are in the scratch set together.
    const std::string unusable = unusable_setting_value(scratch);
    if (!unusable.empty()) raise(usage_error, unusable);
    RunResult result;
    std::string reason;
    // Lives to the end of the function, so standard output is restored on a normal return and also
    // when raise_for throws.
    QuietConsole console(flags.quiet);
    const RunStatus status =
        run_released([&] { return run_synthesis(parameter_file, options, &result, &reason); });
    raise_for(status, reason);
    return {grid_array(result.rows, result.cols, result.grey_levels), info_dict(result)};
}

template <typename T, typename Convert>
void read_cells(const py::array& image, GreyPicture& picture, Convert convert) {
    // The cast gives a contiguous array in row order, converting where needed, so a transposed or
    // strided view reads correctly by a single index. `data` points into `cells` and is valid
    // while that lives.
    const auto cells = image.cast<py::array_t<T, py::array::c_style | py::array::forcecast>>();
    const T* data = cells.data();
    for (size_t k = 0; k < picture.bytes.size(); ++k)
        if (!convert(data[k], picture.bytes[k]))
            raise(usage_error, "a float image holds values in [0, 1]; this one has values outside it or NaN.");
}

template <typename T, typename Convert>
py::array texture_array(const GreyPicture& texture, Convert convert) {
    // T decides the dtype of the result. Both sides are stored row by row, so one index runs
    // through them without the reordering a column-by-column host would need.
    py::array_t<T> array({texture.rows, texture.cols});
    T* data = array.mutable_data();
    for (size_t k = 0; k < texture.bytes.size(); ++k) data[k] = convert(texture.bytes[k]);
    return array;
}

py::object synthesize(const py::array& image, const py::object& size, py::kwargs keywords) {
    if (image.ndim() != 2)
        raise(usage_error, "the image must be one grey array, rows x cols (for colour, convert it to grey first).");
    GreyPicture picture;
    picture.rows = static_cast<int32_t>(image.shape(0));
    picture.cols = static_cast<int32_t>(image.shape(1));
    picture.bytes.assign(static_cast<size_t>(image.size()), 0);
    const py::dtype dtype = image.dtype();
    // Kind and item size together pick the reader: 'u' with 1 or 2 bytes, 'f' with 4 or 8. Signed
    // integers, booleans and float16 end in the usage error.
    const char kind = dtype.kind();
    const auto item = dtype.itemsize();
    if (kind == 'u' && item == 1)
        read_cells<uint8_t>(image, picture, [](uint8_t v, unsigned char& b) { return b = v, true; });
    else if (kind == 'u' && item == 2)
        read_cells<uint16_t>(image, picture, [](uint16_t v, unsigned char& b) { return b = byte_of_16_bit(v), true; });
    else if (kind == 'f' && (item == 4 || item == 8))
        read_cells<double>(image, picture, [](double v, unsigned char& b) { return byte_of_real(v, b); });
    else
        raise(usage_error, "the image must be uint8, uint16, float32 or float64.");

    GreySynthesis settings;
    std::vector<long long> dims;
    try {
        if (py::isinstance<py::int_>(size)) {
            dims = {size.cast<long long>(), size.cast<long long>()};
        } else {
            for (const py::handle d : size) dims.push_back(d.cast<long long>());
        }
    } catch (const py::cast_error&) {
        // Drops what was gathered before the failure. With (64, 'a') the 64 is already in `dims`;
        // emptying it sends the case to the usage error below.
        dims.clear();
    }
    // The upper limit is tested while the numbers are still long long, so the casts to int32_t
    // keep their values. The limit on the product follows in unusable_grey_input.
    if (dims.size() != 2 || dims[0] < 1 || dims[1] < 1 || dims[0] > INT32_MAX || dims[1] > INT32_MAX)
        raise(usage_error, "size is (rows, cols), whole numbers of at least 1 (or one number for a square).");
    settings.rows = static_cast<int32_t>(dims[0]);
    settings.cols = static_cast<int32_t>(dims[1]);

    py::dict rest(keywords);
    RunOptions options;
    Flags flags;
    take_run_flags(rest, options, flags);
    for (const auto& [key, value] : rest) {
        const std::string name = key.cast<std::string>();
        const bool is_text = py::isinstance<py::str>(value);
        double number = 0.0;
        if (!is_text) {
            // Bool is named apart because it would otherwise pass as an int, and seed=True would
            // become 1.
            if (py::isinstance<py::bool_>(value) ||
                !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)))
                raise(usage_error, "the setting '" + name + "' takes one number or a word.");
            number = value.cast<double>();
        }
        const std::string usage = apply_grey_setting(settings, name, number, is_text ? value.cast<std::string>() : "", is_text);
        if (!usage.empty()) raise(usage_error, usage);
    }
    // Waits until the picture, the size and the settings are all read, and still comes before the
    // console is muted or a run begins.
    const std::string unusable = unusable_grey_input(picture, settings);
    if (!unusable.empty()) raise(usage_error, unusable);

    RunResult result;
    GreyPicture texture;
    std::string reason;
    QuietConsole console(flags.quiet);
    // The lambda works on C++ objects alone: the image's cells were copied into `picture`, so no
    // NumPy memory is read while the lock is released.
    const RunStatus status =
        run_released([&] { return synthesize_grey(picture, settings, options, result, texture, reason); });
    raise_for(status, reason);
    if (kind == 'u' && item == 1) return texture_array<uint8_t>(texture, [](unsigned char b) { return b; });
    // One-byte images have returned above, so 'u' means uint16 here, and what passes this line is
    // a float of 4 or 8 bytes.
    if (kind == 'u') return texture_array<uint16_t>(texture, [](unsigned char b) { return static_cast<uint16_t>(b * 257); });
    if (item == 4) return texture_array<float>(texture, [](unsigned char b) { return static_cast<float>(b / 255.0); });
    return texture_array<double>(texture, [](unsigned char b) { return b / 255.0; });
}

}  // namespace

PYBIND11_MODULE(dorvane, m) {
    m.doc() = "Texture synthesis by filter histograms and an annealed Gibbs sampler.";
    // Static, because usage_error and run_error keep bare pointers to these types for later calls.
    // Deriving from ValueError and RuntimeError lets callers catch them under those names as well.
    static py::exception<std::exception> usage(m, "UsageError", PyExc_ValueError);
    static py::exception<std::exception> failure(m, "RunError", PyExc_RuntimeError);
    usage_error = usage.ptr();
    run_error = failure.ptr();
    m.def("synthesize", &synthesize, py::arg("image"), py::arg("size"),
          "synthesize(image, size, greylevels=8, seed=517, effort='normal', threads=None, quiet=False, "
          "progress=False)\n\n"
          "A texture of size (rows, cols) like the 2-D grey image, with the settings 'dorvane init' writes,\n"
          "in the image's dtype and range: uint8 0..255, uint16 0..65535, float32/float64 in [0, 1].");
    // Only paramfile is a declared argument; the other keywords arrive in the function's kwargs,
    // where take_run_flags picks out its three and the rest are taken as overrides.
    m.def("run", &run, py::arg("paramfile"),
          "run(paramfile, threads=None, quiet=False, progress=False, **overrides) -> (image, info)\n\n"
          "One run of the parameter file; overrides are its keywords with '_' for '-' (greylevel=16,\n"
          "synthesize_image='64 64 n 0'), applied after the file. image holds the grey levels; info the\n"
          "errors, the view image (grey values 0..255), the settings, the files and the stages.");
}
