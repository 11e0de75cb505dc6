// Pieces shared by the fuzz targets: a private scratch folder for the files
// a reader opens, writing the fuzz input into it, and a quiet console.
//
// Every reader of the system takes a path, so each input is written to a
// file first. The folder lives in /dev/shm when it exists (no disk traffic
// at a million executions) and is removed when the process ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/standalone/console.h"

namespace fuzz {

inline void remove_scratch_dir();

// Never destroyed: the exit handler that removes the folder needs its name.
inline const std::string& scratch_dir() {
    static const std::string* dir = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/dorvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(remove_scratch_dir);
        return new std::string(pattern);
    }();
    return *dir;
}

inline void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir(), ignored);
}

inline std::string scratch_file(std::string_view name) { return scratch_dir() + "/" + std::string(name); }

inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

inline void write_text(const std::string& path, std::string_view text) {
    write_bytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Split the input at every occurrence of separator (the separator itself is
// dropped). The fuzz inputs that stand for several files use this.
inline std::vector<std::string_view> split_input(const uint8_t* data, size_t size, std::string_view separator) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = all.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(all.substr(start));
            return parts;
        }
        parts.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
}

// Part `index` of a split input into the file `name`; an absent part leaves
// the file missing.
inline void place_part(const char* name, const std::vector<std::string_view>& parts, size_t index) {
    if (index < parts.size())
        write_text(name, parts[index]);
    else
        unlink(name);
}

// Console text is collected and dropped while it lives: the readers print a
// lot, and a fuzz run wants its own output readable.
struct QuietConsole {
    QuietConsole() { console_capture_begin(); }
    ~QuietConsole() { console_capture_end(); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
};

// A property the system promises was broken: stop like a crash, so the fuzzer
// keeps the input.
#define FUZZ_REQUIRE(condition)                                                        \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: promise broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

}  // namespace fuzz
