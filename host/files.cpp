#include "host/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// errno survives the clean-up calls made after a failure.
class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

// The descriptor must name a regular file; it loses O_NONBLOCK, which was
// only there so that opening a FIFO could not block.
bool keep_if_regular(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::FILE* stream_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    if (!keep_if_regular(fd)) {
        KeepErrno keep;
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (!file) {
        KeepErrno keep;
        close(fd);
    }
    return file;
}

// False when the file could not be cut back to `length`.
bool cut_back(int fd, off_t length) { return ftruncate(fd, length) == 0; }

// Twelve characters from the system's random source: a name nobody can
// plant in advance, unlike one made of the process id and a counter.
bool random_name_part(std::string& part) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    part.clear();
    for (unsigned char b : bytes) part.push_back(alphabet[b % (sizeof alphabet - 1)]);
    return true;
}

// A new file beside `path`. Its name is short whatever the length of
// `path`, which may already use the folder's limit of 255 characters.
int create_temporary(const std::string& path, std::string& temporary) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string part;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!random_name_part(part)) return -1;
        temporary = folder + ".dorvane-" + part + ".tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool open_anew(const std::string& path, OutputFile& output) {
    int fd = create_temporary(path, output.temporary);
    if (fd < 0) return false;
    output.file = fdopen(fd, "wb");
    if (output.file) return true;
    KeepErrno keep;
    close(fd);
    unlink(output.temporary.c_str());
    return false;
}

}  // namespace

std::FILE* open_input_file(const char* path, const char* mode) {
    return stream_of(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), mode);
}

std::string file_reason(int error) {
    if (error == ENODEV) return "not a regular file (a device, a FIFO or a socket)";
    if (error == ELOOP) return "a symbolic link, which is never followed for an output file";
    return std::strerror(error);
}

bool open_output_file(const std::string& path, bool anew, OutputFile& output) {
    output = OutputFile{};
    output.path = path;
    if (anew) return open_anew(path, output);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return open_anew(path, output);
    output.file = stream_of(fd, "ab");
    if (!output.file) return false;
    struct stat status;
    output.start = fstat(fileno(output.file), &status) == 0 ? status.st_size : 0;
    return true;
}

bool finish_output_file(OutputFile& output) {
    std::FILE* file = output.file;
    output.file = nullptr;
    if (!file) return false;
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    int error = errno;
    // An append that failed is cut off again; should that fail too, the
    // write's own reason is still the one to report.
    if (!written && output.temporary.empty()) cut_back(fileno(file), output.start);
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && !output.temporary.empty() && std::rename(output.temporary.c_str(), output.path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written && !output.temporary.empty()) unlink(output.temporary.c_str());
    errno = error;
    return written;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool PathLock::acquire(const std::string& path) {
    release();
    // A run that ended removed the file while another opened it: that one
    // then holds a lock on a file without a name, and tries again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        if (!keep_if_regular(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            KeepErrno keep;
            close(fd);
            return false;
        }
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            path_ = path;
            return true;
        }
        close(fd);
    }
    errno = EWOULDBLOCK;
    return false;
}

void PathLock::release() {
    if (fd_ < 0) return;
    // Removed while still locked: a run that opened the file meanwhile
    // finds its name gone once it holds the lock, and makes a new one.
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
    path_.clear();
}
