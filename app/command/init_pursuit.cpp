/*
 * Runs the filter pursuit for an init texture and turns its result into the texts of the kernel
 * files and the filter list, handed back in memory as staged files. pursue_init_bank points
 * standard output at /dev/null while pursue_filters works, and prints the explanation after each
 * round through a copy of the original descriptor. The chosen filters then become list entries, a
 * block of comment lines and the kernel files they name. remove_stale_kernels reads the same
 * PursuedBank, so it needs one that pursue_init_bank has filled. Two guard classes set up signal
 * handling and a temporary folder, and undo both when destroyed.
 */
#include "app/command/init_pursuit.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include "app/command/init_parameter_file.h"
#include "host/console_text.h"
#include "host/interrupt.h"
#include "pursuit/filter_pursuit.h"

namespace fs = std::filesystem;

namespace {
// Runs in signal context, so it does no more than pass the number on; printing or allocating here
// would not be async-signal-safe.
void stop_on_signal(int signal_number) { request_stop(signal_number); }
}  // namespace

// Each sigaction call stores the handling it replaces in a member, from which the destructor
// restores it.
StopRequestsDuringPursuit::StopRequestsDuringPursuit() {
    struct sigaction action {};
    action.sa_handler = stop_on_signal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART a read or write that the signal interrupts is resumed where the system
    // allows it, instead of failing with EINTR in the middle of the pursuit's file work.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &interrupt_);
    sigaction(SIGTERM, &action, &terminate_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipe_);
}

StopRequestsDuringPursuit::~StopRequestsDuringPursuit() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGTERM, &terminate_, nullptr);
    sigaction(SIGPIPE, &pipe_, nullptr);
}

PursuitWorkFolder::PursuitWorkFolder() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    // mkdtemp replaces the six X in place, so name holds the real folder only after it succeeds;
    // on failure path_ stays empty. If the system names no temporary folder, /tmp is used.
    std::string name = ((error ? fs::path("/tmp") : temporary) / "dorvane-pursuit-XXXXXX").string();
    if (mkdtemp(name.data())) path_ = name;
}

