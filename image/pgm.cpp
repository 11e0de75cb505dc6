// PGM image files: P5 (one byte per sample) and P2 (decimal samples) in,
// P5 with maximum 255 out.
//
// Header: magic word, '#' comment lines (only before the width), width,
// height, maximum (read, not used), then exactly one character skipped.
// Header words hold at most 31 characters; a width or height that is not a
// positive decimal number, or a size above max_grid_cells, makes the file
// unreadable. Raster cells the file does not hold are -1.
//
// Written bytes: min(255, max(0, scale x cell)).
// Quantised load: cell := cell / (256 / greylevel), truncating, for a
// greylevel in 1 ... 256.
//
// An image is written to a temporary file of an unpredictable name in the
// same folder and renamed into place once it is complete, so no half-written
// file ever carries the output name and a link planted there is replaced,
// never followed. Only a regular file is read.
#include "image/pgm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/console_text.h"
#include "host/files.h"
#include "host/host.h"

namespace {

constexpr int header_word_length = 31;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class WordResult { ok, end_of_file, too_long };

WordResult read_word(std::FILE* file, char (&word)[header_word_length + 1]) {
    static_assert(header_word_length == 31, "the conversion below is written for 31 characters");
    if (std::fscanf(file, "%31s", word) != 1) return WordResult::end_of_file;
    int c = std::getc(file);
    bool too_long = false;
    while (c != EOF && !std::isspace(c)) {
        too_long = true;
        c = std::getc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    return too_long ? WordResult::too_long : WordResult::ok;
}

void skip_line(std::FILE* file) {
    int c = std::getc(file);
    while (c != EOF && c != '\n') c = std::getc(file);
}

// A decimal integer with an optional sign and nothing else, within 32 bits.
bool parse_decimal(const char* word, int32_t& value) {
    const char* p = word;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') return false;
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// A null path reads the header quietly (read_pgm_size).
bool refuse(const char* path, const std::string& reason) {
    if (path) std::fprintf(stderr, "The PGM file '%s' cannot be read: %s.\n", shown(path).c_str(), reason.c_str());
    return false;
}

// Reads one header number word; false (after its message) when the header
// is cut short or the word is unusable.
bool read_header_number(std::FILE* file, const char* path, const char* what, bool positive, int32_t& value) {
    char word[header_word_length + 1];
    WordResult got = read_word(file, word);
    if (got == WordResult::end_of_file) return refuse(path, std::string("the header ends before the ") + what);
    if (got == WordResult::too_long) return refuse(path, "a header word is longer than 31 characters");
    if (!parse_decimal(word, value) || (positive && value <= 0))
        return refuse(path, std::string("the ") + what + " is not a " + (positive ? "positive " : "") +
                                "decimal number");
    return true;
}

// Comment lines, then width, height and maximum. Leaves the stream at the
// character to be skipped.
bool read_header(std::FILE* file, const char* path, int32_t& rows, int32_t& cols, int32_t& maximum) {
    char word[header_word_length + 1];
    for (;;) {
        WordResult got = read_word(file, word);
        if (got == WordResult::end_of_file) return refuse(path, "the header ends before the width");
        if (word[0] == '#') {
            skip_line(file);
            continue;
        }
        if (got == WordResult::too_long) return refuse(path, "a header word is longer than 31 characters");
        if (!parse_decimal(word, cols) || cols <= 0) return refuse(path, "the width is not a positive decimal number");
        break;
    }
    if (!read_header_number(file, path, "height", true, rows)) return false;
    if (!read_header_number(file, path, "maximum grey value", false, maximum)) return false;
    if (static_cast<int64_t>(rows) * cols > max_grid_cells)
        return refuse(path, "its " + std::to_string(cols) + " x " + std::to_string(rows) + " samples exceed the limit of " +
                                std::to_string(max_grid_cells));
    return true;
}

// The cells past the end of the file are -1.
void read_binary_raster(std::FILE* file, int32_t rows, int32_t cols, IntGrid& grid) {
    std::vector<unsigned char> bytes(static_cast<size_t>(cols));
    for (int32_t i = 0; i < rows; ++i) {
        size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        int32_t* row = grid[i];
        for (int32_t j = 0; j < cols; ++j) row[j] = static_cast<size_t>(j) < got ? bytes[j] : -1;
    }
}

// The top-left rows x cols of a larger binary raster, row by row from the
// file's positions, so that what lies beyond is never read.
void read_binary_cut(std::FILE* file, int32_t file_cols, int32_t rows, int32_t cols, IntGrid& grid) {
    const long start = std::ftell(file);
    std::vector<unsigned char> bytes(static_cast<size_t>(cols));
    for (int32_t i = 0; i < rows; ++i) {
        size_t got = 0;
        if (start >= 0 && std::fseek(file, start + static_cast<long>(i) * file_cols, SEEK_SET) == 0)
            got = std::fread(bytes.data(), 1, bytes.size(), file);
        int32_t* row = grid[i];
        for (int32_t j = 0; j < cols; ++j) row[j] = static_cast<size_t>(j) < got ? bytes[j] : -1;
    }
}

// A sample that cannot be read ends the raster: it and every later cell are
// -1. The cells kept are the top-left rows x cols of a raster file_cols
// wide; the rest of their rows is read and dropped, the rows after them not
// read. Returns the number of samples read, and whether the file ended
// before the kept cells did.
size_t read_text_raster(std::FILE* file, int32_t file_cols, int32_t rows, int32_t cols, IntGrid& grid, bool& ended) {
    const int64_t samples_wanted = int64_t{rows} * file_cols;
    int64_t read = 0;
    ended = false;
    for (; read < samples_wanted; ++read) {
        // "%ld", clamped: a sample beyond 32 bits saturates instead of wrapping.
        long value = 0;
        if (std::fscanf(file, "%ld", &value) != 1) {
            ended = true;
            break;
        }
        const int64_t col = read % file_cols;
        if (col < cols) grid[static_cast<int32_t>(read / file_cols)][col] = static_cast<int32_t>(
                            std::clamp<long>(value, INT32_MIN, INT32_MAX));
    }
    for (int64_t k = read; k < samples_wanted; ++k)
        if (k % file_cols < cols) grid[static_cast<int32_t>(k / file_cols)][k % file_cols] = -1;
    return static_cast<size_t>(read);
}

thread_local PgmReadCut* active_cut = nullptr;

// The reader keeps its rule for a short raster and a maximum other than 255;
// the user hears of both, since either leaves an image that is not the file's.
void report_short_raster(const char* path, bool binary, int32_t rows, int32_t cols, size_t samples) {
    const long long expected = static_cast<long long>(rows) * cols;
    const long long missing = expected - static_cast<long long>(samples);
    if (missing <= 0) return;
    if (binary)
        mexPrintf("The image '%s' is cut short: its header gives %d x %d samples, and %lld of their bytes are "
                  "missing from the file; the missing samples are read as -1.\n",
                  shown(path).c_str(), cols, rows, missing);
    else
        mexPrintf("The image '%s' is cut short: its header gives %d x %d samples, and %lld of them are missing or "
                  "not numbers; the missing samples are read as -1.\n",
                  shown(path).c_str(), cols, rows, missing);
}

void warn_ignored_maximum(const char* path, bool binary, int32_t maximum, bool values) {
    if (!pgm_maximum_misread(binary, maximum, values)) return;
    std::fprintf(stderr,
                 "warning: the PGM file '%s' gives the maximum grey value %d, which is ignored: its samples are "
                 "taken as they are%s, as if the maximum were 255 (dorvane init makes a scaled copy).\n",
                 shown(path).c_str(), maximum, binary ? ", one byte each" : "");
}

bool write_contents(std::FILE* file, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid) {
    if (std::fprintf(file, "P5\n") < 0) return false;
    if (std::fprintf(file, "%d %d\n%d\n", cols, rows, 255) < 0) return false;
    if (rows <= 0 || cols <= 0) return true;
    std::vector<unsigned char> bytes(static_cast<size_t>(cols));
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t* row = grid[i];
        for (int32_t j = 0; j < cols; ++j) {
            // In 64 bits so that a large cell clamps instead of overflowing.
            int64_t v = static_cast<int64_t>(scale) * row[j];
            bytes[j] = static_cast<unsigned char>(v > 255 ? 255 : v < 0 ? 0 : v);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    }
    return true;
}

}  // namespace

namespace {

std::optional<IntGrid> read_pgm_file(const char* path, int32_t& rows, int32_t& cols, bool values) {
    rows = 0;
    cols = 0;
    File file(open_input_file(path, "rb"));
    if (!file) {
        if (errno == EISDIR || errno == ENODEV) {
            refuse(path, "it is " + std::string(errno == EISDIR ? "a folder" : "not a regular file") +
                             "; give the path of a PGM file");
            return std::nullopt;
        }
        std::fprintf(stderr, "Cannot open file '%s'\n", shown(path).c_str());
        return std::nullopt;
    }
    char magic[header_word_length + 1];
    WordResult got = read_word(file.get(), magic);
    bool binary = got == WordResult::ok && std::strcmp(magic, "P5") == 0;
    bool text = got == WordResult::ok && std::strcmp(magic, "P2") == 0;
    if (!binary && !text) {
        std::fprintf(stderr, "The system only works for P5 and P2 type PGM file.\n");
        return std::nullopt;
    }
    int32_t header_rows = 0;
    int32_t header_cols = 0;
    int32_t maximum = 0;
    if (!read_header(file.get(), path, header_rows, header_cols, maximum)) return std::nullopt;
    std::getc(file.get());  // the one character after the maximum, whatever it is
    warn_ignored_maximum(path, binary, maximum, values);

    int32_t kept_rows = header_rows;
    int32_t kept_cols = header_cols;
    if (active_cut) active_cut->keep(header_rows, header_cols, kept_rows, kept_cols);
    const bool whole = kept_rows == header_rows && kept_cols == header_cols;

    IntGrid grid = alloc_grid<int32_t>(kept_rows, kept_cols);
    if (binary) {
        // What the file misses follows from its size, cut or not.
        const int64_t raster_start = std::ftell(file.get());
        struct stat status {};
        const int64_t held = raster_start >= 0 && fstat(fileno(file.get()), &status) == 0
                                 ? std::max<int64_t>(int64_t{status.st_size} - raster_start, 0)
                                 : 0;
        if (whole)
            read_binary_raster(file.get(), header_rows, header_cols, grid);
        else
            read_binary_cut(file.get(), header_cols, kept_rows, kept_cols, grid);
        const int64_t cells = int64_t{header_rows} * header_cols;
        report_short_raster(path, true, header_rows, header_cols, static_cast<size_t>(std::min(held, cells)));
    } else {
        bool ended = false;
        const size_t samples = read_text_raster(file.get(), header_cols, kept_rows, kept_cols, grid, ended);
        // Past a cut, whether the file holds the rest is not known.
        if (whole || ended) report_short_raster(path, false, header_rows, header_cols, samples);
    }
    rows = kept_rows;
    cols = kept_cols;
    return grid;
}

}  // namespace

std::optional<IntGrid> read_pgm(const char* path, int32_t& rows, int32_t& cols) {
    return read_pgm_file(path, rows, cols, false);
}

// Samples that are values, not grey levels (masks), need no maximum, unless
// a binary file's two-byte samples are read as one byte each.
bool pgm_maximum_misread(bool binary, int32_t maximum, bool values) {
    if (maximum == standard_pgm_maximum) return false;
    return !values || (binary && maximum > standard_pgm_maximum);
}

PgmReadCut::PgmReadCut(int32_t side) : side_(side), previous_(active_cut) { active_cut = this; }

PgmReadCut::~PgmReadCut() { active_cut = previous_; }

void PgmReadCut::keep(int32_t rows, int32_t cols, int32_t& kept_rows, int32_t& kept_cols) {
    kept_rows = std::min(rows, side_);
    kept_cols = std::min(cols, side_);
    tally_.file_cells += int64_t{rows} * cols;
    tally_.read_cells += int64_t{kept_rows} * kept_cols;
}

bool read_pgm_size(const char* path, int32_t& rows, int32_t& cols) {
    rows = 0;
    cols = 0;
    File file(open_input_file(path, "rb"));
    if (!file) return false;
    char magic[header_word_length + 1];
    if (read_word(file.get(), magic) != WordResult::ok) return false;
    if (std::strcmp(magic, "P5") != 0 && std::strcmp(magic, "P2") != 0) return false;
    int32_t header_rows = 0;
    int32_t header_cols = 0;
    int32_t maximum = 0;
    if (!read_header(file.get(), nullptr, header_rows, header_cols, maximum)) return false;
    rows = header_rows;
    cols = header_cols;
    return true;
}

std::optional<PgmHeader> read_pgm_header(const char* path, std::string& reason) {
    File file(open_input_file(path, "rb"));
    if (!file) {
        reason = file_reason(errno);
        return std::nullopt;
    }
    char magic[header_word_length + 1];
    PgmHeader header;
    const bool magic_read = read_word(file.get(), magic) == WordResult::ok;
    header.binary = magic_read && std::strcmp(magic, "P5") == 0;
    if (!header.binary && !(magic_read && std::strcmp(magic, "P2") == 0)) {
        reason = "it is not a P5 or P2 PGM file";
        return std::nullopt;
    }
    if (!read_header(file.get(), nullptr, header.rows, header.cols, header.maximum)) {
        reason = "its header is damaged or gives more than " + std::to_string(max_grid_cells) + " samples";
        return std::nullopt;
    }
    std::getc(file.get());
    const long raster_start = std::ftell(file.get());
    struct stat status {};
    if (raster_start < 0 || fstat(fileno(file.get()), &status) != 0) {
        reason = file_reason(errno);
        return std::nullopt;
    }
    header.raster_offset = raster_start;
    header.raster_bytes = std::max<int64_t>(int64_t{status.st_size} - raster_start, 0);
    return header;
}

int write_announced_file(const char* path, bool contents_fit, const std::function<bool(std::FILE*)>& contents) {
    OutputFile output;
    if (!contents_fit) errno = EINVAL;
    if (!contents_fit || !open_output_file(path, true, output)) {
        const int error = errno;
        std::fprintf(stderr, "Failed when writing file '%s'.\n", shown(path).c_str());
        errno = error;
        return -1;
    }
    mexPrintf("Writing '%s' ..... ", shown(path).c_str());
    try {
        console_flush();
    } catch (...) {
        // A host may raise its interrupt from the flush: no temporary file
        // may outlive the run.
        std::fclose(output.file);
        std::remove(output.temporary.c_str());
        throw;
    }
    bool written = contents(output.file);
    int error = errno;
    if (!finish_output_file(output) || !written) {
        if (!written) errno = error;
        error = errno;
        mexPrintf(" FAILED.\n");
        std::fprintf(stderr, "Failed when writing file '%s'.\n", shown(path).c_str());
        errno = error;
        return -1;
    }
    mexPrintf(" DONE.\n");
    return 0;
}

int write_pgm(const char* path, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid) {
    const bool grid_fits = rows <= 0 || cols <= 0 ||
                           grid.cells.size() >= static_cast<size_t>(rows) * static_cast<size_t>(cols);
    return write_announced_file(path, grid_fits,
                                [&](std::FILE* file) { return write_contents(file, scale, rows, cols, grid); });
}

int write_image(const Image& image, int32_t scale, const char* path) {
    return write_pgm(path, scale, image.rows, image.cols, image.data);
}

namespace {

int load_into(const char* path, Image& image, bool values) {
    release_image(image);
    int32_t rows = 0;
    int32_t cols = 0;
    std::optional<IntGrid> grid = read_pgm_file(path, rows, cols, values);
    image.rows = rows;
    image.cols = cols;
    if (!grid) return -1;
    image.data = std::move(*grid);
    return 0;
}

}  // namespace

int load_image(const char* path, Image& image) { return load_into(path, image, false); }

int load_value_image(const char* path, Image& image) { return load_into(path, image, true); }

bool quantisable_grey_levels(const char* path, int32_t greylevel) {
    if (greylevel >= 1 && greylevel <= 256) return true;
    std::fprintf(stderr, "Cannot load '%s' with %d grey levels: the number of grey levels must be 1 to 256.\n", path,
                 greylevel);
    return false;
}

void quantise_grey_levels(Image& image, int32_t greylevel) {
    const int32_t divisor = 256 / greylevel;
    for (int32_t& cell : image.data.cells) cell /= divisor;
}

int load_image_quantised(const char* path, Image& image, int32_t greylevel) {
    if (!quantisable_grey_levels(path, greylevel)) {
        release_image(image);
        return -1;
    }
    if (load_image(path, image) != 0) return -1;
    quantise_grey_levels(image, greylevel);
    return 0;
}
