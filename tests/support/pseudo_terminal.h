// Whether this process can open a pseudo-terminal: a container without
// /dev/pts cannot, and a test that watches a terminal skips there with the
// reason rather than failing.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Empty when a pseudo-terminal opens here, else why it does not.
inline std::string pseudo_terminal_missing() {
    const int leader = posix_openpt(O_RDWR | O_NOCTTY);
    if (leader < 0) return std::string("no pseudo-terminal here (posix_openpt: ") + std::strerror(errno) + ")";
    std::string why;
    const char* follower_name = grantpt(leader) == 0 && unlockpt(leader) == 0 ? ptsname(leader) : nullptr;
    if (!follower_name) {
        why = std::string("no pseudo-terminal here (grantpt: ") + std::strerror(errno) + ")";
    } else {
        const int follower = open(follower_name, O_RDWR | O_NOCTTY);
        if (follower < 0)
            why = std::string("no pseudo-terminal here (") + follower_name + ": " + std::strerror(errno) + ")";
        else
            close(follower);
    }
    close(leader);
    return why;
}

#define SKIP_WITHOUT_PSEUDO_TERMINAL()                                          \
    do {                                                                        \
        if (const std::string missing = pseudo_terminal_missing(); !missing.empty()) \
            GTEST_SKIP() << missing;                                            \
    } while (false)
