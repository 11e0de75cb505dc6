// The run's status line: image k of n, sweep s of at most m, the largest
// error of the last check against the goal, the time spent and at most the
// time left. Shown after every sweep, on a terminal at most four times a
// second (standard error, rewritten in place), on a host console at most
// once a second (a line of its own); never part of the transcript otherwise.
//
// The time left is that of every sweep still to come, in this part of the
// run and the parts after it (driver/time_left.h), at the pace of the latest
// sweeps of each way; before the first sweeps, at the pace of a timed sample
// (driver/update_sample.h) or of the part before.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_options.h"
#include "driver/time_left.h"

struct ProgressPoint {
    int image = 0;            // 1 ... images
    int images = 0;
    int sweep = 0;            // sweeps done in this image
    int max_sweeps = 0;       // at most this many in an image
    int sweeps_done = 0;      // in this part of the run so far
    int64_t sweeps_left = 0;  // in this part of the run, at most
    bool checked = false;     // an error check has been made
    float max_error = 0.0f;
    float error_goal = 0.0f;
    bool shared_sweep = false;  // the sweep just done ran on the pool's threads
};

// A part of the run whose sweeps share a size, grey levels and threads: a
// single-scale run's sequence, a stage, a multiscale run's later images.
struct SweepPart {
    int64_t pixels = 0;
    int64_t sweeps = 0;       // at most
    int32_t levels = 0;       // the grey levels an update weighs
    bool alternates = false;  // its sweeps alternate ways (a pool and the single-pixel sweep)
    bool new_pace = true;     // set up anew, its pace measured afresh (false: the one before goes on)
    std::vector<SweepsAhead> ahead;  // the parts after it
};

// Takes its line off the terminal when the run ends, however it ends.
struct ProgressLine {
    ProgressDisplay display = ProgressDisplay::none;
    void (*show_status_line)(const char* text) = nullptr;
    std::chrono::steady_clock::time_point start{};           // of the run
    std::chrono::steady_clock::time_point last_sweep_end{};  // or the start of the part's sweeps
    std::chrono::steady_clock::time_point last_shown{};
    bool shown_once = false;
    TimeLeftFacts facts;  // the part under way, its paces and the parts after it

    ProgressLine() = default;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();
};

void start_progress(ProgressLine& line, const RunOptions& options);
// Whether the run shows a line (and so needs a pace before its sweeps).
bool progress_shown(const ProgressLine& line);
// The paces of a timed sample whose update weighed `levels` grey levels,
// for the first part's first line.
void take_sample_paces(ProgressLine& line, const UpdatePaces& paces, int32_t levels);
// The sweeps of a part begin.
void start_sweep_progress(ProgressLine& line, const SweepPart& part);
// After every sweep (point.sweep >= 1), and before an image's first one
// (point.sweep 0, shown only once a pace is known, and never holding back the
// line after the sweep): the pace measured, the line shown unless it was
// shown too recently.
void show_progress(ProgressLine& line, const ProgressPoint& point);
// The text of the line, without an end of line: the time spent is the
// run's; no time left is shown while seconds_left is negative.
std::string progress_text(const ProgressPoint& point, double run_seconds, double seconds_left);
