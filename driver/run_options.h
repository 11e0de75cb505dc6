// How a run is asked for, beside its parameter file: what the command's
// options and the host call's extra arguments say. Both front doors fill one
// RunOptions and hand it to run_synthesis (driver/run.h); the defaults are a
// plain run whose transcript and files are exactly those of the parameter
// file alone.
#pragma once

#include <string>
#include <vector>

#include "host/interrupt.h"
#include "params/settings.h"  // SettingOverride, applied after the file in the order given

// Whether the run shows its status line (image, sweep, error, time).
enum class ProgressDisplay {
    none,      // nothing (not a terminal, or asked to be quiet)
    terminal,  // one line on standard error, rewritten in place
    console,   // a line on the host console, at most once a second
};

struct RunOptions {
    int threads = 0;          // threads the set-up and sampler may use; 0: the CPUs usable, at most 8
    bool quiet = false;       // the console lines of the run are not printed
    bool check_only = false;  // read, load and plan, then stop before any file is written
    std::vector<SettingOverride> overrides;
    ProgressDisplay progress = ProgressDisplay::none;
    // Where a terminal's status line goes (the front door's own writer); a
    // null text takes the line away at the end of the run.
    void (*show_status_line)(const char* text) = nullptr;
    // The host's interrupts (Ctrl-C in Octave), asked at the run's poll
    // points beside the command's signal flag; null without a host.
    const HostInterrupt* host_interrupt = nullptr;
};
