/*
 * Rewrites one line of standard error in place; line_shown makes a second erase, or one before any
 * text, write nothing.
 */
#include "host/standalone/status_line.h"

#include <unistd.h>

#include <cstdio>

namespace {
bool line_shown = false;

void erase() {
    if (!line_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    line_shown = false;
}
}  // namespace

void status_line_show(const char* text) {
    if (!text) {
        erase();
        return;
    }
    std::fprintf(stderr, "\r%s\033[K", text);
    std::fflush(stderr);
    line_shown = true;
}

void status_line_yield() {
    // Asked once, at the first call, and kept for the process.
    static const bool shared_terminal = isatty(STDOUT_FILENO) != 0;
    if (shared_terminal) erase();
}
