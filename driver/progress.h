// The run's status line: image k of n, sweep s of at most m, the largest
// error of the last check against the goal, the time spent and at most the
// time left. Shown after every sweep, on a terminal at most four times a
// second (standard error, rewritten in place), on a host console at most
// once a second (a line of its own); never part of the transcript otherwise.
#pragma once

#include <chrono>
#include <string>

#include "driver/run_options.h"

struct ProgressPoint {
    int image = 0;          // 1 ... images
    int images = 0;
    int sweep = 0;          // sweeps done in this image
    int max_sweeps = 0;     // at most this many in an image
    int sweeps_done = 0;    // in the whole run so far
    int sweeps_at_most = 0; // in the whole run, at most
    bool checked = false;   // an error check has been made
    float max_error = 0.0f;
    float error_goal = 0.0f;
};

// Takes its line off the terminal when the run ends, however it ends.
struct ProgressLine {
    ProgressDisplay display = ProgressDisplay::none;
    void (*show_status_line)(const char* text) = nullptr;
    std::chrono::steady_clock::time_point start{};         // of the run
    std::chrono::steady_clock::time_point sweeps_start{};  // of the first sweep
    std::chrono::steady_clock::time_point last_shown{};
    bool shown_once = false;

    ProgressLine() = default;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();
};

void start_progress(ProgressLine& line, const RunOptions& options);
// The sweeps begin: the time left is estimated from theirs alone.
void start_sweep_progress(ProgressLine& line);
// Shows the point unless the line was shown too recently.
void show_progress(ProgressLine& line, const ProgressPoint& point);
// The text of the line, without an end of line: the time spent is the
// run's, the time left is estimated from the sweeps' time.
std::string progress_text(const ProgressPoint& point, double run_seconds, double sweep_seconds);
