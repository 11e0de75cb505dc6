/*
 * Recognises a picture by its first bytes and turns a PNG or JPEG held in memory into one grey
 * byte per pixel. decode_photo clears the result and the reason, then hands over to decode_png or
 * decode_jpeg, which own the library state and the row buffers and call png_rows or jpeg_rows for
 * the decoding. Library errors jump back into those inner functions, which return false. The outer
 * function then adds the library's message, but only if no more specific reason was set, and
 * empties the pixel bytes.
 */
#include "app/command/photo_reader.h"

#include <csetjmp>
#include <cstring>

#ifdef DORVANE_HAVE_PNG
#include <png.h>
#endif
#ifdef DORVANE_HAVE_JPEG
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#endif

namespace {

// The length is passed because some signatures contain zero bytes, which strlen would stop at. The
// size test comes first, so a short head is a mismatch and is not read past its end: "WEBP" at
// offset 8 needs 12 bytes.
bool starts_with(const unsigned char* head, size_t size, const char* magic, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(head + at, magic, length) == 0;
}

// The weights add up to 1000, so a grey pixel keeps its value. Pure red at 8 bits gives (299 x 255
// + 500) / 1000 = 76; a 16-bit grey of 32768 gives (32768 x 255 + 32767) / 65535 = 128. The
// largest 16-bit sum, 65,535,500, fits in 32 bits.
unsigned char luma(uint32_t r, uint32_t g, uint32_t b, uint32_t depth_max) {
    const uint32_t y = (299 * r + 587 * g + 114 * b + 500) / 1000;
    if (depth_max == 255) return static_cast<unsigned char>(y);
    return static_cast<unsigned char>((uint64_t{y} * 255 + 32767) / 65535);
}

// True means refused, with the reason set. Both limits are inclusive: 8192 x 8192 is exactly 2^26
// pixels and passes, 32768 x 32768 fails on the total. The 64-bit product cannot wrap, and the
// side limit lets callers store the sizes as int32_t.
bool size_refused(uint32_t cols, uint32_t rows, std::string& reason) {
    if (cols >= 1 && rows >= 1 && cols <= largest_photo_side && rows <= largest_photo_side &&
        int64_t{cols} * rows <= largest_photo_pixels)
        return false;
    reason = "is a picture of " + std::to_string(cols) + " x " + std::to_string(rows) +
             " pixels; dorvane init reads pictures of at most " + std::to_string(largest_photo_side) +
             " pixels a side and " + std::to_string(largest_photo_pixels) + " pixels in all";
    return true;
}

#ifdef DORVANE_HAVE_PNG

// The read position and the last error text of one decode; at never exceeds size.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t at;
    char message[200];
};

void png_read_memory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding length to at, cannot overflow. png_error
    // does not return, so the copy runs only when the bytes are there.
    if (length > source->size - source->at) png_error(png, "the file ends inside the picture");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng requires that an error handler does not return; this one jumps to the setjmp in png_rows.
// It finds the source through the read pointer, so png_set_read_fn has to run before any call that
// can raise an error.
void png_keep_error(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message);
    png_longjmp(png, 1);
}

void png_no_warning(png_structp, png_const_charp) {}

