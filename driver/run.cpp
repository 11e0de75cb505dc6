// The host entry: one call of dorvane('params.txt') is one complete run.
//
// run_steps below is the whole road of a run, step by step. It owns every
// record of the run (RunRecords), so when a step raises a fatal failure the
// records are released on the way out, and mexFunction hands the reason to
// the host only after that. The command calls run_synthesis as well.
#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

#include "driver/host_call.h"
#include "driver/multiscale_stages.h"
#include "driver/run_steps.h"
#include "driver/sweep_parts.h"
#include "filters/filter_bank.h"
#include "histogram/marks.h"
#include "histogram/targets.h"
#include "histogram/texture_database.h"
#include "host/console_mute.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "image/grey_range.h"
#include "image/pgm.h"
#include "image/random.h"
#include "sampler/scratch.h"
#include "sampler/setup.h"
#include "threads/address_space.h"

namespace {

// Teardown (the init-mask image went with the mask step).
void release_run(RunRecords& run) {
    release_image(run.mask);
    release_image(run.observed);
    release_image(run.synthesized);
    release_filter_bank(run.bank);
    release_sampler_state(run.sampler);
    release_texture_database(run.database);
    release_thread_pool(run.pool);
}

// The caller's copy of what the run leaves: the image as it was last
// written, the checks, the files, the settings.
void hand_over(RunRecords& run, RunResult& result) {
    result = std::move(run.collected);
    result.settings = run.params;
    result.threads = run.pool.threads;
    result.threads_reason = run.thread_choice.reason;
    result.rows = run.synthesized.rows > 0 ? run.synthesized.rows : 0;
    result.cols = result.rows > 0 ? run.synthesized.cols : 0;
    result.grey_levels.assign(run.synthesized.data.cells.begin(),
                              run.synthesized.data.cells.begin() + int64_t{result.rows} * result.cols);
    result.view = result.grey_levels;
    // The image's own grey levels: a grey refinement's last stage has more than the file's.
    Parameters shown = run.params;
    if (run.bank.greylevel > 0) shown.greylevel = run.bank.greylevel;
    if (result.rows > 0 && run.params.contrast_stretch != 0) {
        const Image view = view_image(run.synthesized, run.observed_range, shown.greylevel);
        result.view.assign(view.data.cells.begin(), view.data.cells.begin() + int64_t{result.rows} * result.cols);
    } else {
        const int32_t scale = image_scale(shown);
        for (int32_t& v : result.view) v = std::clamp(v * scale, 0, 255);
    }
}

}  // namespace

void start_run_threads(RunRecords& run, const RunOptions& options) {
    const ThreadChoice wanted = choose_threads(options.threads, usable_cpus());
    run.thread_choice = wanted;
    run.sweep_pace = SweepPace{};  // a stage of another size sweeps at another pace
    if (fit_threads_to_address_space(run.thread_choice, run_memory_bytes(run.params, run.bank)))
        mexWarnMsgIdAndTxt(fewer_threads_warning_id,
                           "%d threads instead of %d: the address-space limit (ulimit -v) leaves room for %d beside "
                           "the run's %.1f MiB.",
                           run.thread_choice.threads, wanted.threads, run.thread_choice.threads,
                           static_cast<double>(run_memory_bytes(run.params, run.bank)) / (1024.0 * 1024.0));
    start_thread_pool(run.pool, run.thread_choice.threads);
}

void set_up_targets(RunRecords& run) {
    const Parameters& params = run.params;
    load_input_textures(params, run.textures);
    compute_marks(params, run.bank, run.textures, run.pool);
    build_texture_database(params, run.bank, run.textures, run.database, run.pool);
    release_input_textures(run.textures);
    build_target_histograms(run.bank, run.observed, params, run.pool, &run.observed_range);
    if (!run.stage_name.empty())
        leave_out_wide_filters(run.bank, std::min(params.syn_rows, run.observed.rows),
                               std::min(params.syn_cols, run.observed.cols));
}

void set_up_synthesis(RunRecords& run, const Parameters& image_params) {
    run.sampler = prepare_synthesis(run.bank, run.synthesized, image_params);
    scale_target_histograms(run.bank, run.bank.pixel_count);
}