PursuitWorkFolder::~PursuitWorkFolder() {
    // An empty path means no folder was made, so there is nothing to remove.
    if (path_.empty()) return;
    // Errors are dropped because a destructor has no way to report them, and the throwing form of
    // remove_all could end the process here.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

// The process's standard output sent nowhere while the pursuit's syntheses
// print their lines (the console's and the sweeps' own), the explanation
// going to the output as it was.
class QuietStandardOutput {
public:
    QuietStandardOutput() {
        // Text already buffered must leave before the descriptor changes, or it would end up in
        // /dev/null.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            // A second copy is needed because fclose closes the descriptor under shown_, while
            // saved_ must stay open to restore standard output.
            const int shown = dup(saved_);
            shown_ = shown >= 0 ? fdopen(shown, "w") : nullptr;
            // quiet_ is set only once every step has worked. If one fails, output stays where it
            // was and shown() falls back to stdout.
            if (shown_ && dup2(null, STDOUT_FILENO) >= 0) quiet_ = true;
        }
        if (null >= 0) close(null);
    }
    ~QuietStandardOutput() {
        // The order matters: lines still buffered from the syntheses are flushed into /dev/null
        // first, and only then is the old descriptor put back. Restoring first would let them
        // appear on the user's output.
        std::fflush(stdout);
        if (quiet_) dup2(saved_, STDOUT_FILENO);
        if (saved_ >= 0) close(saved_);
        if (shown_) std::fclose(shown_);
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;
    std::FILE* shown() const { return quiet_ ? shown_ : stdout; }

private:
    int saved_ = -1;
    std::FILE* shown_ = nullptr;
    bool quiet_ = false;
};

std::string taps_text(long long taps) { return std::to_string(taps) + (taps == 1 ? " tap" : " taps"); }

std::string number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "gabor_cos_4_090 at scale 1"
std::string entry_text(const CandidateFilter& c) {
    // The scale is written as a factor, a power of two: index 2 appends " x4", since 1 << 2 is 4,
    // and index 0 appends nothing.
    return c.entry.kernel + (c.entry.scale_index ? " x" + std::to_string(1 << c.entry.scale_index) : "");
}

// Called once, from the first after_round. By then r.chosen may also hold filters added in that
// round, so the seeds are picked out by their negative round number.
void print_start(std::FILE* out, const InitSettings& settings, const PursuitResult& r, const std::string& texture) {
    std::fprintf(out, "Filter pursuit for %s: at level %d of the pyramid, the synthesis %d x %d, the texture %d x %d.\n",
                texture.c_str(), r.level, r.rows, r.cols, r.observed_rows, r.observed_cols);
    std::fprintf(out, "%zu candidates, %d of them fit the level. A filter's distance: half the L1 distance between its\n"
                "histograms on the texture and on the synthesis (0 the same, 1 disjoint). It stops when the\n"
                "largest distance left is below %s or no candidate fits the budget of %lld taps.\n",
                r.candidates.size(), r.measured, number("%.4f", settings.pursuit_bound).c_str(),
                static_cast<long long>(settings.pursuit_taps));
    std::fprintf(out, "Seeds:");
    for (const ChosenFilter& c : r.chosen)
        if (c.round < 0)
            std::fprintf(out, " %s (%s, %s);", r.candidates[c.candidate].description.c_str(),
                         entry_text(r.candidates[c.candidate]).c_str(), taps_text(r.candidates[c.candidate].taps).c_str());
    std::fprintf(out, "\n");
}

void print_round(std::FILE* out, const PursuitResult& r) {
    // Reports the last round in the result, so it has to be called after each round, before
    // another is appended.
    const PursuitRound& round = r.rounds.back();
    // The synthesis of this round used the bank as it was before the round's additions, which are
    // already in r.chosen: with 7 chosen and 2 just added, the line says 5 filters.
    std::fprintf(out, "\nRound %zu: %d sweeps, %s s; the bank's %zu filters within %s of the texture. Largest distances left:\n",
                r.rounds.size(), round.sweeps, number("%.2f", round.seconds).c_str(),
                r.chosen.size() - round.added.size(), number("%.4f", round.matched).c_str());
    for (const CandidateDistance& d : round.largest) {
        const CandidateFilter& c = r.candidates[d.candidate];
        std::fprintf(out, "  %s  %-38s %-22s %3d taps\n", number("%.4f", d.distance).c_str(), c.description.c_str(),
                    entry_text(c).c_str(), c.taps);
    }
    std::string added;
    // A round can add more than one filter; their descriptions are joined with " and ".
    for (int32_t c : round.added) added += (added.empty() ? "" : " and ") + r.candidates[c].description;
    if (!round.added.empty())
        std::fprintf(out, "  added %s: %zu filters, %lld taps\n", added.c_str(), r.chosen.size(),
                     static_cast<long long>(round.taps));
    else
        std::fprintf(out, "  stopped: %s\n", r.stop.c_str());
    // The stream may be a pipe or a file with full buffering; flushing lets the reader see each
    // round as it ends.
    std::fflush(out);
}

std::string list_comment(const InitSettings& settings, const PursuitResult& r, const Parameters& run,
                         const std::string& texture) {
    std::string t;
    t += "# The bank chosen for " + texture + "\n";
    t += "# by dorvane init --pursuit (seed " + std::to_string(run.seed) + "): from the seeds, a synthesis at " +
         std::to_string(r.rows) + " x " + std::to_string(r.cols) + "\n";
    t += "# (level " + std::to_string(r.level) + " of the pyramid) each round, and the candidate whose histogram it\n";
    t += "# matched worst added, until " + r.stop + "\n";
    t += "# (the bound " + number("%.4f", settings.pursuit_bound) + ", the budget " +
         std::to_string(settings.pursuit_taps) + " taps). A distance is half the L1 distance between\n";
    t += "# the filter's histograms on the texture and on the synthesis, 0 to 1.\n";
    t += "# The entries above, in order: the distance when added (and the round), the filter.\n";
    // Follows r.chosen in order, as the list's entries do, so line k + 1 here describes entry k +
    // 1 of the list.
    for (size_t k = 0; k < r.chosen.size(); ++k) {
        const ChosenFilter& c = r.chosen[k];
        const CandidateFilter& f = r.candidates[c.candidate];
        // Rounds are stored from 0 and shown from 1: a stored round of 0 reads "(round 1)". Seeds
        // were not picked by distance, so they show "seed" instead.
        std::string when = c.round < 0 ? "seed" : number("%.4f", c.distance) + " (round " + std::to_string(c.round + 1) + ")";
        char line[256];
        std::snprintf(line, sizeof line, "# %3zu  %-16s %s, %s, %s\n", k + 1, when.c_str(), f.description.c_str(),
                      entry_text(f).c_str(), taps_text(f.taps).c_str());
        t += line;
    }
    t += "# " + std::to_string(r.chosen.size()) + " filters, " + std::to_string(r.taps) + " taps.\n";
    return t;
}

}  // namespace