// Lives in decode_png's frame, outside the reach of the longjmp, so its destructor runs on success
// and failure alike.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Between setjmp and its longjmp this frame creates no object with a
// destructor; the buffers it fills live in the caller's frame.
bool png_rows(PngReader& reader, PngSource& source, GreyPhoto& photo, std::vector<unsigned char>& raster,
              std::string& reason) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, png_read_memory);
    // Wide enough that size_refused, not libpng, names a picture too large.
    png_set_user_limits(png, 1000000, 1000000);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_read_info(png, info);
    const png_uint_32 cols = png_get_image_width(png, info);
    const png_uint_32 rows = png_get_image_height(png, info);
    if (size_refused(cols, rows, reason)) return false;
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Taken before the conversions below are requested, so these describe the file as stored. A
    // palette picture counts as colour, since its type carries the colour bit.
    photo.bit_depth = depth;
    photo.colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;
    photo.alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Spreads the values over the full range, so a 2-bit 1 becomes 85 and a maximum of 255 holds
    // for every picture that is not 16-bit.
    if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const int passes = png_set_interlace_handling(png);
    // Must follow the conversion requests and precede the queries below, which would otherwise
    // return the stored layout. A palette with transparency, for instance, comes out with four
    // channels.
    png_read_update_info(png, info);
    const size_t channels = png_get_channels(png, info);
    const size_t sample_bytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    const size_t row_bytes = png_get_rowbytes(png, info);
    // The pixel loop steps by channels x sample_bytes, so any other row length would make it read
    // wrong or foreign bytes.
    if (row_bytes != size_t{cols} * channels * sample_bytes) png_error(png, "unexpected row layout");
    // An interlaced picture's passes fill every row in turn: all of it is held.
    const size_t held_rows = passes > 1 ? rows : 1;
    raster.resize(held_rows * row_bytes);
    photo.rows = static_cast<int32_t>(rows);
    photo.cols = static_cast<int32_t>(cols);
    photo.bytes.resize(size_t{rows} * cols);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 i = 0; i < rows; ++i) {
            unsigned char* row = raster.data() + (passes > 1 ? i * row_bytes : 0);
            png_read_row(png, row, nullptr);
            // Earlier passes leave rows incomplete; only the last one, which is also the first
            // when not interlaced, converts them to grey.
            if (pass + 1 < passes) continue;
            unsigned char* out = photo.bytes.data() + size_t{i} * cols;
            for (png_uint_32 j = 0; j < cols; ++j) {
                const unsigned char* px = row + j * channels * sample_bytes;
                uint32_t s[3];
                const size_t colour_channels = photo.colour ? 3 : 1;
                // Steps over an alpha channel without reading it. 16-bit samples arrive with the
                // high byte first.
                for (size_t c = 0; c < colour_channels; ++c)
                    s[c] = sample_bytes == 2 ? uint32_t{px[2 * c]} * 256 + px[2 * c + 1] : px[c];
                const uint32_t maximum = sample_bytes == 2 ? 65535 : 255;
                if (!photo.colour) s[1] = s[2] = s[0];
                out[j] = luma(s[0], s[1], s[2], maximum);
            }
        }
    return true;
}

// Expects an empty reason, since a filled one is taken as the better explanation.
bool decode_png(const unsigned char* data, size_t size, GreyPhoto& photo, std::string& reason) {
    PngSource source{data, size, 0, {}};
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_keep_error, png_no_warning);
    if (reader.png) reader.info = png_create_info_struct(reader.png);
    if (!reader.png || !reader.info) {
        reason = "cannot be read: no memory for the PNG reader";
        return false;
    }
    std::vector<unsigned char> raster;
    if (png_rows(reader, source, photo, raster, reason)) return true;
    if (reason.empty()) reason = std::string("cannot be read as a PNG image: ") + source.message;
    photo.bytes.clear();
    return false;
}

#endif

#ifdef DORVANE_HAVE_JPEG

// The manager must stay the first member: the handlers receive a pointer to it and cast that to
// the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_keep_error(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    error->manager.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// A warning is a damaged file (data cut short, corrupt entropy data), which
// the decoder would fill with grey: kept, and the file refused after.
void jpeg_keep_warning(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    // Negative levels are warnings, others trace messages. Each warning is counted, but only the
    // first one's text is kept.
    if (level >= 0 || error->manager.num_warnings++ > 0) return;
    error->manager.format_message(info, error->message);
}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegError error{};
    ~JpegReader() { jpeg_destroy_decompress(&info); }
};

// As png_rows: no object with a destructor between setjmp and longjmp.
bool jpeg_rows(JpegReader& reader, const unsigned char* data, size_t size, GreyPhoto& photo,
               std::vector<unsigned char>& row, std::string& reason) {
    jpeg_decompress_struct& info = reader.info;
    if (setjmp(reader.error.jump)) return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        reason = "is a CMYK JPEG, which dorvane init does not read; convert it, e.g. with "
                 "`convert IN.jpg -colorspace sRGB OUT.png`";
        return false;
    }
    if (size_refused(info.image_width, info.image_height, reason)) return false;
    photo.colour = info.num_components > 1;
    // Set after jpeg_read_header, which fills in defaults, and before jpeg_start_decompress, which
    // fixes the output layout.
    info.out_color_space = photo.colour ? JCS_RGB : JCS_GRAYSCALE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const size_t channels = static_cast<size_t>(info.output_components);
    const size_t cols = info.output_width;
    photo.rows = static_cast<int32_t>(info.output_height);
    photo.cols = static_cast<int32_t>(cols);
    photo.bytes.resize(size_t{info.output_height} * cols);
    row.resize(cols * channels);
    while (info.output_scanline < info.output_height) {
        // Read before the call below, which advances output_scanline.
        const size_t i = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            reason = "cannot be read as a JPEG image: the file ends inside the picture";
            return false;
        }
        unsigned char* out = photo.bytes.data() + i * cols;
        for (size_t j = 0; j < cols; ++j) {
            const unsigned char* px = row.data() + j * channels;
            out[j] = channels == 3 ? luma(px[0], px[1], px[2], 255) : px[0];
        }
    }
    // Comes before the count is tested, because reading to the end of the file can still raise
    // warnings.
    jpeg_finish_decompress(&info);
    if (reader.error.manager.num_warnings == 0) return true;
    reason = std::string("is a damaged JPEG image: ") + reader.error.message;
    return false;
}

