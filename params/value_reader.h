// Formatted reading of the parameter file's tokens and values.
//
// The conversions are those of C formatted stream reading (fscanf on a
// stream opened "rb", in the "C" locale): each skips white space first, a
// failed conversion stores nothing, and the text it could not convert is
// left for the next read. Text values are bounded: a token longer than
// max_text_length characters is consumed whole and reported as too long,
// never cut.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct Token {
    std::string text;       // at most max_text_length characters
    bool too_long = false;  // the token had more characters; text holds the first ones
    long length = 0;        // characters of the whole token, the ones beyond text included
};

class ValueReader {
public:
    explicit ValueReader(std::FILE* file) : file_(file) {}

    // The next token, or false at the end of the file.
    bool read_token(Token& token);
    // One "%d" conversion into field; false (field unchanged) when it fails.
    bool read_int(int32_t& field);
    // A last, optional value: one "%d" conversion into field when the next
    // character after white space is a digit, else false with nothing read
    // and nothing counted as a failure (the keyword's other values stand).
    bool read_optional_int(int32_t& field);
    // One "%f" conversion into field; false (field unchanged) when it fails.
    // A value that is not a finite float (nan, inf, or beyond the float
    // range) is consumed and refused with a console message naming the
    // keyword being read: no setting of a run means anything as such (a
    // temperature of nan or inf would drop the annealing and its stop rule
    // without a word). The field keeps its value and the result is true, so
    // the values after it are read in step.
    bool read_real(float& field);
    // The keyword whose values follow, for the messages of refused values.
    void start_keyword(std::string_view name) { keyword_ = name; }
    // No console message for a refused value: a setting given beside the
    // file is checked before the run, and its refusal is the caller's.
    void keep_quiet() { quiet_ = true; }
    // One "%s" conversion. A token too long for a text field, or holding a
    // NUL byte, is consumed and refused with a console message naming the
    // keyword; the field keeps its value and the result is still true, so
    // the values after it are read in step. False only at the end of file.
    bool read_text(const char* keyword, std::string& field);
    // Consume one token without storing it; false at the end of the file.
    bool skip_text();
    // Discard the characters up to and including the next line end.
    void skip_line();

    // The stream position, to tell whether a failed conversion consumed
    // anything: one that did not will fail the same way when repeated.
    long position() const { return std::ftell(file_); }

    // Conversions that failed or values refused so far: an override must
    // have none.
    int failures() const { return failures_; }

private:
    std::FILE* file_;
    int failures_ = 0;
    std::string_view keyword_;
    bool quiet_ = false;
};
