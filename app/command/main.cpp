// The command-line program: dorvane PARAMFILE runs one synthesis, exactly as
// the host command dorvane('PARAMFILE') does.
//
// Exit status: 0 after a run (or a check that found the run can start), 255
// after a fatal failure (its messages are already out), 2 for a usage error,
// 128 + the signal's number when SIGINT or SIGTERM stopped the run.
// Standard output carries the run's console transcript and nothing else;
// usage errors, warnings and the reason of a failure (which the transcript
// holds as well) go to standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command/command_line.h"
#include "app/command/init_parameter_file.h"
#include "app/command/keyword_help.h"
#include "driver/run.h"
#include "host/fatal.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/standalone/status_line.h"

namespace {

constexpr int usage_exit_status = 2;
constexpr const char* usage_line = "Usage: dorvane [OPTIONS] PARAMFILE\n";

// Fits a 24-line terminal; the keywords are behind --help-keywords.
void print_help() {
    std::printf("%s", usage_line);
    std::printf(
        "       dorvane init TEXTURE PARAMFILE   (dorvane init --help lists its options)\n"
        "\n"
        "Synthesizes grey-level textures whose filter-response histograms match those\n"
        "of an observed texture. PARAMFILE is the run's parameter file; every result\n"
        "is a file named from its output-prefix.\n"
        "\n"
        "  --check              print the plan of the run (images, sweeps, filters,\n"
        "                       memory, time) and its warnings; write nothing\n"
        "  --set KEYWORD=VALUE  a setting applied after the file, with its checks\n"
        "                       (repeatable; --set 'quelmar-seq-para=1 0')\n"
        "  -q, --quiet          no console lines on standard output\n"
        "  --threads N          run the set-up and the sweeps on N threads (1 to 256;\n"
        "                       default: the CPUs the process may use, at most 8;\n"
        "                       --check says how many and why); same results for any N\n"
        "  --help-keywords      list the keywords of PARAMFILE and their values\n"
        "  -h, --help           show this text and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Exit status: 0 after a run (or a check that found nothing to stop it), 255\n"
        "when the run failed (its reason in the transcript and on standard error),\n"
        "2 for a usage error, 130 or 143 when SIGINT or SIGTERM stopped it.\n");
}

void print_keyword_help() {
    std::printf(
        "Keywords of PARAMFILE and their values (a keyword given twice takes its later\n"
        "values; '#' starts a comment):\n");
    const auto print = [](bool inert) {
        for (const KeywordHelp& entry : keyword_help())
            if (keyword_is_inert(entry) == inert)
                std::printf("  %-21s %.*s\n", std::string(entry.keyword).c_str(),
                            static_cast<int>(entry.values.size()), entry.values.data());
    };
    print(false);
    std::printf("\nRead, and without effect on the run (stored only, echoed only or no effect):\n");
    print(true);
}

int usage_error(const std::string& error) {
    std::fflush(stdout);
    if (!error.empty()) std::fprintf(stderr, "dorvane: %s\n", error.c_str());
    std::fprintf(stderr, "%s", usage_line);
    std::fprintf(stderr, "Try 'dorvane --help' for more information.\n");
    return usage_exit_status;
}

void stop_on_signal(int signal_number) { request_stop(signal_number); }

// SIGINT and SIGTERM stop the run at its next poll, where it unwinds and
// keeps the files it has written whole. The handler stays: tools such as
// timeout send the signal to the process and to its group, and the second
// copy must not kill the run half-way. SIGXFSZ would kill the process at a
// file-size limit; ignored, the limit is a write that fails like any other.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = stop_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool same_open_file(int first, int second) {
    struct stat a {}, b {};
    return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* signal_name(int signal_number) { return signal_number == SIGINT ? "SIGINT" : "SIGTERM"; }

// The file a user opens: the picture when the run wrote one, else the last
// image of the sequence in the observed texture's grey values.
std::string result_file(const RunResult& result) {
    const auto last = [&result](auto fits) -> std::string {
        for (auto file = result.output_files.rbegin(); file != result.output_files.rend(); ++file)
            if (fits(*file)) return *file;
        return "";
    };
    const auto in_sequence = [](const std::string& file) { return file.find("_syn_seq_") != std::string::npos; };
    std::string file = last([](const std::string& name) { return name.ends_with(".png"); });
    if (file.empty())
        file = last([&](const std::string& name) { return in_sequence(name) && name.ends_with("_view.pgm"); });
    if (file.empty()) file = last(in_sequence);
    return file;
}

// One line that stays when the status line is taken away: what to open, and
// how long it took.
void print_closing_line(const RunResult& result, std::chrono::steady_clock::time_point start) {
    const std::string file = result_file(result);
    if (file.empty()) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < 10)
        std::fprintf(stderr, "wrote %s in %.1f s\n", file.c_str(), seconds);
    else
        std::fprintf(stderr, "wrote %s in %.0f s\n", file.c_str(), seconds);
}

int run(const std::string& parameter_path, const RunOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    // Quiet: the transcript (console lines and the few lines the run prints
    // on standard output itself) goes nowhere; standard error stays.
    if (options.quiet && !std::freopen("/dev/null", "w", stdout)) {
        std::fprintf(stderr, "dorvane: cannot silence standard output\n");
        return fatal_exit_status;
    }
    std::string reason;
    RunResult result;
    const bool watched = isatty(STDERR_FILENO) && !options.check_only;
    const RunStatus status = run_synthesis(parameter_path, options, watched ? &result : nullptr, &reason);
    std::fflush(stdout);
    if (status == RunStatus::completed) {
        if (watched) print_closing_line(result, start);
        return 0;
    }
    if (status == RunStatus::interrupted) {
        const int signal_number = requested_stop_signal();
        std::fprintf(stderr, "dorvane: stopped by %s; the files written so far are kept.\n", signal_name(signal_number));
        return 128 + signal_number;
    }
    // The reason stays in the transcript too; it is repeated on standard
    // error so that `dorvane p.txt > log` says why, unless both streams are
    // the one file or terminal, where it would only show twice.
    if (options.quiet || !same_open_file(STDOUT_FILENO, STDERR_FILENO))
        std::fprintf(stderr, "dorvane: %s\n", reason.c_str());
    return fatal_exit_status;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("%s\n", no_parameter_file_line);  // the host entry's own message
        return usage_error("");
    }
    if (std::strcmp(argv[1], "init") == 0) return init_command(std::vector<std::string>(argv + 2, argv + argc));
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.action) {
    case CommandAction::help:
        print_help();
        return 0;
    case CommandAction::help_keywords:
        print_keyword_help();
        return 0;
    case CommandAction::version:
        std::printf("dorvane %s\n", DORVANE_VERSION);
        return 0;
    case CommandAction::usage_error:
        return usage_error(line.error.empty() ? "no parameter file given" : line.error);
    case CommandAction::run:
        break;
    }
    install_signal_handlers();
    RunOptions options = line.options;
    // A status line only where someone watches it.
    options.progress = isatty(STDERR_FILENO) ? ProgressDisplay::terminal : ProgressDisplay::none;
    options.show_status_line = status_line_show;
    return run(line.parameter_path, options);
}
