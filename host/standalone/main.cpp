// The command-line program: dorvane PARAMFILE runs one synthesis, exactly as
// the host command dorvane('PARAMFILE') does.
//
// Exit status: 0 after a run, 255 after a fatal failure (its messages are
// already out), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <exception>

#include "driver/run.h"
#include "host/fatal.h"
#include "host/host.h"

namespace {

constexpr int usage_exit_status = 2;
constexpr const char* usage_line = "Usage: dorvane PARAMFILE\n";

void print_help() {
    std::printf("%s", usage_line);
    std::printf(
        "\n"
        "Synthesizes a sequence of grey-level texture images whose filter-response\n"
        "histograms match those of an observed texture. PARAMFILE is the parameter\n"
        "file of the run; every result is a file named from its output-prefix.\n"
        "\n"
        "  --help     show this text and exit\n"
        "  --version  show the version and exit\n"
        "\n"
        "Exit status: 0 after a run, 255 when the run failed, 2 for a usage error.\n");
}

int usage_error() {
    std::fflush(stdout);
    std::fprintf(stderr, "%s", usage_line);
    std::fprintf(stderr, "Try 'dorvane --help' for more information.\n");
    return usage_exit_status;
}

int run(const char* parameter_path, const RunOptions& options) {
    const RunStatus status = run_synthesis(parameter_path, options, nullptr, nullptr);
    std::fflush(stdout);
    return status == RunStatus::completed ? 0 : fatal_exit_status;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("%s\n", no_parameter_file_line);  // the host entry's own message
        return usage_error();
    }
    if (argc > 2) return usage_error();
    const char* argument = argv[1];
    if (std::strcmp(argument, "--help") == 0) {
        print_help();
        return 0;
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::printf("dorvane %s\n", DORVANE_VERSION);
        return 0;
    }
    if (argument[0] == '-' && argument[1] != '\0') return usage_error();

    RunOptions options;
    return run(argument, options);
}
