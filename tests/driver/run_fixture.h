// A tiny complete run in a temporary folder: a 32 x 32 observed texture,
// three small kernels (intensity, gradient, dilated Laplacian), and a
// parameter file of a few sweeps. Runs work in the folder (relative names,
// as the mask file names must be short).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/fatal.h"
#include "host/host.h"
#include "tests/support/test_support.h"

// Enter a folder for the lifetime of the guard.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

inline std::string pgm_bytes(int rows, int cols, const std::vector<int>& values) {
    std::string bytes = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

inline std::string plain_pgm(int rows, int cols, const std::vector<int>& values) {
    std::string text = "P2\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
    for (int v : values) text += std::to_string(v) + " ";
    return text + "\n";
}

// Every PGM the system writes: P5, width, height, 255, then the bytes.
inline std::string written_pgm_header(int rows, int cols) {
    return "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
}

class RunFixture : public testing::Test {
protected:
    static constexpr int side = 32;

    RunFixture() : enter_(dir_.path()) {
        std::vector<int> texture;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) texture.push_back((32 * ((i / 4 + j / 3) % 8) + (i * j) % 29) & 255);
        write_file("obs.pgm", pgm_bytes(side, side, texture));
        write_file("k_point.txt", "1 1\n1\n");
        write_file("k_grad.txt", "1 3\n0 -1 1\n");
        write_file("k_lap.txt", "3 3\n0 1 0\n1 -4 1\n0 1 0\n");
        write_file("filters.txt", "3\n0 k_point.txt 8\n0 k_grad.txt 9\n1 k_lap.txt 11\n");
    }

    // The base settings, then extra lines: a keyword given again replaces
    // the earlier values.
    std::string parameter_file(const std::string& extra = "", const std::string& name = "run.txt") {
        write_file(name,
                   "input-image obs.pgm\n"
                   "filter-file filters.txt\n"
                   "output-prefix out\n"
                   "input-texture 1 obs.pgm obs obs\n"
                   "greylevel 8\n"
                   "synthesize-image 32 32 n 0\n"
                   "seed 11\n"
                   "synthesize-para 3.0 1.005 4 2 0.0 0\n"
                   "quelmar-para 20 1.05 1 1 0 1.0 4\n"
                   "quelmar-seq-para 2 0\n"
                   "output-para 2 1\n" +
                       extra);
        return name;
    }

    struct RunResult {
        std::string console;
        bool fatal = false;  // mexFunction ended with the host's error call
    };

    // mexFunction in-process with the path as its single argument.
    RunResult run_result(const std::string& path) {
        mxArray_tag argument{path};
        const mxArray* args[] = {&argument};
        RunResult result;
        ConsoleCapture console;
        testing::internal::CaptureStdout();
        try {
            mexFunction(0, nullptr, 1, args);
        } catch (const FatalError&) {
            result.fatal = true;
        }
        testing::internal::GetCapturedStdout();
        result.console = console.take();
        return result;
    }

    // A run that must complete; returns its console text.
    std::string run(const std::string& path) {
        RunResult result = run_result(path);
        EXPECT_FALSE(result.fatal) << result.console;
        return result.console;
    }

    // The files of the folder that a run wrote (all but the inputs).
    std::set<std::string> outputs() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::string name = entry.path().filename().string();
            if (inputs_.count(name) == 0 && name.find(".txt") == std::string::npos) names.insert(name);
        }
        return names;
    }

    TempDir dir_;
    WorkingDirectory enter_;
    std::set<std::string> inputs_ = {"obs.pgm", "mask.pgm", "init.pgm"};
};

inline int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}
