// Runs the dorvane command as a separate process in a folder, with its
// standard output and standard error collected through pipes, and optionally a limit on
// the size of any file it writes (RLIMIT_FSIZE, the stand-in for a full
// disk: a write past the limit fails with EFBIG, SIGXFSZ being ignored),
// and optionally as an ordinary user when the tests run as the super-user,
// and optionally under a limit of its address space (RLIMIT_AS, ulimit -v).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct CommandResult {
    int status = -1;  // exit status; 128 + signal number when a signal ended it
    std::string out;
    std::string err;
    long peak_memory_kb = 0;  // the child's largest resident set
};

inline std::string dorvane_command() { return std::string(DORVANE_BINARY_DIR) + "/dorvane"; }

// Collects both pipes until the child closes them (pipes, not files: the
// file size limit must not cut the output itself).
inline void drain(int out_fd, int err_fd, CommandResult& result) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
}

// The user a command runs as when it must not be the super-user, who reads
// every file whatever its permissions.
constexpr uid_t unprivileged_id = 65534;
// The exit status of a child that cannot run the command as that user (the
// build folder out of its reach); the test is then skipped.
constexpr int unprivileged_unavailable = 126;

inline CommandResult run_command(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                 long file_size_limit = -1, bool unprivileged = false,
                                 long address_space_limit = -1) {
    std::vector<std::string> words = {dorvane_command()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    CommandResult result;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (chdir(folder.c_str()) != 0 || in < 0) _exit(121);
        dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (file_size_limit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
        }
        if (address_space_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(address_space_limit), static_cast<rlim_t>(address_space_limit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
        }
        if (unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0)
                _exit(unprivileged_unavailable);
            if (access(argv[0], X_OK) != 0) _exit(unprivileged_unavailable);
        }
        execv(argv[0], argv.data());
        _exit(124);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (child < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    drain(out_pipe[0], err_pipe[0], result);
    int wait_status = 0;
    rusage usage{};
    if (wait4(child, &wait_status, 0, &usage) != child) return result;
    result.peak_memory_kb = usage.ru_maxrss;
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
    return result;
}

// A failed run (status 255) ends its standard error with one line of its
// reason, "dorvane: ..."; the text before that line, which a test compares
// with the messages it expects of the run itself.
inline std::string before_reason_line(const std::string& err, int status) {
    if (status != 255) return err;
    const size_t last = err.empty() ? std::string::npos : err.rfind('\n', err.size() - 2);
    const size_t start = last == std::string::npos ? 0 : last + 1;
    EXPECT_EQ(err.compare(start, 9, "dorvane: "), 0) << "no reason at the end of standard error:\n" << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    return err.substr(0, start);
}
