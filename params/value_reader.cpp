// Formatted reading of the parameter file's tokens and values.
#include "params/value_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "params/parameters.h"

static_assert(max_text_length == 255, "the token conversion below is written for 255 characters");

bool ValueReader::read_token(Token& token) {
    char buffer[max_text_length + 1];
    int start = 0;
    int end = 0;
    if (std::fscanf(file_, " %n%255s%n", &start, buffer, &end) != 1) return false;
    // The length counts NUL bytes that the conversion copied; strlen would not.
    token.text.assign(buffer, static_cast<size_t>(end - start));
    token.too_long = false;
    token.length = end - start;
    int c = std::getc(file_);
    while (c != EOF && !std::isspace(c)) {
        token.too_long = true;
        ++token.length;
        c = std::getc(file_);
    }
    // The white space after the token stays in the stream: a line end ends a
    // comment or an invalid line that follows.
    if (c != EOF) std::ungetc(c, file_);
    return true;
}

// "%ld" reads exactly the characters "%d" reads, but a number beyond the
// range saturates instead of being undefined (wrapped: 4294967297 read as 1);
// beyond 32 bits it is clamped to the nearest 32-bit limit.
bool ValueReader::read_int(int32_t& field) {
    long value = 0;
    if (std::fscanf(file_, "%ld", &value) != 1) {
        ++failures_;
        return false;
    }
    field = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    return true;
}

bool ValueReader::read_optional_int(int32_t& field) {
    int c = std::getc(file_);
    while (c != EOF && std::isspace(c)) c = std::getc(file_);
    if (c == EOF) return false;
    std::ungetc(c, file_);
    return std::isdigit(c) && read_int(field);
}

bool ValueReader::read_real(float& field) {
    float value = 0;
    if (std::fscanf(file_, "%f", &value) != 1) {
        ++failures_;
        return false;
    }
    if (!std::isfinite(value)) {
        ++failures_;
        if (!quiet_)
            mexPrintf("Value %g of '%.*s' is not a finite number: ignored.\n", static_cast<double>(value),
                  static_cast<int>(keyword_.size()), keyword_.data());
        return true;
    }
    field = value;
    return true;
}

bool ValueReader::read_text(const char* keyword, std::string& field) {
    Token token;
    if (!read_token(token)) {
        ++failures_;
        return false;
    }
    if (token.too_long) {
        ++failures_;
        if (!quiet_) mexPrintf("Value of '%s' is longer than %d characters: ignored.\n", keyword, max_text_length);
    } else if (token.text.find('\0') != std::string::npos) {
        ++failures_;
        if (!quiet_) mexPrintf("Value of '%s' holds a NUL byte: ignored.\n", keyword);
    } else
        field = token.text;
    return true;
}

bool ValueReader::skip_text() {
    Token token;
    return read_token(token);
}

void ValueReader::skip_line() {
    int c = std::getc(file_);
    while (c != EOF && c != '\n') c = std::getc(file_);
}
