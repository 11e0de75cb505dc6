// Reading the filter-list file and the kernel files: the limits of what they
// may ask for, the token rules, and the refusal of a file that breaks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// What the files may make the loader hold. Far above any texture work (the
// large default bank has 48 filters of at most 13 x 13 taps and 15 bins),
// small enough that a damaged file cannot make the loader allocate more than
// a few tens of megabytes (taps and bins are bounded over the whole bank).
constexpr int32_t max_filter_count = 4096;
constexpr int32_t max_kernel_side = 255;          // kernel rows and cols, each
constexpr int32_t max_filter_bins = 65536;        // bins of one filter
constexpr int64_t max_bank_taps = int64_t{1} << 20;  // sum of taps over the bank
constexpr int64_t max_bank_bins = int64_t{1} << 20;  // sum of bins over the bank
constexpr size_t max_kernel_path = 255;           // characters of a kernel path
constexpr int32_t max_level_count = 64;
constexpr int32_t max_level_half_size = int32_t{1} << 24;  // windows up to 33554433 pixels a side

constexpr int32_t default_level_count = 10;
constexpr float default_level_factor = 1.5f;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A decimal integer by the rules of formatted input ("%d"): leading
// whitespace skipped, an optional sign, then every digit that follows; the
// first character that is not a digit stays unread. A value beyond 32 bits
// saturates to the nearest limit. False when no digit could be read.
bool read_int(std::FILE* file, int32_t& value);

// A decimal number ("%f"). False when none could be read.
bool read_float(std::FILE* file, float& value);

// One word ("%s"): leading whitespace skipped, then every character up to
// the next whitespace. At most max_length characters are kept; too_long says
// whether the word had more. False at the end of the file.
bool read_word(std::FILE* file, std::string& word, size_t max_length, bool& too_long);

// The file to open for a kernel path of the list at list_path: the path as
// written when it exists, else the path beside the list file when that
// exists. When neither does, a console line names both places, and the path
// as written is returned (whose opening then fails as it always did).
std::string resolve_kernel_path(const char* list_path, const std::string& kernel_path);

// printf-style formatting into a string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Print "error: <reason>\n" on the console and raise a fatal failure with reason.
[[noreturn]] void refuse_bank_file(const std::string& reason);
