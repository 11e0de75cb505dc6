// Fuzz target: the PGM reader (P5 and P2), with the writer and the
// quantising load checked against what was read.
//
// Any header the reader accepts must give a grid of exactly rows x cols
// cells within max_grid_cells; a P5 raster holds bytes (or -1 past the end of
// the file). Small images are written back with scale 1 and read again: the
// copy must hold every cell clamped to [0, 255].
//
// Headers that ask for more than fuzz_max_cells cells are passed over before
// the reader sees them: such images are legal (up to max_grid_cells) but
// would spend the run filling rasters. The robustness tests cover the bound.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/fatal.h"
#include "image/pgm.h"

namespace {

constexpr int64_t fuzz_max_cells = int64_t{1} << 16;
constexpr int64_t round_trip_cells = 4096;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The header's words as the reader takes them: magic word, comment lines,
// then width, height and maximum. Returns false when the header is too short.
struct LooseHeader {
    std::string magic;
    int64_t width = 0;
    int64_t height = 0;
};

bool next_word(std::string_view text, size_t& at, std::string& word) {
    while (at < text.size() && is_space(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && !is_space(text[at])) ++at;
    word.assign(text.substr(start, at - start));
    return !word.empty();
}

bool loose_header(std::string_view text, LooseHeader& header) {
    size_t at = 0;
    std::string word;
    if (!next_word(text, at, header.magic)) return false;
    for (;;) {
        if (!next_word(text, at, word)) return false;
        if (word[0] != '#') break;
        while (at < text.size() && text[at] != '\n') ++at;
    }
    header.width = std::strtoll(word.c_str(), nullptr, 10);
    if (!next_word(text, at, word)) return false;
    header.height = std::strtoll(word.c_str(), nullptr, 10);
    return true;
}

int greylevel_from(const uint8_t* data, size_t size) {
    static const int levels[] = {1, 2, 4, 6, 8, 16, 256};
    return size == 0 ? 8 : levels[data[size - 1] % (sizeof levels / sizeof levels[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    LooseHeader header;
    if (loose_header(text, header) && header.width > 0 && header.height > 0 &&
        (header.width > fuzz_max_cells || header.height > fuzz_max_cells ||
         header.width * header.height > fuzz_max_cells))
        return -1;

    static const std::string path = fuzz::scratch_file("in.pgm");
    static const std::string copy = fuzz::scratch_file("copy.pgm");
    fuzz::write_bytes(path, data, size);
    fuzz::QuietConsole quiet;
    try {
        int32_t rows = -7;
        int32_t cols = -7;
        std::optional<IntGrid> grid = read_pgm(path.c_str(), rows, cols);
        if (!grid) {
            FUZZ_REQUIRE(rows == 0 && cols == 0);
            return 0;
        }
        FUZZ_REQUIRE(rows >= 0 && cols >= 0);
        int64_t cells = int64_t{rows} * cols;
        FUZZ_REQUIRE(cells <= max_grid_cells);
        FUZZ_REQUIRE(grid->cells.size() == static_cast<size_t>(cells));
        if (header.magic == "P5")
            for (int32_t v : grid->cells) FUZZ_REQUIRE(v >= -1 && v <= 255);
        if (rows == 0 || cols == 0 || cells > round_trip_cells) return 0;

        write_pgm(copy.c_str(), 1, rows, cols, *grid);
        int32_t copy_rows = 0;
        int32_t copy_cols = 0;
        std::optional<IntGrid> again = read_pgm(copy.c_str(), copy_rows, copy_cols);
        FUZZ_REQUIRE(again && copy_rows == rows && copy_cols == cols);
        for (size_t k = 0; k < grid->cells.size(); ++k)
            FUZZ_REQUIRE(again->cells[k] == std::clamp(grid->cells[k], 0, 255));

        const int32_t greylevel = greylevel_from(data, size);
        Image image;
        FUZZ_REQUIRE(load_image_quantised(path.c_str(), image, greylevel) == 0);
        FUZZ_REQUIRE(image.rows == rows && image.cols == cols);
        int32_t divisor = 256 / greylevel;
        for (size_t k = 0; k < grid->cells.size(); ++k) FUZZ_REQUIRE(image.data.cells[k] == grid->cells[k] / divisor);
    } catch (const FatalError&) {
        // A refusal with its message is an answer, not a crash.
    }
    return 0;
}
