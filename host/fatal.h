// Unrecoverable failures of a run.
//
// A fatal failure prints its own message where the system says (console or
// standard error), then throws FatalError. The entry catches it after every
// record of the run has released itself and hands the reason to the host's
// error mechanism; the command-line program exits with fatal_exit_status,
// the status a shell sees for exit(-1).
#pragma once

#include <stdexcept>
#include <string>

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int fatal_exit_status = 255;
constexpr const char* fatal_error_id = "dorvane:fatal";

[[noreturn]] inline void fatal_failure(const std::string& reason) { throw FatalError(reason); }
