/*
 * Reads the texture given to init and reports its size, its maximum grey value and, where needed,
 * its samples brought to 8 bits. read_init_texture looks at the first bytes to choose a path: PNG
 * and JPEG go to the photo decoder, other recognised formats are refused with a conversion
 * command, and the rest is read as PGM. The PGM path checks the samples against the header before
 * accepting the file. A PGM with maximum 255 is marked usable as it is and its bytes stay empty;
 * otherwise bytes holds samples that scaled_texture_file can write as a binary PGM.
 */
#include "app/command/init_texture.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "app/command/photo_reader.h"
#include "image/pgm.h"

namespace {

// The largest value two bytes hold. The check against it in read_init_texture is what lets the
// sample readers cast to uint16_t without loss.
constexpr int32_t largest_maximum = 65535;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Only a count of 1 stays singular: "1 byte", but "0 bytes" and "32 bytes".
std::string count_text(int64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// Returns false so that a reader can fill the reason and fail in one statement. held and needed
// must be in the same unit, bytes for a binary file and samples for a text file.
bool cut_short(const PgmHeader& header, int64_t held, int64_t needed, const char* unit, std::string& reason) {
    reason = "is cut short: its header gives " + std::to_string(header.cols) + " x " + std::to_string(header.rows) +
             " samples, " + count_text(needed, unit) + ", and the file holds " + std::to_string(held) +
             " of them; dorvane init uses no image with missing samples";
    return false;
}

// index counts from 0 and the message from 1, so the first sample is reported as number 1. Like
// cut_short, it returns false for the caller to pass on.
bool above_maximum(int64_t index, int64_t value, int32_t maximum, std::string& reason) {
    reason = "holds the sample " + std::to_string(value) + " (number " + std::to_string(index + 1) +
             ") outside 0 ... " + std::to_string(maximum) + ", its maximum grey value";
    return false;
}

bool read_binary_samples(std::FILE* file, const PgmHeader& header, std::vector<uint16_t>& samples,
                         std::string& reason) {
    // A maximum above 255 means two bytes a sample, so a 4 x 4 image with maximum 1000 needs 32
    // bytes. The product below is taken in 64 bits because rows times columns can exceed 32.
    const int64_t width = header.maximum > 255 ? 2 : 1;
    const int64_t needed = int64_t{header.rows} * header.cols * width;
    // Decided from the file's size, before anything as large as the header
    // promises is allocated.
    if (header.raster_bytes < needed) return cut_short(header, header.raster_bytes, needed, "byte", reason);
    // Every byte is a sample of 0 ... 255: nothing to look at, nothing to scale.
    if (header.maximum == standard_pgm_maximum) return true;
    std::vector<unsigned char> raster(static_cast<size_t>(needed));
    if (std::fread(raster.data(), 1, raster.size(), file) != raster.size())
        return cut_short(header, 0, needed, "byte", reason);
    samples.resize(raster.size() / static_cast<size_t>(width));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Two-byte samples have the high byte first, as PGM defines: the bytes 1 and 44 give 1 *
        // 256 + 44 = 300.
        const int32_t v = width == 1 ? raster[i] : raster[2 * i] * 256 + raster[2 * i + 1];
        if (v > header.maximum) return above_maximum(static_cast<int64_t>(i), v, header.maximum, reason);
        samples[i] = static_cast<uint16_t>(v);
    }
    return true;
}

bool read_text_samples(std::FILE* file, const PgmHeader& header, std::vector<uint16_t>& samples,
                       std::string& reason) {
    const int64_t cells = int64_t{header.rows} * header.cols;
    // Every sample takes a digit and all but the last a separator.
    if (header.raster_bytes < 2 * cells - 1) {
        // A 4 x 4 image has 16 samples and so needs at least 2 * 16 - 1 = 31 bytes of text.
        // Refusing here keeps a header with a huge size from causing a huge allocation below.
        reason = "is cut short: its header gives " + std::to_string(header.cols) + " x " +
                 std::to_string(header.rows) + " samples, more than its " + count_text(header.raster_bytes, "byte") +
                 " of text can hold; dorvane init uses no image with missing samples";
        return false;
    }
    // Samples of a maximum of 255 are only checked: the run reads the file itself.
    const bool keep = header.maximum != standard_pgm_maximum;
    if (keep) samples.resize(static_cast<size_t>(cells));
    for (int64_t i = 0; i < cells; ++i) {
        long long v = 0;
        // fscanf skips the white space before a number. It returns EOF when the text runs out,
        // with i samples read so far, and 0 when something other than a number comes next.
        const int got = std::fscanf(file, "%lld", &v);
        if (got == EOF) return cut_short(header, i, cells, "sample", reason);
        if (got != 1) {
            reason = "holds text that is not a number at sample " + std::to_string(i + 1);
            return false;
        }
        // Tested on the wide value, before the cast: 65536 cast to uint16_t would become 0 and
        // pass unnoticed.
        if (v < 0 || v > header.maximum) return above_maximum(i, v, header.maximum, reason);
        if (keep) samples[static_cast<size_t>(i)] = static_cast<uint16_t>(v);
    }
    return true;
}

// A photo file is read whole: at most this many bytes.
constexpr int64_t largest_photo_file = int64_t{1} << 30;

// A dot counts as the start of an extension only after the last slash: "pics/wood.tiff" becomes
// "pics/wood.png", while "a.b/wood" has no extension and becomes "a.b/wood.png".
std::string converted_name(const std::string& path, const char* extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + "." + extension;
}

// Covers two cases: a PNG or JPEG whose library is not built in, where PGM is suggested because it
// needs no library, and a format init never reads, where PNG is suggested. It returns false for
// the caller to pass on.
bool refuse_format(const std::string& path, const PictureKind& kind, std::string& reason) {
    const std::string to = converted_name(path, "png");
    if (kind.format == PictureFormat::png || kind.format == PictureFormat::jpeg) {
        reason = "is a " + kind.name + " image, but this dorvane was built without " +
                 (kind.format == PictureFormat::png ? "libpng (Debian's libpng-dev)"
                                                    : "libjpeg (Debian's libjpeg62-turbo-dev)") +
                 "; install it and build again, or convert the texture: convert " + path + " " +
                 converted_name(path, "pgm");
        return false;
    }
    reason = "is a " + kind.name + " image, which dorvane init does not read (it reads PGM, PNG and JPEG); convert it: convert " +
             path + " " + to;
    return false;
}

bool read_photo_texture(const std::string& path, const PictureKind& kind, InitTexture& texture, std::string& reason) {
    if (!photo_format_built(kind.format)) return refuse_format(path, kind, reason);
    // An empty data stands for every failure below: the file does not open or seek, the read falls
    // short, or the file has no bytes. One test after the block then covers them all.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    std::vector<unsigned char> data;
    if (file && std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        // A file of exactly 1 GiB is still accepted; the message shows the limit as 1024 MiB. A
        // size of -1 from ftell passes this test and is caught by the next one.
        if (size > largest_photo_file) {
            reason = "is larger than " + std::to_string(largest_photo_file >> 20) + " MiB; dorvane init reads no photo that large";
            return false;
        }
        if (size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0) {
            data.resize(static_cast<size_t>(size));
            if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) data.clear();
        }
    }
    if (data.empty()) {
        reason = "cannot be read";
        return false;
    }
    GreyPhoto photo;
    // The fields of texture are set only after the decoder succeeds, so a failed photo leaves it
    // as read_init_texture reset it.
    if (!decode_photo(data.data(), data.size(), kind.format, photo, reason)) return false;
    texture.format = kind.name;
    texture.photo_form = std::to_string(photo.bit_depth) + "-bit " + (photo.colour ? "colour" : "grey") +
                         (photo.alpha ? " with alpha" : "");
    texture.rows = photo.rows;
    texture.cols = photo.cols;
    texture.maximum = standard_pgm_maximum;
    // The photo file is not a PGM, so its samples go into bytes, to be written out by
    // scaled_texture_file.
    texture.usable_as_is = false;
    texture.bytes = std::move(photo.bytes);
    return true;
}

}  // namespace

