// The file calls of the system: input files that are only ever regular
// files, output files that are never half-written and never reached through
// a planted link, and the lock of an output prefix.
//
// Return convention: functions returning bool or a pointer give false or
// nullptr on failure with errno set to the reason (EISDIR, ENODEV, EFBIG,
// ...), so the caller can name it with strerror. Nothing here prints.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// Opens a file for reading with stdio mode `mode` ("r" or "rb"). Only a
// regular file is opened: a folder fails with EISDIR, anything else (a
// device such as /dev/zero, a FIFO, a socket) with ENODEV, and opening a
// FIFO never blocks.
std::FILE* open_input_file(const char* path, const char* mode);

// The reason of a failure above, for a message: strerror, except for
// ENODEV ("not a regular file ...") and ELOOP (a link at an output name).
std::string file_reason(int error);

// An output file being written. Created anew, it is a temporary file with
// an unpredictable name in the folder of `path`, renamed onto `path` when it
// is finished, so a link planted at `path` is replaced, never followed, and
// no half-written file carries the name. Appended to, `path` is opened
// without following a link and must be a regular file; a write that fails
// is cut off again, so the file only ever grows by whole writes.
struct OutputFile {
    std::FILE* file = nullptr;
    std::string path;
    std::string temporary;  // set while the file is created anew
    off_t start = 0;        // length before this write, when appending
};

// Creates `path` anew (anew) or opens it for appending (a missing file is
// then created anew).
bool open_output_file(const std::string& path, bool anew, OutputFile& output);
// Flushes and closes; renames a new file into place. On failure the
// temporary file is removed or the appended part cut off, and errno holds
// the reason of the first failure.
bool finish_output_file(OutputFile& output);

// The folder part of an output path ("out/run" -> "out"; "run" -> ".").
std::string folder_of(const std::string& path);

// An advisory lock held on the file `path` for the life of a run, released
// (and its file removed) on every way out, exceptions included.
class PathLock {
public:
    PathLock() = default;
    ~PathLock() { release(); }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

    // Creates the file (never through a link) and takes the lock without
    // waiting. False with errno EWOULDBLOCK when another process holds it,
    // or the reason the file could not be created.
    bool acquire(const std::string& path);
    void release();

private:
    int fd_ = -1;
    std::string path_;
};
