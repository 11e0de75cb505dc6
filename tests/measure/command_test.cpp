// tools/texture_distance as a command: its lines and exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The status stays -1 when the command could not be started or did not exit normally, which no
// expected status equals.
struct Outcome {
    int status = -1;
    std::string out;
};

Outcome run_tool(const std::string& arguments) {
    // The shell splits the arguments at spaces, so the paths must not contain any. Standard error
    // is dropped; the tests look only at standard output and the exit status.
    const std::string command = std::string(DORVANE_BINARY_DIR) + "/tools/texture_distance " + arguments + " 2>/dev/null";
    Outcome outcome;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) outcome.out += buffer;
    // pclose waits for the command, and its result is a wait status that has to be decoded before
    // it can be compared.
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

const std::string textures = std::string(DORVANE_SOURCE_DIR) + "/examples/textures/";

TEST(TextureDistanceCommand, CalibrationAndDistanceLines) {
    // The same file twice must give a distance of 0. A needle that begins with a line feed ties
    // its text to the start of a line.
    const Outcome o = run_tool("--calibrate " + textures + "gravel.pgm " + textures + "gravel.pgm");
    ASSERT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("shifted 42 x 64          0.0000"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n8 grey levels "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nshuffled "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\ndistance                 0.0000   (spectrum 0.0000,"), std::string::npos) << o.out;
}

TEST(TextureDistanceCommand, RefusalsAndTheirStatuses) {
    TempDir dir;
    // A well-formed 8 x 8 image, so its refusal comes from its size and not from reading it.
    write_file(dir.file("tiny.pgm"), std::string("P5 8 8 255\n") + std::string(64, 'x'));
    const std::string gravel = textures + "gravel.pgm";
    // Status 2 stands for a wrong command line, including an option after a file name, and 1 for
    // an image that cannot be read or measured.
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {gravel, 2},
        {"--calibrate", 2},
        {gravel + " " + gravel + " " + gravel, 2},
        {"--bogus " + gravel + " " + gravel, 2},
        {gravel + " --calibrate", 2},
        {dir.file("missing.pgm") + " " + gravel, 1},
        {gravel + " " + dir.file("tiny.pgm"), 1},
        {"--help", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(run_tool(c.arguments).status, c.status) << c.arguments;
}

}  // namespace
