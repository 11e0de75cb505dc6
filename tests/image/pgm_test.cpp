/*
 * Checks reading and writing of PGM files byte by byte. The reading tests pass hand-made bytes
 * through a temporary file and compare status, cells and the words on standard error; a short
 * raster is still a successful load, while a bad header is a refusal that leaves an empty image.
 * The writing tests compare the whole file, the console line and the number of entries left in the
 * folder, so a write must either replace its target completely or leave it as it was.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "image/grid.h"
#include "image/pgm.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int32_t> cells_of(const Image& image) { return image.data.cells; }

// What one load leaves behind, kept together so that a test can check the status, the cells and
// the error text of the same call.
struct Loaded {
    int status = 0;
    Image image;
    std::string err;
};

// Loads `bytes` as a file; greylevel 0 means the plain load.
Loaded load_bytes(const std::string& bytes, int32_t greylevel = 0) {
    TempDir dir;
    std::string path = dir.file("in.pgm");
    write_file(path, bytes);
    Loaded result;
    // Capturing starts only after the file is written, so err holds the words of the load alone.
    testing::internal::CaptureStderr();
    // Because 0 selects the plain load, this helper cannot pass a grey level count of 0 to
    // load_image_quantised.
    result.status = greylevel == 0 ? load_image(path.c_str(), result.image)
                                   : load_image_quantised(path.c_str(), result.image, greylevel);
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// The raster contains a zero byte, so its length of 6 is given explicitly; built from the bare
// literal, the string would end before the first sample.
const std::string p5_example = std::string("P5\n# made by hand\n3 2\n255\n") + std::string("\x00\x64\xc8\xff\x1f\x20", 6);

}  // namespace

TEST(ReadPgm, ReadsWellFormedFiles) {
    // Samples 0 to 15 under a maximum of 15. Quantising ignores that maximum and divides by 256 /
    // 8 = 32, so with 8 levels all sixteen samples become 0.
    std::string p2_levels = "P2\n16 1\n15\n";
    std::vector<int32_t> levels;
    for (int v = 0; v < 16; ++v) {
        p2_levels += std::to_string(v) + " ";
        levels.push_back(v);
    }
    struct Case {
        const char* name;
        std::string bytes;
        int32_t greylevel;
        int32_t rows, cols;
        std::vector<int32_t> cells;
        // Any other value makes the loop below expect the warning about an ignored maximum instead
        // of silence.
        int32_t maximum = 255;
    };
    // With 8 levels a sample is divided by 32: 100 gives 3, 255 gives 7, 31 gives 0. Cells that a
    // short raster does not reach hold -1; integer division truncates toward zero, so -1 / 32
    // shows as 0, while 256 levels divide by 1 and keep the -1. Exactly one whitespace byte ends a
    // P5 header, so after a carriage return the line feed, 10, is already the first sample.
    const Case cases[] = {
        {"P5 with a comment", p5_example, 0, 2, 3, {0, 100, 200, 255, 31, 32}},
        {"P5 quantised to 8 levels", p5_example, 8, 2, 3, {0, 3, 6, 7, 0, 1}},
        {"P5 quantised to 6 levels", p5_example, 6, 2, 3, {0, 2, 4, 6, 0, 0}},
        {"P5 with 256 levels is unchanged", p5_example, 256, 2, 3, {0, 100, 200, 255, 31, 32}},
        {"comment on the magic word line", "P2 # plain\n4 1 255\n1 2 3 4\n", 0, 1, 4, {1, 2, 3, 4}},
        {"several comments, one long", "P2\n#" + std::string(80, 'c') + "\n# two\n2 1 9\n-5 2147483647", 0, 1, 2,
         {-5, 2147483647}, 9},
        {"carriage return then line feed", std::string("P5\n3 1\n255\r\n\x01\x02", 14), 0, 1, 3, {10, 1, 2}},
        {"P2 maximum 15 keeps samples", p2_levels, 0, 1, 16, levels, 15},
        {"P2 maximum 15 quantised to 8 levels", p2_levels, 8, 1, 16, std::vector<int32_t>(16, 0), 15},
        {"short P5 raster", "P5 2 2 255\nAB", 0, 2, 2, {65, 66, -1, -1}},
        {"short P5 raster quantised", "P5 2 2 255\nAB", 8, 2, 2, {2, 2, 0, 0}},
        {"short P5 raster with 256 levels", "P5 2 2 255\nAB", 256, 2, 2, {65, 66, -1, -1}},
        {"short P2 raster", "P2 3 1 255\n7", 0, 1, 3, {7, -1, -1}},
        {"P2 raster ending in a bad sample", "P2 3 1 255\n7 x 9", 0, 1, 3, {7, -1, -1}},
        {"P2 samples beyond 32 bits saturate", "P2 3 1 255\n4294967297 -2147483649 -2147483648", 0, 1, 3,
         {2147483647, -2147483647 - 1, -2147483647 - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded r = load_bytes(c.bytes, c.greylevel);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.image.rows, c.rows);
        EXPECT_EQ(r.image.cols, c.cols);
        EXPECT_EQ(cells_of(r.image), c.cells);
        // A maximum other than 255, not used, is the one word on standard error.
        if (c.maximum == 255)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find("gives the maximum grey value " + std::to_string(c.maximum) + ", which is ignored"),
                      std::string::npos)
                << r.err;
    }
}

TEST(ReadPgm, RefusesUnreadableFiles) {
    const std::string unsupported = "The system only works for P5 and P2 type PGM file.\n";
    const std::string prefix = "The PGM file 'PATH' cannot be read: ";
    struct Case {
        std::string bytes;
        std::string err;  // PATH stands for the file's path
    };
    // A header number too large for 32 bits is refused, unlike a P2 sample, which saturates. A
    // comment is skipped before the width but not after it, where the # is taken as the height.
    // 70000 x 70000 is 4.9 billion samples, more than 32 bits can count and over the limit of
    // 2^28.
    const Case cases[] = {
        {"P6\n1 1\n255\n\x01", unsupported},
        {"p5\n1 1\n255\n\x01", unsupported},
        {"", unsupported},
        {"P5" + std::string(40, '5') + " 1 1 255\n\x01", unsupported},
        {"P5\n", prefix + "the header ends before the width.\n"},
        {"P5\n# only a comment", prefix + "the header ends before the width.\n"},
        {"P5 3", prefix + "the header ends before the height.\n"},
        {"P5 3 2", prefix + "the header ends before the maximum grey value.\n"},
        {"P5 0 2 255\n", prefix + "the width is not a positive decimal number.\n"},
        {"P5 -3 2 255\n", prefix + "the width is not a positive decimal number.\n"},
        {"P5 12abc 2 255\n", prefix + "the width is not a positive decimal number.\n"},
        {"P5 99999999999 2 255\n", prefix + "the width is not a positive decimal number.\n"},
        {"P5 3 0 255\n", prefix + "the height is not a positive decimal number.\n"},
        {"P5 3 # late comment\n2 255\n", prefix + "the height is not a positive decimal number.\n"},
        {"P5 3 2 x\n", prefix + "the maximum grey value is not a decimal number.\n"},
        {"P5 " + std::string(40, '1') + " 2 255\n", prefix + "a header word is longer than 31 characters.\n"},
        {"P5 70000 70000 255\n", prefix + "its 70000 x 70000 samples exceed the limit of 268435456.\n"},
    };
    TempDir dir;
    std::string path = dir.file("bad.pgm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        write_file(path, c.bytes);
        Image image = image_of(1, 1, {5});  // a previous image is released by the load
        testing::internal::CaptureStderr();
        int status = load_image(path.c_str(), image);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1);
        EXPECT_EQ(image.rows, 0);
        EXPECT_TRUE(image.data.empty());
        std::string expected = c.err;
        // The message for an unsupported type names no file, so there may be nothing to replace.
        if (size_t at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, path);
        EXPECT_EQ(err, expected);
    }
}

TEST(ReadPgm, MissingFileSetsSizesToZero) {
    // Both sizes start nonzero, so the zeros at the end must come from read_pgm.
    int32_t rows = 7;
    int32_t cols = 7;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_pgm("/nonexistent/x.pgm", rows, cols).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file '/nonexistent/x.pgm'\n");
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
}

TEST(ReadPgm, QuantisingRefusesGreyLevelsOutsideTheByteRange) {
    // 257 is the first count above the range; 256 itself loads in the well-formed cases.
    for (int32_t greylevel : {-8, 257, 300}) {
        SCOPED_TRACE(greylevel);
        Loaded r = load_bytes(p5_example, greylevel);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.image.rows, 0);
        EXPECT_NE(r.err.find("in.pgm' with " + std::to_string(greylevel) + " grey levels"), std::string::npos);
    }
}

TEST(WritePgm, WritesScaledClampedBytes) {
    TempDir dir;
    std::string path = dir.file("out.pgm");
    // At scale 32, 7 gives 224 (e0), 8 gives 256 and clamps to ff, and -1 clamps to 0. The last
    // cell times 32 is 2^32, which would wrap to 0 in 32 bits, so ff shows that the clamp sees the
    // full product.
    Image image = image_of(2, 3, {7, 8, -1, 0, 1, 1 << 27});
    ConsoleCapture console;
    write_image(image, 32, path.c_str());
    EXPECT_EQ(console.take(), "Writing '" + path + "' ..... " + " DONE.\n");
    EXPECT_EQ(read_file(path), std::string("P5\n3 2\n255\n") + std::string("\xe0\xff\x00\x00\x20\xff", 6));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left

    write_image(image_of(1, 2, {0, 1}), 1, path.c_str());  // a mask, replacing the file
    // The length 13 is 11 header bytes and 2 samples; it keeps the zero byte in the expected
    // string.
    EXPECT_EQ(read_file(path), std::string("P5\n2 1\n255\n\x00\x01", 13));
}

TEST(WritePgm, WrittenImageReadsBack) {
    TempDir dir;
    std::string path = dir.file("back.pgm");
    // Scale 32 undoes the division by 256 / 8 = 32, so each level from 0 to 7 survives the round
    // trip: 7 becomes 224 and then 7 again.
    Image image = image_of(2, 2, {0, 3, 6, 7});
    {
        ConsoleCapture console;
        write_image(image, 32, path.c_str());
    }
    Image back;
    ASSERT_EQ(load_image_quantised(path.c_str(), back, 8), 0);
    EXPECT_EQ(cells_of(back), cells_of(image));
}

TEST(WritePgm, MissingFolderPrintsOnlyTheFailure) {
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    write_image(image_of(1, 1, {1}), 32, "/nonexistent/dir/out.pgm");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed when writing file '/nonexistent/dir/out.pgm'.\n");
    // The progress line is printed only once the file could be opened, so here the console stays
    // empty.
    EXPECT_EQ(console.take(), "");
}

// A file size limit makes the write fail part way, as a full disk would.
TEST(WritePgm, FailedWriteLeavesNoPartialFile) {
    TempDir dir;
    std::string path = dir.file("out.pgm");
    write_file(path, "old");
    // One byte a cell makes 65536 bytes of raster, far beyond the 1000 byte limit set below.
    std::vector<int32_t> cells(64 * 1024, 1);
    Image image = image_of(256, 256, cells);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, because an unprivileged process cannot raise its hard limit
    // again.
    limited.rlim_cur = 1000;
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error that the code can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    write_image(image, 1, path.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // Limit and handler belong to the whole process, so both are put back before the checks and
    // later tests write anything.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(err, "Failed when writing file '" + path + "'.\n");
    EXPECT_EQ(console.take(), "Writing '" + path + "' .....  FAILED.\n");
    // The old content survives, so the new bytes must not go into the target before they are
    // complete.
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