bool pursue_init_bank(const InitSettings& settings, const Parameters& run, const fs::path& work_folder,
                      const fs::path& list_path, PursuedBank& bank, std::string& reason) {
    PursuitSettings pursuit;
    pursuit.run = run;
    pursuit.work_folder = work_folder.string();
    pursuit.bound = settings.pursuit_bound;
    pursuit.tap_budget = settings.pursuit_taps;
    pursuit.options.threads = settings.threads;
    const std::string texture = shown(fs::absolute(settings.texture).lexically_normal().string());
    PursuitResult result;
    // quiet wins over explain: with both set, no rounds are printed.
    const bool explain = settings.explain && !settings.quiet;
    bool started = false;
    // Lives until the function returns, so everything meant for the user in between has to go
    // through quiet.shown(); a plain printf would be lost.
    const QuietStandardOutput quiet;
    const auto after_round = [&](const PursuitResult& r) {
        if (!explain) return;
        if (!started) print_start(quiet.shown(), settings, r, texture);
        started = true;
        print_round(quiet.shown(), r);
    };
    // On failure bank is left untouched and the reason is the one pursue_filters gave.
    if (!pursue_filters(pursuit, result, reason, after_round)) return false;
    if (explain) {
        double seconds = 0.0;
        for (const PursuitRound& round : result.rounds) seconds += round.seconds;
        std::fprintf(quiet.shown(), "\nChose %zu filters, %lld taps, in %zu rounds, %s s.\n", result.chosen.size(),
                    static_cast<long long>(result.taps), result.rounds.size(), number("%.2f", seconds).c_str());
    }

    // The folder is the list's path without its extension: /a/wood_filters.txt gives
    // /a/wood_filters.
    bank.kernel_folder = list_path.parent_path() / list_path.stem();
    // A set, because several chosen filters can share one kernel at different scales; the kernel
    // still gets one file, while entries keeps every filter in order.
    std::set<std::string> kernels;
    std::vector<BankEntry> entries;
    for (const ChosenFilter& c : result.chosen) {
        entries.push_back(result.candidates[c.candidate].entry);
        kernels.insert(result.candidates[c.candidate].entry.kernel);
    }
    for (const KernelWeights& k : candidate_kernels())
        if (kernels.count(k.name)) bank.files.push_back({bank.kernel_folder / (k.name + ".txt"), kernel_file_text(k)});
    bank.files.push_back({list_path, filter_list_text(entries, bank.kernel_folder.string()) +
                                         list_comment(settings, result, run, texture)});
    bank.filters = static_cast<int>(result.chosen.size());
    bank.taps = result.taps;
    bank.summary = std::to_string(bank.filters) + " filters, " + std::to_string(bank.taps) + " taps";
    return true;
}

// Works in two passes: it first gathers the files to remove, then removes them, because deleting
// while a directory iterator is open leaves it unspecified whether the iterator notices.
std::string remove_stale_kernels(const PursuedBank& bank) {
    std::set<std::string> ours;
    for (const KernelWeights& k : candidate_kernels()) ours.insert(k.name + ".txt");
    // These targets were built from the same kernel_folder as the iteration uses, so the paths
    // compare equal without being normalised.
    std::set<fs::path> kept;
    for (const StagedFile& file : bank.files) kept.insert(file.target);
    std::error_code error;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(bank.kernel_folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        const fs::path& path = it->path();
        if (ours.count(path.filename().string()) && !kept.count(path) &&
            it->symlink_status(status_error).type() == fs::file_type::regular)
            stale.push_back(path);
    }
    // An error while listing ends the call before anything has been removed.
    if (error) return "cannot read the folder '" + bank.kernel_folder.string() + "': " + error.message();
    std::string failures;
    // remove returns false without an error when the file has already gone, which counts as
    // success. A real failure is recorded and the loop goes on to the rest.
    for (const fs::path& path : stale)
        if (!fs::remove(path, error) && error)
            failures += (failures.empty() ? "" : "; ") + ("cannot remove '" + path.string() + "': " + error.message());
    return failures;
}
