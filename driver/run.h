// One run of the system, as both front doors (the host entry mexFunction and
// the command) call it.
#pragma once

#include <string>

#include "driver/run_options.h"
#include "driver/run_result.h"

enum class RunStatus {
    completed,
    failed,       // a fatal failure; its messages are out, reason names it
    interrupted,  // stopped on request (a signal, the host's interrupt)
};

// The host entry's whole answer to a call without a parameter file.
constexpr const char* no_parameter_file_line = "No parameter file provided. ";
// The host's error identifier of a run stopped by the host's interrupt, when
// the host cannot be handed its own interrupt back.
constexpr const char* interrupted_error_id = "dorvane:interrupted";

// The console line with which a run refuses a value of one keyword alone
// (the grey levels, the check and snapshot intervals, the image size), or
// empty. The front doors try their settings on a record of defaults here, to
// refuse a value the run would refuse as a usage error before any work.
std::string unusable_setting_value(const Parameters& params);

// Runs the parameter file with the options. Every record of the run has been
// released when it returns; result, when given, is filled as far as the run
// got. Never throws.
RunStatus run_synthesis(const std::string& parameter_path, const RunOptions& options, RunResult* result,
                        std::string* reason);
