/*
 * Turns a grid of integers into a complete PNG in memory, then writes it in one call through
 * write_announced_file. png_bytes lays out the header fields and the scaled rows, stored_zlib
 * frames the rows as uncompressed deflate, and put_chunk wraps each part with its length and CRC.
 * The only shared state is the CRC table, built once on first use.
 */
#include "image/png_file.h"

#include <array>
#include <algorithm>
#include <cstdio>

#include "image/pgm.h"

namespace {

// A stored deflate block gives its length in 16 bits, so longer data must be split.
constexpr size_t largest_stored_block = 65535;

// Entry n is byte n after eight steps of the bit-reversed CRC-32 polynomial, which lets crc32 take
// a whole byte per lookup.
const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

uint32_t crc32(const std::string& bytes, size_t from) {
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = crc_table()[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// `start` is taken after the length is appended because a PNG chunk's CRC covers the type and the
// data, not the length.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

// A zlib stream of stored blocks: no compression to choose or to differ.
std::string stored_zlib(const std::string& raw) {
    std::string z = "\x78\x01";
    size_t at = 0;
    // The body runs at least once, so even empty input gets the final block a deflate stream
    // needs. 100000 bytes give blocks of 65535 and 34465, the second marked last.
    do {
        const size_t length = std::min(largest_stored_block, raw.size() - at);
        const bool last = at + length == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(length & 0xff);
        z += static_cast<char>(length >> 8);
        // Deflate repeats the length as its ones' complement, low byte first like the length
        // itself.
        z += static_cast<char>(~length & 0xff);
        z += static_cast<char>((~length >> 8) & 0xff);
        z.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes; reducing at every step keeps both sums below 65521, so b
    // fits the upper 16 bits.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string png_bytes(int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid) {
    std::string header;
    put32(header, static_cast<uint32_t>(cols));
    put32(header, static_cast<uint32_t>(rows));
    // The explicit count of 5 keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, adaptive filters, no interlace
    std::string raw;
    raw.reserve(static_cast<size_t>(rows) * (static_cast<size_t>(cols) + 1));
    for (int32_t i = 0; i < rows; ++i) {
        raw += '\0';  // filter type None
        const int32_t* row = grid[i];
        for (int32_t j = 0; j < cols; ++j) {
            // Multiplied in 64 bits so a large product is clamped instead of overflowing.
            const int64_t v = static_cast<int64_t>(scale) * row[j];
            raw += static_cast<char>(v > 255 ? 255 : v < 0 ? 0 : v);
        }
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", stored_zlib(raw));
    put_chunk(out, "IEND", "");
    return out;
}

int write_png(const char* path, int32_t scale, int32_t rows, int32_t cols, const IntGrid& grid) {
    // Checked before png_bytes runs, since that function indexes the grid without checks of its
    // own.
    const bool grid_fits = rows >= 1 && cols >= 1 &&
                           grid.cells.size() >= static_cast<size_t>(rows) * static_cast<size_t>(cols);
    return write_announced_file(path, grid_fits, [&](std::FILE* file) {
        const std::string bytes = png_bytes(scale, rows, cols, grid);
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
}
