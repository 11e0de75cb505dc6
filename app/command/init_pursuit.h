// dorvane init --pursuit: the bank chosen for the texture by filter pursuit
// (pursuit/filter_pursuit.h), as files beside the parameter file:
//   STEM_filters/NAME.txt   the chosen kernels, as the generator writes them
//   STEM_filters.txt        the list, its kernels by absolute paths, then a
//                           block of '#' lines: how the bank was chosen and,
//                           entry by entry, the distance at which each
//                           filter was added. The loader reads the count and
//                           the entries and stops at the first word that is
//                           not a level count, so the block changes nothing
//                           it reads (the default scale levels, as for the
//                           fixed bank's list).
// The pursuit's own files go into a folder of its own under the temporary
// folder (TMPDIR), removed when init returns.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command/staged_files.h"
#include "params/parameters.h"

struct InitSettings;

// While it lives, SIGINT and SIGTERM stop the pursuit at the run's next poll
// (host/interrupt.h), so that it unwinds and its folder goes; a closed
// standard output (init piped into head) is a write that fails, not the end
// of the process. Made before the pursuit's folder.
class StopRequestsDuringPursuit {
public:
    StopRequestsDuringPursuit();
    ~StopRequestsDuringPursuit();
    StopRequestsDuringPursuit(const StopRequestsDuringPursuit&) = delete;
    StopRequestsDuringPursuit& operator=(const StopRequestsDuringPursuit&) = delete;

private:
    struct sigaction interrupt_ {};
    struct sigaction terminate_ {};
    struct sigaction pipe_ {};
};

// A new folder under the temporary folder, removed with everything in it
// when the value goes.
class PursuitWorkFolder {
public:
    // Empty path() with errno set when it cannot be made.
    PursuitWorkFolder();
    ~PursuitWorkFolder();
    PursuitWorkFolder(const PursuitWorkFolder&) = delete;
    PursuitWorkFolder& operator=(const PursuitWorkFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct PursuedBank {
    std::vector<StagedFile> files;  // the kernels, then the list
    std::filesystem::path kernel_folder;
    int filters = 0;
    long long taps = 0;
    std::string summary;  // one line for the parameter file's comment
};

// Runs the pursuit for the run's settings (read from the work folder's
// settings) and makes the files of the chosen bank: list_path and, beside
// it, its kernel folder. With settings.explain the rounds are printed on
// standard output as they end. False with the reason.
bool pursue_init_bank(const InitSettings& settings, const Parameters& run, const std::filesystem::path& work_folder,
                      const std::filesystem::path& list_path, PursuedBank& bank, std::string& reason);

// After the bank's files are written over an earlier one (--force): the
// kernels of an earlier choice that this bank does not name are removed
// from its folder, so that the folder holds exactly the bank's kernels.
// Only regular files with the name of a kernel the pursuit writes go;
// anything else a user put there (other files, folders, symbolic links) is
// left as it is. Empty on success; else what could not be removed.
std::string remove_stale_kernels(const PursuedBank& bank);