bool read_init_texture(const std::string& path, InitTexture& texture, std::string& reason) {
    // Clears whatever an earlier call left, so no old size or samples remain after a failure.
    texture = InitTexture{};
    {
        // held tells how many of the 16 bytes are real, since a file may be shorter. It stays 0 if
        // the file cannot be opened.
        unsigned char head[16] = {};
        size_t held = 0;
        if (std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb")); file)
            held = std::fread(head, 1, sizeof head, file.get());
        const PictureKind kind = picture_kind(head, held);
        if (kind.format == PictureFormat::png || kind.format == PictureFormat::jpeg)
            return read_photo_texture(path, kind, texture, reason);
        // Only a format with a name is refused here; an unnamed one goes on to the PGM reader,
        // which then gives the reason.
        if (kind.format == PictureFormat::other && !kind.name.empty()) return refuse_format(path, kind, reason);
    }
    std::string header_reason;
    const std::optional<PgmHeader> header = read_pgm_header(path.c_str(), header_reason);
    if (!header) {
        reason = "cannot be read as a PGM image: " + header_reason;
        // The hint depends on the wording of read_pgm_header's message; if that text changes, the
        // hint silently disappears.
        if (!header_reason.empty() && header_reason.find("not a P5 or P2") != std::string::npos)
            reason += "; dorvane init reads PGM, PNG and JPEG files: convert another picture first, convert " + path +
                      " " + converted_name(path, "png");
        return false;
    }
    // The lower limit also protects the scaling at the end, which divides by the maximum.
    if (header->maximum < 1 || header->maximum > largest_maximum) {
        reason = "gives the maximum grey value " + std::to_string(header->maximum) + "; a PGM file's is 1 to 65535";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), static_cast<long>(header->raster_offset), SEEK_SET) != 0) {
        reason = "cannot be read as a PGM image";
        return false;
    }
    std::vector<uint16_t> samples;
    const bool read = header->binary ? read_binary_samples(file.get(), *header, samples, reason)
                                     : read_text_samples(file.get(), *header, samples, reason);
    if (!read) return false;
    texture.rows = header->rows;
    texture.cols = header->cols;
    texture.maximum = header->maximum;
    texture.usable_as_is = header->maximum == standard_pgm_maximum;
    // The sample readers have checked what they need to by now, and nothing has to be scaled, so
    // bytes is left empty.
    if (texture.usable_as_is) return true;
    texture.bytes.resize(samples.size());
    // Adding half the maximum before dividing rounds to the nearest level: with maximum 1000, the
    // sample 500 gives (127500 + 500) / 1000 = 128. Zero stays 0 and the maximum becomes 255.
    const int64_t maximum = header->maximum;
    for (size_t i = 0; i < samples.size(); ++i)
        texture.bytes[i] = static_cast<unsigned char>((samples[i] * int64_t{255} + maximum / 2) / maximum);
    return true;
}

// Meant for a texture whose usable_as_is is false; for the others bytes is empty and the result
// would be a header without samples. PGM gives the width first, so cols comes before rows.
std::string scaled_texture_file(const InitTexture& texture) {
    std::string text = "P5\n" + std::to_string(texture.cols) + " " + std::to_string(texture.rows) + "\n255\n";
    text.append(texture.bytes.begin(), texture.bytes.end());
    return text;
}
