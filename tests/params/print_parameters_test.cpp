/*
 * Compares the text of print_parameters, character for character, with what a parameter file
 * should give. The settings are not filled in by hand: each test writes a small file, has
 * read_parameters load it and then captures the echo. Defaults and conversions made while reading
 * therefore show in the expected text. Windows are the case to watch, since reading stores them
 * one lower and printing adds the one back.
 */
#include <gtest/gtest.h>

#include <string>

#include "params/parameters.h"
#include "tests/support/test_support.h"

namespace {
// The capture must exist before the print call and be emptied after it, as it collects what is
// written in between.
std::string echo(const Parameters& p) {
    ConsoleCapture console;
    print_parameters(p);
    return console.take();
}

Parameters read_from(const std::string& content) {
    TempDir dir;
    std::string path = dir.file("params.txt");
    write_file(path, content);
    Parameters p;
    // Keeps messages from reading out of the test's output; they are not checked here.
    ConsoleCapture console;
    EXPECT_EQ(read_parameters(path.c_str(), p), 0);
    return p;
}
}  // namespace

TEST(PrintParameters, DefaultsEcho) {
    // An empty file still prints the prefix \"_\", which reading derives from two empty names. The
    // bottom window is stored as 10 and printed as 11.
    EXPECT_EQ(echo(read_from("")),
              "\nNow Parameters are set as follows.\n"
              "\tInput texture Image:\t\n"
              "\tOutput File Prefix:\t_\n"
              "\tDatabase file: \t.\n"
              "\tHistogram marks will be computed.\n"
              "\tHomogenous texture region detection parameters.\n"
              "\t\tHomogeonous texture detection top win: 13\n"
              "\t\t\ttexture detection bottom win: 11\n"
              "\t\tHomogenous texture detection grid size: 5\n"
              "\t\tRoughly expected groups: 7\n"
              "\t\tSame layer difference weight: 0.0000\n"
              "\t\tDistance between selected groups 0.0000\n"
              "\t\tHomogenous distance threshold: 0.0000\n"
              "\tThere are 0 texture images to be searched.\n"
              "\tProgram will run continuosly until finished.\n"
              "\tSeed for random number generator:  517\n"
              "End of Parameters.\n\n");
}

TEST(PrintParameters, EchoOfAFullFile) {
    // The windows 3 and 2 are stored as 2 and 1 and printed as 3 and 2 again. Of each texture
    // triple the echo shows the first two names; a3, b3 and c3 do not appear.
    Parameters p = read_from(
        "input-image obs.pgm\noutput-prefix out\ndatabase-file db\nhist-mark-file marks.dat\n"
        "seed-pixel-para 3 4 6 0.5 12.25 0.125\nseg-window 2\nseed 9\ninteractive 1\nsynthesis-flags 1 1 300\n"
        "input-texture 3 a.pgm a2 a3 b.pgm b2 b3 c.pgm c2 c3\n");
    EXPECT_EQ(echo(p),
              "\nNow Parameters are set as follows.\n"
              "\tInput texture Image:\tobs.pgm\n"
              "\tOutput File Prefix:\tout\n"
              "\tDatabase file: \tdb.\n"
              "\tHistogram mark file:\tmarks.dat\n"
              "\tHomogenous texture region detection parameters.\n"
              "\t\tHomogeonous texture detection top win: 3\n"
              "\t\t\ttexture detection bottom win: 2\n"
              "\t\tHomogenous texture detection grid size: 4\n"
              "\t\tRoughly expected groups: 6\n"
              "\t\tSame layer difference weight: 0.5000\n"
              "\t\tDistance between selected groups 12.2500\n"
              "\t\tHomogenous distance threshold: 0.1250\n"
              "\tThere are 3 texture images to be searched.\n"
              "\t\t  0\ta.pgm a2\n"
              "\t\t  1\tb.pgm b2\n"
              "\t\t  2\tc.pgm c2\n"
              "\tPrompt for checking intermediate region boundaries.\n"
              "\tSeed for random number generator:  9\n"
              "\tHistograms based on p and c values will be used if possible.\n"
              "End of Parameters.\n\n");
}

TEST(PrintParameters, NegativeTextureCountPrintsNoTextureLine) {
    std::string text = echo(read_from("input-texture -2\n"));
    // The count is printed as read, and the next line must follow at once, which shows that a
    // negative count lists no texture.
    EXPECT_NE(text.find("\tThere are -2 texture images to be searched.\n"
                        "\tProgram will run continuosly until finished.\n"),
              std::string::npos);
}

TEST(PrintParameters, WindowsRoundTripAtTheIntegerLimit) {
    // Reading takes one off the smallest integer, which wraps to 2147483647, and printing adds it
    // back. Signed overflow is undefined in C++, so both steps depend on arithmetic that wraps by
    // definition.
    std::string text = echo(read_from("seed-pixel-para -2147483648\n"));
    EXPECT_NE(text.find("top win: -2147483648\n"), std::string::npos);
}
