// Photos for dorvane init: the grey rule on every kind of sample, the
// refusals of hostile files, and the result's PNG read back by libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/command/init_parameter_file.h"
#include "app/command/init_texture.h"
#include "app/command/photo_reader.h"
#include "image/png_file.h"
#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string photo(const char* name) { return source_path(std::string("tests/command/photos/") + name); }

// Takes the same two steps for each file: the kind is found from the leading bytes and not from
// the name, and the decoder gets that format. The string owns the bytes and must live through both
// calls, as they receive bare pointers into it. On failure the reason says why.
bool decode_file(const std::string& path, GreyPhoto& grey, std::string& reason) {
    const std::string bytes = read_file(path);
    const PictureKind kind = picture_kind(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return decode_photo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kind.format, grey, reason);
}

void skip_unless_built() {
    if (!photo_format_built(PictureFormat::png) || !photo_format_built(PictureFormat::jpeg))
        GTEST_SKIP() << "built without libpng or libjpeg";
}

}  // namespace

TEST(PhotoReader, EverySampleKindBecomesTheDocumentedGreyByte) {
    skip_unless_built();
    // Each picture is a single row, so cols is also the number of bytes expected in grey.
    struct Case {
        const char* file;
        int32_t cols;
        std::vector<unsigned char> grey;
    };
    // By the first formula a full red gives 76, a full green 150 and a full blue 29. At 16 bits,
    // 128 gives 65407 div 65535 = 0 and 129 gives 65662 div 65535 = 1, so 129 is the first value
    // that is not black. The four values of a 2-bit grey are spread evenly in steps of 85.
    const Case cases[] = {
        // (299 R + 587 G + 114 B + 500) div 1000
        {"rgb8.png", 2, {124, 76}},
        // luma at 16 bits, then (v x 255 + 32767) div 65535; alpha ignored
        {"rgba16.png", 2, {255, 129}},
        {"grey16.png", 3, {0, 1, 255}},
        {"grey2.png", 4, {0, 85, 170, 255}},
        // palette entries' colours, transparency ignored
        {"palette.png", 2, {150, 29}},
    };
    for (const Case& c : cases) {
        GreyPhoto grey;
        std::string reason;
        ASSERT_TRUE(decode_file(photo(c.file), grey, reason)) << c.file << ": " << reason;
        EXPECT_EQ(grey.rows, 1) << c.file;
        EXPECT_EQ(grey.cols, c.cols) << c.file;
        EXPECT_EQ(grey.bytes, c.grey) << c.file;
    }
}

TEST(PhotoReader, InterlacedAndJpegPicturesDecode) {
    skip_unless_built();
    GreyPhoto interlaced;
    GreyPhoto plain;
    std::string reason;
    ASSERT_TRUE(decode_file(photo("interlaced.png"), interlaced, reason)) << reason;
    ASSERT_TRUE(decode_file(photo("plain.png"), plain, reason)) << reason;
    EXPECT_EQ(interlaced.rows, 16);
    // The two files hold the same picture, so the interlaced one must come out in normal row
    // order, byte for byte. A decoder that kept the passes as they arrive would fail here.
    EXPECT_EQ(interlaced.bytes, plain.bytes);

    // A flat colour survives the DCT to within a level or two of its luma.
    for (const auto& [file, rows, cols, luma] :
         {std::tuple{"colour.jpg", 16, 16, 124}, std::tuple{"grey.jpg", 8, 16, 94}}) {
        GreyPhoto jpeg;
        ASSERT_TRUE(decode_file(photo(file), jpeg, reason)) << file << ": " << reason;
        EXPECT_EQ(jpeg.rows, rows);
        EXPECT_EQ(jpeg.cols, cols);
        for (unsigned char v : jpeg.bytes) EXPECT_NEAR(v, luma, 2) << file;
    }
}

