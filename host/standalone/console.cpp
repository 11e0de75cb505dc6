// Host calls for a run without a host.
#include "host/standalone/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/fatal.h"
#include "host/host.h"
#include "host/standalone/status_line.h"

namespace {
std::string* capture_sink = nullptr;
std::string capture_buffer;
}  // namespace

void console_capture_begin() {
    capture_buffer.clear();
    capture_sink = &capture_buffer;
}

std::string console_capture_end() {
    capture_sink = nullptr;
    return std::move(capture_buffer);
}

extern "C" int mexPrintf(const char* format, ...) {
    if (!capture_sink) status_line_yield();
    va_list args;
    va_start(args, format);
    int written;
    if (capture_sink) {
        va_list copy;
        va_copy(copy, args);
        int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        written = length;
        if (length > 0) {
            std::string text(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<size_t>(length));
            *capture_sink += text;
        }
    } else {
        written = std::vprintf(format, args);
    }
    va_end(args);
    return written;
}

extern "C" int mexEvalString(const char* command) {
    if (std::strcmp(command, "drawnow;") == 0 && !capture_sink) std::fflush(stdout);
    return 0;
}

namespace {
std::string formatted(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}
}  // namespace

// Without a host a warning is a line on standard error, after the console
// text printed before it.
extern "C" void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
    (void)id;
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    if (!capture_sink) std::fflush(stdout);
    std::fprintf(stderr, "warning: %s\n", text.c_str());
}

// Without a host there is nobody to hand the error to: the message is the
// caller's business, so this raises the project's own error, which the
// command-line program turns into its exit status.
extern "C" void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    (void)id;
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    throw FatalError(text);
}
