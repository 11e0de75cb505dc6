// The host call's arguments and results:
//
//   dorvane('p.txt')                       a run, nothing returned
//   img = dorvane('p.txt')                 the last synthesized image, grey levels as doubles (rows x cols)
//   [img, info] = dorvane('p.txt')         and a struct: errors, settings, files
//   dorvane('p.txt', 4, ...)               a numeric second argument is the thread count
//   dorvane('p.txt', 'seed', 3, ...)       settings after the file: keyword and value, as the file would
//                                          say it ('greylevel', 16 or 'synthesize-image', [64 64 'n' 0]
//                                          as text '64 64 n 0'), applied after the file with its checks
//   'threads', N   'progress'[, true] (the status line)   'quiet'[, true] (no status line)
//
// Every argument is checked before any work; a bad one is a usage error.
#pragma once

#include <string>

#include "driver/run_options.h"
#include "driver/run_result.h"
#include "host/host.h"

constexpr const char* usage_error_id = "dorvane:usage";
// A run that takes fewer threads than its CPUs, for want of address space.
constexpr const char* fewer_threads_warning_id = "dorvane:fewerThreads";

struct HostCall {
    std::string parameter_path;
    RunOptions options;
};

// Reads the arguments (nrhs >= 1). False with the message of the usage error.
bool read_host_call(int nlhs, int nrhs, const mxArray* prhs[], HostCall& call, std::string& usage);

// Hands the results of a completed run back in plhs[0 .. nlhs-1].
void return_results(int nlhs, mxArray* plhs[], const RunResult& result);
