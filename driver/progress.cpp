#include "driver/progress.h"

#include <cstdio>
#include <string>

#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds to whole seconds before splitting, so 3599.6 gives "1:00:00" and not "59:60"; zero and
// negative times give "0:00".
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

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::string progress_text(const ProgressPoint& point, double run_seconds, double seconds_left) {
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
    // Images may stop early at the error goal: the rest is a bound.
    if (seconds_left >= 0.0) line += ", at most " + clock_text(seconds_left) + " left";
    return line;
}

ProgressLine::~ProgressLine() {
    // A terminal display implies a non-null callback, because start_progress falls back to none
    // without one.
    if (display == ProgressDisplay::terminal) show_status_line(nullptr);
}

void start_progress(ProgressLine& line, const RunOptions& options) {
    line.show_status_line = options.show_status_line;
    line.display = options.progress;
    if (line.display == ProgressDisplay::terminal && !line.show_status_line) line.display = ProgressDisplay::none;
    line.start = Clock::now();
    line.last_sweep_end = line.start;
    line.shown_once = false;
    line.facts = TimeLeftFacts{};
}

bool progress_shown(const ProgressLine& line) { return line.display != ProgressDisplay::none; }

void take_sample_paces(ProgressLine& line, const UpdatePaces& paces, int32_t levels) {
    line.facts.prior = paces;
    line.facts.prior_levels = levels;
}

void start_sweep_progress(ProgressLine& line, const SweepPart& part) {
    TimeLeftFacts& facts = line.facts;
    if (part.new_pace) {
        // The part before, as its sweeps went, is the best guess of this one's.
        if (facts.measured.single > 0.0 || facts.measured.shared > 0.0) {
            facts.prior = expected_paces(facts);
            facts.prior_levels = facts.levels;
        }
        facts.measured = UpdatePaces{};
    }
    facts.alternates = part.alternates;
    facts.new_pace = part.new_pace;
    facts.pixels = part.pixels;
    facts.levels = part.levels;
    facts.ahead = part.ahead;
    line.last_sweep_end = Clock::now();
}

void show_progress(ProgressLine& line, const ProgressPoint& point) {
    if (line.display == ProgressDisplay::none) return;
    const Clock::time_point now = Clock::now();
    TimeLeftFacts& facts = line.facts;
    // An image's first sweep is timed from its own start: the refresh of
    // its responses before it comes once an image, not once a sweep.
    if (point.sweep > 0) take_sweep_period(facts, point.shared_sweep, seconds_between(line.last_sweep_end, now));
    line.last_sweep_end = now;
    facts.sweeps_done = point.sweeps_done;
    facts.sweeps_left = point.sweeps_left;
    const double left = seconds_left(facts);
    const bool start_of_image = point.sweep == 0;
    if (start_of_image && left < 0.0) return;
    if (line.shown_once && now - line.last_shown < least_interval(line.display)) return;
    if (!start_of_image) {
        line.shown_once = true;
        line.last_shown = now;
    }
    const std::string text = progress_text(point, seconds_between(line.start, now), left);
    if (line.display == ProgressDisplay::terminal)
        line.show_status_line(text.c_str());
    else
        mexPrintf("%s\n", text.c_str());
}