bool decode_jpeg(const unsigned char* data, size_t size, GreyPhoto& photo, std::string& reason) {
    JpegReader reader;
    reader.info.err = jpeg_std_error(&reader.error.manager);
    // Replaced after jpeg_std_error, which fills in every handler; its own error_exit would end
    // the process.
    reader.error.manager.error_exit = jpeg_keep_error;
    reader.error.manager.emit_message = jpeg_keep_warning;
    jpeg_create_decompress(&reader.info);
    std::vector<unsigned char> row;
    if (jpeg_rows(reader, data, size, photo, row, reason)) return true;
    if (reason.empty()) reason = std::string("cannot be read as a JPEG image: ") + reader.error.message;
    photo.bytes.clear();
    return false;
}

#endif

}  // namespace

PictureKind picture_kind(const unsigned char* head, size_t size) {
    if (starts_with(head, size, "P5", 2) || starts_with(head, size, "P2", 2)) return {PictureFormat::pgm, "PGM", ""};
    if (starts_with(head, size, "\x89PNG\r\n\x1a\n", 8)) return {PictureFormat::png, "PNG", ""};
    if (starts_with(head, size, "\xff\xd8\xff", 3)) return {PictureFormat::jpeg, "JPEG", ""};
    if (starts_with(head, size, "II*\0", 4) || starts_with(head, size, "MM\0*", 4))
        return {PictureFormat::other, "TIFF", "tif"};
    if (starts_with(head, size, "GIF8", 4)) return {PictureFormat::other, "GIF", "gif"};
    if (starts_with(head, size, "BM", 2)) return {PictureFormat::other, "BMP", "bmp"};
    if (starts_with(head, size, "RIFF", 4) && starts_with(head, size, "WEBP", 4, 8))
        return {PictureFormat::other, "WebP", "webp"};
    if (starts_with(head, size, "\0\0\0", 3) && starts_with(head, size, "ftyp", 4, 4))
        return {PictureFormat::other, "HEIF", "heic"};
    // strchr also finds the terminating zero of "1346", hence the separate test for a zero byte.
    if (size >= 2 && head[0] == 'P' && std::strchr("1346", head[1]) && head[1] != '\0')
        return {PictureFormat::other, "PNM", head[1] == '6' || head[1] == '3' ? "ppm" : "pbm"};
    return {};
}

// The cases depend on the same macros as the branches of decode_photo, so the two must change
// together. PGM gives false, as it is not decoded here.
bool photo_format_built(PictureFormat format) {
    switch (format) {
#ifdef DORVANE_HAVE_PNG
    case PictureFormat::png: return true;
#endif
#ifdef DORVANE_HAVE_JPEG
    case PictureFormat::jpeg: return true;
#endif
    default: return false;
    }
}

bool decode_photo(const unsigned char* data, size_t size, PictureFormat format, GreyPhoto& photo, std::string& reason) {
    photo = GreyPhoto{};
    reason.clear();
    (void)data;
    (void)size;
#ifdef DORVANE_HAVE_PNG
    if (format == PictureFormat::png) return decode_png(data, size, photo, reason);
#endif
#ifdef DORVANE_HAVE_JPEG
    if (format == PictureFormat::jpeg) return decode_jpeg(data, size, photo, reason);
#endif
    // Reached for PGM, for unsupported formats, and for PNG or JPEG when their library is not
    // built in.
    reason = "is not a format this build of dorvane init reads";
    return false;
}