// Goes through read_init_texture, the entry that picks the format and words the refusal, so the
// texts are those a user sees. Wrong pixel counts, broken PNG and JPEG data, colour models and
// formats that are not read each have their own wording; for the TIFF it includes a command with
// the full paths to convert it.
TEST(PhotoReader, HostileAndForeignFilesAreRefusedWithTheirReason) {
    skip_unless_built();
    const std::pair<const char*, const char*> cases[] = {
        {"huge.png", "100000 x 100000 pixels"},
        {"cut.png", "cannot be read as a PNG image"},
        {"badcrc.png", "cannot be read as a PNG image"},
        {"cut.jpg", "cannot be read as a JPEG image"},
        {"cut_scan.jpg", "is a damaged JPEG image"},
        {"cmyk.jpg", "CMYK"},
        {"picture.tif", "convert " DORVANE_SOURCE_DIR "/tests/command/photos/picture.tif " DORVANE_SOURCE_DIR
                        "/tests/command/photos/picture.png"},
        {"unknown.dat", "reads PGM, PNG and JPEG files"},
    };
    for (const auto& [file, expected] : cases) {
        InitTexture texture;
        std::string reason;
        EXPECT_FALSE(read_init_texture(photo(file), texture, reason)) << file;
        EXPECT_NE(reason.find(expected), std::string::npos) << file << ": " << reason;
        // A refusal must not hand over the part decoded before the error, as cut files may yield
        // some rows first.
        EXPECT_TRUE(texture.bytes.empty()) << file;
    }
}

TEST(PngFile, TheResultPictureReadsBackThroughLibpng) {
    skip_unless_built();
    // Past one stored block of 65535 bytes, with cells the scale clamps.
    IntGrid grid = alloc_grid<int32_t>(300, 257);
    // The cells run from -4 to 35. At the scale of 8 that is -32 to 280, so both ends of the byte
    // range are exceeded.
    for (int32_t i = 0; i < 300; ++i)
        for (int32_t j = 0; j < 257; ++j) grid[i][j] = (i * 7 + j) % 40 - 4;
    const std::string bytes = png_bytes(8, 300, 257, grid);
    GreyPhoto back;
    std::string reason;
    ASSERT_TRUE(decode_photo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), PictureFormat::png,
                             back, reason))
        << reason;
    ASSERT_EQ(back.rows, 300);
    ASSERT_EQ(back.cols, 257);
    for (int32_t i = 0; i < 300; ++i)
        for (int32_t j = 0; j < 257; ++j) {
            // The expected grey is computed apart from the writer: a cell of 10 gives 80, -4 gives
            // 0, and from 32 up, where 8 x 32 = 256, the result stays at 255.
            const int32_t v = std::clamp(grid[i][j] * 8, 0, 255);
            // Samples lie row after row, 257 to a row. An assertion stops at the first difference
            // instead of reporting up to 77100 of them.
            ASSERT_EQ(back.bytes[static_cast<size_t>(i) * 257 + j], v) << i << " " << j;
        }
}

TEST(InitPhoto, APhotoIsCopiedAsGreyAndTheRunWritesItsPicture) {
    skip_unless_built();
    TempDir dir;
    fs::copy_file(photo("plain.png"), dir.file("brick.png"));
    // The run for brick.txt would write its picture to brick.png, which is the photo itself, so
    // init refuses the name before writing anything. With run.txt below, the picture is run.png
    // and the photo is kept.
    CommandResult same = run_command(dir.path(), {"init", "brick.png", "brick.txt"});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("would replace the texture"), std::string::npos) << same.err;
    EXPECT_FALSE(fs::exists(dir.file("brick.txt")));

    CommandResult init = run_command(dir.path(), {"init", "brick.png", "run.txt", "--size", "16", "--quick"});
    ASSERT_EQ(init.status, 0) << init.err;
    const std::string copy = read_file(dir.file("run_texture.pgm"));
    GreyPhoto grey;
    std::string reason;
    ASSERT_TRUE(decode_file(photo("plain.png"), grey, reason)) << reason;
    // The copy must hold exactly the grey bytes the decoder gives, behind a PGM header for 16 x
    // 16.
    EXPECT_EQ(copy, "P5\n16 16\n255\n" + std::string(grey.bytes.begin(), grey.bytes.end()));

    CommandResult run = run_command(dir.path(), {"--quiet", "run.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    GreyPhoto result;
    ASSERT_TRUE(decode_file(dir.file("run.png"), result, reason)) << reason;
    // The run writes its result twice, as PNG and as PGM view, and both must hold the same
    // samples.
    EXPECT_EQ(read_file(dir.file("run_quelmar_syn_seq_0_view.pgm")),
              "P5\n16 16\n255\n" + std::string(result.bytes.begin(), result.bytes.end()));
    // The result's own files contain "_quelmar_syn_seq_0", which this pattern does not match, so
    // just a numbered snapshot would fail: by default init's file asks for none.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("_quelmar_syn_0"), std::string::npos)
            << "a snapshot: " << entry.path();
}
