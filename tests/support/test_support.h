// Small helpers shared by the tests: temporary folders, files, console text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/standalone/console.h"

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
public:
    // mkdtemp replaces the X's inside pattern itself, so pattern is the folder's real name once it
    // returns.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the test program.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Replaces an existing file; the stream's destructor flushes and closes it, so the bytes can be
// read back after the return.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the console text printed while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { console_capture_begin(); }
    ~ConsoleCapture() {
        if (active_) console_capture_end();
    }
    // Ends the capture and returns its text. Clearing active_ keeps the destructor from ending it
    // again, so call this at most once.
    std::string take() {
        active_ = false;
        return console_capture_end();
    }

private:
    bool active_ = true;
};

inline std::string source_path(const std::string& relative) { return std::string(DORVANE_SOURCE_DIR) + "/" + relative; }

// A filter list's entries as "scale-index kernel-file-name bins".
inline std::vector<std::string> filter_list_entries(const std::string& list) {
    std::istringstream in(read_file(list));
    int count = 0;
    in >> count;
    std::vector<std::string> out;
    for (int scale = 0, bins = 0; count-- > 0;) {
        std::string kernel;
        in >> scale >> kernel >> bins;
        out.push_back(std::to_string(scale) + " " + std::filesystem::path(kernel).filename().string() + " " +
                      std::to_string(bins));
    }
    return out;
}
