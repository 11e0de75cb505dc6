#include "driver/progress.h"

#include <cstdio>
#include <string>

#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string clock_text(double seconds) {
    const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// A terminal redraws cheaply; a console keeps every line it is given.
std::chrono::milliseconds least_interval(ProgressDisplay display) {
    return std::chrono::milliseconds(display == ProgressDisplay::terminal ? 250 : 1000);
}

}  // namespace

std::string progress_text(const ProgressPoint& point, double run_seconds, double sweep_seconds) {
    char text[256];
    std::snprintf(text, sizeof text, "image %d of %d, sweep %d of at most %d, ", point.image, point.images,
                  point.sweep, point.max_sweeps);
    std::string line = text;
    if (point.checked) {
        std::snprintf(text, sizeof text, "largest error %.4f", static_cast<double>(point.max_error));
        line += text;
    } else {
        line += "largest error not measured yet";
    }
    // An error goal of 0 or less never stops a run: no goal to show.
    if (point.error_goal > 0.0f) {
        std::snprintf(text, sizeof text, " (goal %.4f)", static_cast<double>(point.error_goal));
        line += text;
    }
    line += ", ";
    line += clock_text(run_seconds) + " spent";
    if (point.sweeps_done > 0) {
        // Images may stop early at the error goal: the rest is a bound.
        const double per_sweep = sweep_seconds / point.sweeps_done;
        line += ", at most " + clock_text(per_sweep * (point.sweeps_at_most - point.sweeps_done)) + " left";
    }
    return line;
}

ProgressLine::~ProgressLine() {
    if (display == ProgressDisplay::terminal) show_status_line(nullptr);
}

void start_progress(ProgressLine& line, const RunOptions& options) {
    line.show_status_line = options.show_status_line;
    line.display = options.progress;
    if (line.display == ProgressDisplay::terminal && !line.show_status_line) line.display = ProgressDisplay::none;
    line.start = Clock::now();
    line.sweeps_start = line.start;
    line.shown_once = false;
}

void start_sweep_progress(ProgressLine& line) { line.sweeps_start = Clock::now(); }

void show_progress(ProgressLine& line, const ProgressPoint& point) {
    if (line.display == ProgressDisplay::none) return;
    const Clock::time_point now = Clock::now();
    if (line.shown_once && now - line.last_shown < least_interval(line.display)) return;
    line.shown_once = true;
    line.last_shown = now;
    const std::string text = progress_text(point, std::chrono::duration<double>(now - line.start).count(),
                                           std::chrono::duration<double>(now - line.sweeps_start).count());
    if (line.display == ProgressDisplay::terminal)
        line.show_status_line(text.c_str());
    else
        mexPrintf("%s\n", text.c_str());
}
