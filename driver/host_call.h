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
// The second of them: info (errors, view, settings, files, stages).
mxArray* info_struct(const RunResult& result);

enum class HostCallEnd { completed, usage_error, failed, interrupted };

// A front door that takes an image matrix as the first argument registers
// its call here; the host entry hands it every call whose first argument is
// numeric. After a usage error or a failure `message` holds the text, and
// every record and temporary file is gone by the time it returns.
using ImageHostCall = HostCallEnd (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], char* message,
                                      size_t size);
// C linkage: the host's mex.h may spell mxArray otherwise than host/host.h,
// which would change a C++ name.
extern "C" void register_image_host_call(ImageHostCall call);
