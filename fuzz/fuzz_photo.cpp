// Fuzz target: init's photo readers (PNG through libpng, JPEG through
// libjpeg), fed any bytes as either format and as the format their first
// bytes claim.
//
// A decode that succeeds must give rows x cols grey bytes within the
// documented limits; one that fails must say why and hold nothing. Neither
// may crash, leak or read outside the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/command/photo_reader.h"

namespace {

void check(const uint8_t* data, size_t size, PictureFormat format) {
    GreyPhoto photo;
    std::string reason;
    const bool read = decode_photo(data, size, format, photo, reason);
    if (read) {
        const bool whole = photo.rows >= 1 && photo.cols >= 1 && photo.rows <= largest_photo_side &&
                           photo.cols <= largest_photo_side &&
                           photo.bytes.size() == static_cast<size_t>(photo.rows) * static_cast<size_t>(photo.cols);
        if (!whole) std::abort();
    } else if (reason.empty() || !photo.bytes.empty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size, PictureFormat::png);
    check(data, size, PictureFormat::jpeg);
    return 0;
}
