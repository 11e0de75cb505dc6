// The error history file: one line per error check,
//   "<sweep> with max_error = <%8.6f> weighted error: <%8.6f> Total = <%8.6f> \n"
// created at the check whose sweep number is 0 and appended to at every
// other check, so a run with precool continues an existing file.
//
// A file that cannot be opened is named on the console and the run goes on
// without the line. Like a write that fails, it is also reported with
// "Failed when writing file '%s'.\n" on standard error; a line that fails
// half-way is cut off again, so the file holds whole lines only.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "driver/run_steps.h"

namespace {

// Cut a line that failed half-way off again. False when that fails too.
bool cut_back(const char* path, off_t length) { return length >= 0 && truncate(path, length) == 0; }

}  // namespace

void append_error_history(const Parameters& params, int sweep_number, float max_error, float weighted_error,
                          float total_error) {
    const std::string path = output_name(params, "%s_quelmar_syn_Err.dat");
    std::FILE* file = std::fopen(path.c_str(), sweep_number == 0 ? "wb" : "ab");
    if (!file) {
        mexPrintf("Cannot open the error history file '%s'; the line of sweep %d is not written.\n", path.c_str(),
                  sweep_number);
        std::fprintf(stderr, "Failed when writing file '%s'.\n", path.c_str());
        return;
    }
    struct stat status;
    const off_t start = fstat(fileno(file), &status) == 0 ? status.st_size : -1;

    std::fprintf(file, "%d with max_error = %8.6f ", sweep_number, static_cast<double>(max_error));
    std::fprintf(file, "weighted error: ");
    std::fprintf(file, "%8.6f ", static_cast<double>(weighted_error));
    std::fprintf(file, "Total = %8.6f \n", static_cast<double>(total_error));

    bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0) failed = true;
    if (!failed) return;
    cut_back(path.c_str(), start);
    std::fprintf(stderr, "Failed when writing file '%s'.\n", path.c_str());
}
