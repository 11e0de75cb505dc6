// Output file names: output_prefix followed by a fixed suffix, formatted
// into a name of at most 255 characters. A longer name is refused, never cut.
#include <cstdio>
#include <vector>

#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"

namespace {

// Format with snprintf on a buffer exactly as long as the name needs, so
// the length check below sees the whole name.
std::string format_name(const Parameters& params, const char* format, int number) {
    const char* prefix = params.output_prefix.c_str();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::snprintf(nullptr, 0, format, prefix, number);
    std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), format, prefix, number);
#pragma GCC diagnostic pop
    return std::string(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
}

std::string checked(std::string name) {
    if (name.size() > static_cast<size_t>(max_output_name_length)) {
        mexPrintf("The output file name '%s' is longer than %d characters; choose a shorter output-prefix.\n",
                  shown(name).c_str(), max_output_name_length);
        fatal_failure("output file name longer than 255 characters: " + name);
    }
    return name;
}

}  // namespace

std::string output_name(const Parameters& params, const char* format) {
    return checked(format_name(params, format, 0));
}

std::string output_name(const Parameters& params, const char* format, int number) {
    return checked(format_name(params, format, number));
}

size_t output_name_length(const Parameters& params, const char* format, int number) {
    return format_name(params, format, number).size();
}

int32_t image_scale(const Parameters& params) { return 256 / params.greylevel; }