namespace {

void run_steps(const std::string& parameter_path, const RunOptions& options, RunResult* result) {
    RunRecords run;
    Parameters& params = run.params;
    start_progress(run.progress, options);

    // Settings.
    refuse_long_parameter_path(parameter_path);
    if (read_parameters(parameter_path.c_str(), params, options.overrides, &run.unknown_keywords) != 0)
        refuse_parameter_file(parameter_path, errno);
    print_parameters(params);
    if (options.check_only) print_settings_in_full(params);
    refuse_unusable_settings(params);
    if (options.check_only)
        check_output_folder(params);
    else
        lock_output_prefix(run);
    seed_random(static_cast<uint32_t>(params.seed));

    if (is_multiscale(params) && params.seq_start < params.seq_count) {
        run_multiscale(run, options);
        if (result) hand_over(run, *result);
        release_run(run);
        return;
    }

    // Filter bank, bins, texture database, targets.
    run.bank.count = 0;
    run.database.count = 0;
    load_filter_bank(params.filter_file.c_str(), run.bank);
    refuse_oversized_run(params, run.bank);
    start_run_threads(run, options);
    if (options.check_only) {  // the steps up to the sweeps, on cuts of huge images; the plan, and stop
        check_run(run);
        release_run(run);
        return;
    }
    set_up_targets(run);
    sample_first_pace(run, sequence_part(run));
    write_output_image(run, run.observed, image_scale(params), output_name(params, "%s_obs.pgm"));

    // The initial synthesized image.
    set_up_synthesis(run, params);
    apply_mask(run);
    write_output_image(run, run.synthesized, image_scale(params), output_name(params, "%s_syn_init.pgm"));

    // The sequence: each image continues from the previous one.
    SweepCounters counters;
    counters.sweep_number = params.precool;
    start_sweep_progress(run.progress, sequence_part(run));
    for (int image_index = params.seq_start; image_index < params.seq_count; ++image_index)
        synthesize_sequence_image(run, image_index, counters);

    if (result) hand_over(run, *result);
    release_run(run);
}

}  // namespace

RunStatus run_synthesis(const std::string& parameter_path, const RunOptions& options, RunResult* result,
                        std::string* reason) {
    std::string failure_reason;
    InterruptPolling polling(options.host_interrupt);
    const ConsoleMute mute(options.quiet);
    try {
        run_steps(parameter_path, options, result);
        return RunStatus::completed;
    } catch (const FatalError& failure) {
        failure_reason = failure.what();
    } catch (const RunInterrupted&) {
        return RunStatus::interrupted;
    } catch (const std::bad_alloc&) {
        mexPrintf("The run ran out of memory.\n");
        failure_reason = "out of memory";
    } catch (const std::exception& failure) {
        if (options.host_interrupt && options.host_interrupt->raised(failure)) return RunStatus::interrupted;
        mexPrintf("The run failed: %s\n", failure.what());
        failure_reason = failure.what();
    }
    if (reason) *reason = failure_reason;
    return RunStatus::failed;
}

namespace {

ImageHostCall image_host_call = nullptr;

// Reads the arguments, runs the parameter file and hands the results back;
// after a usage error or a fatal failure `message` holds its text. By then
// every record of the run has been released.
HostCallEnd run_host_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], char* message, size_t size) {
    HostCall call;
    std::string text;
    if (!read_host_call(nlhs, nrhs, prhs, call, text)) {
        std::snprintf(message, size, "%s", shown(text).c_str());  // the host prints it as it is
        return HostCallEnd::usage_error;
    }
    call.options.host_interrupt = registered_host_interrupt();
    RunResult result;
    switch (run_synthesis(call.parameter_path, call.options, nlhs > 0 ? &result : nullptr, &text)) {
        case RunStatus::completed:
            return_results(nlhs, plhs, result);
            return HostCallEnd::completed;
        case RunStatus::interrupted:
            return HostCallEnd::interrupted;
        case RunStatus::failed:
            break;
    }
    std::snprintf(message, size, "%s", shown(text).c_str());  // the host prints it as it is
    return HostCallEnd::failed;
}

}  // namespace

extern "C" void register_image_host_call(ImageHostCall call) { image_host_call = call; }

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1) {
        mexPrintf("%s", no_parameter_file_line);
        return;
    }
    // Static, so that nothing needing destruction is alive when a host's
    // error call leaves this function without returning.
    static char message[1024];
    const bool image_call = image_host_call && (mxIsNumeric(prhs[0]) || mxIsLogical(prhs[0]));
    switch (image_call ? image_host_call(nlhs, plhs, nrhs, prhs, message, sizeof message)
                       : run_host_call(nlhs, plhs, nrhs, prhs, message, sizeof message)) {
        case HostCallEnd::completed:
            return;
        case HostCallEnd::usage_error:
            mexErrMsgIdAndTxt(usage_error_id, "%s", message);
            return;
        case HostCallEnd::interrupted:
            mexPrintf("The run was interrupted; the files written so far are kept.\n");
            // The host's own interrupt, so that a try/catch of the caller does
            // not take it for a failure; only a host without one gets an error.
            if (const HostInterrupt* host = registered_host_interrupt()) host->raise();
            mexErrMsgIdAndTxt(interrupted_error_id, "The run was interrupted.");
            return;
        case HostCallEnd::failed:
            mexErrMsgIdAndTxt(fatal_error_id, "%s", message);
            return;
    }
}
