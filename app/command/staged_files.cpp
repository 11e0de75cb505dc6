/*
 * Replaces a set of files in two phases. write_all_or_none first has write_temporary put each text
 * beside its target while text_of saves the target's old text in a Staged record, then renames
 * them in order. A failure in the first phase skips the renames; in either phase the leftover
 * temporaries are removed and take_back undoes the renames already made.
 */
#include "app/command/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Staged {
    fs::path target;
    std::string temporary;
    std::optional<std::string> replaced;  // the target's earlier text, to put back
};

// The whole text in a new temporary file beside `target`; empty on failure, errno the reason.
std::string write_temporary(const fs::path& target, const std::string& text) {
    std::string temporary = (target.parent_path() / ".dorvane-init-XXXXXX").string();
    // mkostemp fills in the X's in place, so `temporary` holds the real name from here on. The
    // target's own folder keeps the later rename within one directory.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return "";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    bool failed = written != text.size();
    int error = failed && errno != 0 ? errno : EIO;
    // mkostemp makes the file 0600; these are ordinary files of the user's.
    const mode_t mask = umask(0);
    umask(mask);
    if (!failed && fchmod(fd, 0666 & ~mask) != 0) {
        failed = true;
        error = errno;
    }
    if (close(fd) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (!failed) return temporary;
    std::remove(temporary.c_str());
    // std::remove may change errno, which the caller turns into its message.
    errno = error;
    return "";
}

// No value tells take_back to delete the target; an empty file gives an empty string and is
// written back empty.
std::optional<std::string> text_of(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void take_back(std::vector<Staged>& done) {
    for (const Staged& staged : done) {
        if (!staged.replaced) {
            std::remove(staged.target.c_str());
            continue;
        }
        const std::string temporary = write_temporary(staged.target, *staged.replaced);
        if (!temporary.empty() && std::rename(temporary.c_str(), staged.target.c_str()) != 0)
            std::remove(temporary.c_str());
    }
}

}  // namespace

std::string write_all_or_none(const std::vector<StagedFile>& files) {
    std::vector<Staged> staged;
    std::string failure;
    for (const StagedFile& file : files) {
        const std::string temporary = write_temporary(file.target, file.text);
        if (temporary.empty()) {
            failure = "cannot write '" + file.target.string() + "': " + std::strerror(errno);
            break;
        }
        staged.push_back({file.target, temporary, text_of(file.target)});
    }
    std::vector<Staged> renamed;
    for (size_t k = 0; failure.empty() && k < staged.size(); ++k) {
        if (std::rename(staged[k].temporary.c_str(), staged[k].target.c_str()) != 0) {
            failure = "cannot write '" + staged[k].target.string() + "': " + std::strerror(errno);
            break;
        }
        renamed.push_back(staged[k]);
    }
    if (failure.empty()) return "";
    // With three files and the second rename failing, renamed.size() is 1: temporaries 1 and 2 go
    // here, and take_back restores target 0.
    for (size_t k = renamed.size(); k < staged.size(); ++k) std::remove(staged[k].temporary.c_str());
    take_back(renamed);
    return failure;
}
