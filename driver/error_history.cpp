// The error history file: one line per error check,
//   "<sweep> with max_error = <%8.6f> weighted error: <%8.6f> Total = <%8.6f> \n"
// created anew at the check whose sweep number is 0 and appended to at every
// other check, so a run with precool continues an existing file. A line of a
// multiscale run ends with its stage instead of the blank:
//   "... Total = <%8.6f> stage <name>\n"   (name: "level 2", "grey 32")
//
// A line that cannot be written is reported with "Failed when writing file
// '%s'.\n" on standard error and ends the run; the file keeps whole lines
// only (host/files.h: never through a link, cut back on a failed write).
#include <cerrno>
#include <cstdio>

#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/files.h"

void append_error_history(const Parameters& params, int sweep_number, float max_error, float weighted_error,
                          float total_error, const std::string& stage) {
    const std::string path = output_name(params, "%s_quelmar_syn_Err.dat");
    OutputFile output;
    bool written = open_output_file(path, sweep_number == 0, output);
    if (written) {
        std::FILE* file = output.file;
        std::fprintf(file, "%d with max_error = %8.6f ", sweep_number, static_cast<double>(max_error));
        std::fprintf(file, "weighted error: ");
        std::fprintf(file, "%8.6f ", static_cast<double>(weighted_error));
        if (stage.empty())
            std::fprintf(file, "Total = %8.6f \n", static_cast<double>(total_error));
        else
            std::fprintf(file, "Total = %8.6f stage %s\n", static_cast<double>(total_error), stage.c_str());
        written = finish_output_file(output);
    }
    if (written) return;
    const int error = errno;
    std::fprintf(stderr, "Failed when writing file '%s'.\n", shown(path).c_str());
    refuse_failed_write(path, error);
}
