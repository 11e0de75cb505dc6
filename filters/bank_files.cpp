// Token reading for the filter-list and kernel files.
//
// Integers are read by hand rather than with "%d", whose result is undefined
// when the digits exceed an int: a count of 4294967297 must not turn into 1.
#include "filters/bank_files.h"

#include <cctype>
#include <cstdarg>
#include <limits>

#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"

namespace {
// The returned character has already been consumed, so a caller that does not use it must push it
// back.
int skip_whitespace(std::FILE* file) {
    int c;
    do {
        c = std::getc(file);
    } while (c != EOF && std::isspace(c));
    return c;
}
}  // namespace

bool read_int(std::FILE* file, int32_t& value) {
    int c = skip_whitespace(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        // Only the character that is not a digit goes back; a sign read before it stays consumed.
        if (c != EOF) std::ungetc(c, file);
        return false;
    }
    // Widened before negating, because 2147483648, the magnitude of the lowest value, does not fit
    // 32 bits.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    while (c != EOF && std::isdigit(c)) {
        magnitude = magnitude * 10 + (c - '0');
        // Clamping at each digit also keeps the next multiplication by ten well within 64 bits.
        // For 4294967297, nine digits give 429496729, the tenth passes the limit, and the result
        // is 2147483647.
        if (magnitude > limit) magnitude = limit;  // saturate, keep consuming the digits
        c = std::getc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool read_float(std::FILE* file, float& value) { return std::fscanf(file, "%f", &value) == 1; }

bool read_word(std::FILE* file, std::string& word, size_t max_length, bool& too_long) {
    word.clear();
    too_long = false;
    int c = skip_whitespace(file);
    if (c == EOF) return false;
    while (c != EOF && !std::isspace(c)) {
        if (word.size() < max_length)
            word.push_back(static_cast<char>(c));
        else
            too_long = true;
        // Characters beyond max_length are still consumed, so the next read starts after this
        // word, not in its tail.
        c = std::getc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    return true;
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One extra character holds the terminator, which the final resize drops; a formatting error
    // (negative length) yields an empty string.
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

void refuse_bank_file(const std::string& reason) {
    mexPrintf("error: %s\n", shown(reason).c_str());
    fatal_failure(reason);
}
