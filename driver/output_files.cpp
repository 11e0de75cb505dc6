// Output files of a run: every one is written whole or the run ends as
// failed, and no two runs write under one output prefix at once.
//
// The lock of the prefix is also the check, made before any work, that
// files can be created under the prefix at all: a missing or read-only
// folder is refused at once instead of after hours of sweeps.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/files.h"
#include "host/host.h"
#include "image/pgm.h"

void refuse_failed_write(const std::string& name, int error) {
    mexPrintf("The run stops: the output file '%s' could not be written (%s); make room on the disk or check the "
              "folder's permissions, then run again.\n",
              shown(name).c_str(), file_reason(error).c_str());
    fatal_failure("cannot write the output file " + name);
}

void write_output_image(RunRecords& run, const Image& image, int32_t scale, const std::string& name) {
    if (write_image(image, scale, name.c_str()) != 0) refuse_failed_write(name, errno);
    note_output_file(run, name);
}

void note_output_file(RunRecords& run, const std::string& name) {
    std::vector<std::string>& files = run.collected.output_files;
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
}

namespace {
[[noreturn]] void refuse_output_folder(const Parameters& params, const std::string& folder, int error) {
    mexPrintf("Cannot create the output files '%s...' in the folder '%s': %s; create the folder, make it "
              "writable or choose another output-prefix.\n",
              shown(params.output_prefix).c_str(), shown(folder).c_str(), file_reason(error).c_str());
    fatal_failure("cannot create files in the output folder " + folder);
}
// What stands at the lock's name, for a message.
std::string lock_obstacle(const struct stat& existing, int error) {
    if (S_ISLNK(existing.st_mode)) return "a symbolic link, which is never followed";
    if (S_ISDIR(existing.st_mode)) return "a folder";
    if (!S_ISREG(existing.st_mode)) return "not a regular file (a device, a FIFO or a socket)";
    return "a file that cannot be opened (" + file_reason(error) + ")";
}
}  // namespace

void check_output_folder(const Parameters& params) {
    const std::string folder = folder_of(output_name(params, "%s.lock"));
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) refuse_output_folder(params, folder, errno);
    if (!S_ISDIR(status.st_mode)) refuse_output_folder(params, folder, ENOTDIR);
    if (access(folder.c_str(), W_OK | X_OK) != 0) refuse_output_folder(params, folder, errno);
}

void lock_output_prefix(RunRecords& run) {
    const std::string name = output_name(run.params, "%s.lock");
    if (run.prefix_lock.acquire(name)) return;
    const int error = errno;
    const std::string folder = folder_of(name);
    if (error == EWOULDBLOCK) {
        mexPrintf("Another run is writing the output files of the prefix '%s' (it holds the lock '%s'); wait "
                  "until it ends or choose another output-prefix.\n",
                  shown(run.params.output_prefix).c_str(), shown(name).c_str());
        fatal_failure("another run holds the output prefix " + run.params.output_prefix);
    }
    // Something already at the lock's name (a link, a folder, a FIFO) is
    // the reason, not the folder, which may be perfectly writable.
    struct stat existing {};
    if (lstat(name.c_str(), &existing) == 0) {
        mexPrintf("Cannot take the lock '%s' of the output prefix '%s': it is %s; remove it or choose another "
                  "output-prefix.\n",
                  shown(name).c_str(), shown(run.params.output_prefix).c_str(), lock_obstacle(existing, error).c_str());
        fatal_failure("the lock " + name + " of the output prefix is " + lock_obstacle(existing, error));
    }
    refuse_output_folder(run.params, folder, error);
}
