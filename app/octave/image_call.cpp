// res = dorvane(IMAGE, [ROWS COLS], name, value, ...): a matrix in, a
// texture like it out, in the matrix's class and range. Compiled against
// the host's own mex.h, since it reads and makes arrays of every class.
#include <cmath>
#include <string>
#include <vector>

#include "app/image_in/grey_synthesis.h"
#include "driver/host_call.h"
#include "host/console_text.h"
#include "host/host.h"
#include "host/interrupt.h"

namespace {

// One row of characters. The empty text '' is 0 x 0 in Octave and so does not pass.
bool text_row(const mxArray* a) { return mxIsChar(a) && mxGetNumberOfDimensions(a) == 2 && mxGetM(a) == 1; }

std::string text_of(const mxArray* a) {
    // Callers check text_row first, so mxGetN is the length in characters. The buffer has room for
    // two bytes for each and the closing zero; the returned string ends at the first zero byte.
    std::vector<char> buffer(2 * mxGetN(a) + 1, '\0');
    mxGetString(a, buffer.data(), buffer.size());
    return buffer.data();
}

// The host's matrices are column by column, the picture row by row.
template <typename T, typename Convert>
bool read_cells(const mxArray* a, GreyPicture& picture, Convert convert) {
    // T must be the C type of the array's class, as the data pointer carries no type of its own.
    // In a 2 x 3 matrix the cell at row 0, column 1 is cells[1 * 2 + 0] = cells[2] and goes to
    // bytes[0 * 3 + 1] = bytes[1].
    const T* cells = static_cast<const T*>(mxGetData(a));
    const size_t rows = static_cast<size_t>(picture.rows);
    for (size_t j = 0; j < static_cast<size_t>(picture.cols); ++j)
        for (size_t i = 0; i < rows; ++i)
            if (!convert(cells[j * rows + i], picture.bytes[i * static_cast<size_t>(picture.cols) + j])) return false;
    return true;
}

// Returns the usage error, or empty once the picture is filled. The bytes are sized before the
// switch because read_cells writes into them by index.
std::string read_picture(const mxArray* a, GreyPicture& picture) {
    if (mxIsComplex(a) || mxGetNumberOfDimensions(a) != 2)
        return "the image must be one real grey matrix, rows x cols (for colour, give rgb2gray(IMAGE)).";
    picture.rows = static_cast<int32_t>(mxGetM(a));
    picture.cols = static_cast<int32_t>(mxGetN(a));
    picture.bytes.assign(static_cast<size_t>(picture.rows) * static_cast<size_t>(picture.cols), 0);
    switch (mxGetClassID(a)) {
        case mxUINT8_CLASS:
            // The comma expression stores the byte and yields true: an integer class has no value
            // out of range, so the result of read_cells needs no look.
            read_cells<uint8_t>(a, picture, [](uint8_t v, unsigned char& b) { return b = v, true; });
            return "";
        case mxUINT16_CLASS:
            read_cells<uint16_t>(a, picture, [](uint16_t v, unsigned char& b) { return b = byte_of_16_bit(v), true; });
            return "";
        case mxDOUBLE_CLASS:
            // A refused value stops the reading and breaks to the message after the switch, which
            // double and single share.
            if (read_cells<double>(a, picture, [](double v, unsigned char& b) { return byte_of_real(v, b); })) return "";
            break;
        case mxSINGLE_CLASS:
            if (read_cells<float>(a, picture, [](float v, unsigned char& b) { return byte_of_real(v, b); })) return "";
            break;
        default:
            return "the image must be uint8, uint16, double or single.";
    }
    return "a double or single image holds values in [0, 1] (im2double of a uint8 image, say); this one has "
           "values outside it or NaN.";
}

template <typename T, typename Convert>
mxArray* texture_matrix(const GreyPicture& texture, mxClassID id, Convert convert) {
    const size_t rows = static_cast<size_t>(texture.rows);
    const size_t cols = static_cast<size_t>(texture.cols);
    // `id` and T must name the same type, since the cells are written through a T pointer. The
    // loops undo the reordering of read_cells, from row by row back to column by column.
    mxArray* array = mxCreateNumericMatrix(rows, cols, id, mxREAL);
    T* cells = static_cast<T*>(mxGetData(array));
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) cells[j * rows + i] = convert(texture.bytes[i * cols + j]);
    return array;
}

mxArray* texture_like(const GreyPicture& texture, mxClassID id) {
    switch (id) {
        case mxUINT8_CLASS: return texture_matrix<uint8_t>(texture, id, [](unsigned char b) { return b; });
        case mxUINT16_CLASS:
            // 255 x 257 = 65535, so the bytes spread over the whole 16-bit range.
            return texture_matrix<uint16_t>(texture, id, [](unsigned char b) { return static_cast<uint16_t>(b * 257); });
        case mxSINGLE_CLASS:
            return texture_matrix<float>(texture, id, [](unsigned char b) { return static_cast<float>(b / 255.0); });
        // Double is the one class left here, as read_picture has refused the others before a run
        // starts.
        default: return texture_matrix<double>(texture, id, [](unsigned char b) { return b / 255.0; });
    }
}

bool read_flag(int nrhs, const mxArray* prhs[], int& next) {
    // A flag may stand alone and then means on. In 'quiet', 'seed', 5 the argument after 'quiet'
    // is text, so `next` stays put and 'seed' is read as the next name; in 'quiet', 0 the number
    // is consumed and means off.
    if (next < nrhs && !mxIsChar(prhs[next]) && mxGetNumberOfElements(prhs[next]) == 1)
        return mxGetScalar(prhs[next++]) != 0;
    return true;
}

std::string read_call(int nlhs, int nrhs, const mxArray* prhs[], GreyPicture& picture, GreySynthesis& settings,
                      RunOptions& options) {
    // The caller must pass at least one argument, since prhs[0] is read without looking at nrhs.
    // The first usage error found ends the reading.
    if (nlhs > 2) return "at most two values are returned: [res, info] = dorvane(IMAGE, [ROWS COLS], ...).";
    std::string usage = read_picture(prhs[0], picture);
    if (!usage.empty()) return usage;
    if (nrhs < 2 || mxIsChar(prhs[1]) || !mxIsDouble(prhs[1]) || mxIsComplex(prhs[1]) ||
        (mxGetNumberOfElements(prhs[1]) != 2 && mxGetNumberOfElements(prhs[1]) != 1))
        return "the second argument of an image call is the size of the result, [ROWS COLS] (or one number for "
               "a square).";
    const double* size = mxGetPr(prhs[1]);
    const double rows = size[0];
    // One number stands for both sides: 64 asks for 64 x 64.
    const double cols = mxGetNumberOfElements(prhs[1]) == 2 ? size[1] : size[0];
    // The negated test also refuses NaN, and the limit of 1e9 refuses infinity and keeps both
    // casts below within int32_t. The limit on the product is left to unusable_grey_input.
    if (!(rows >= 1 && cols >= 1 && rows <= 1e9 && cols <= 1e9) || rows != std::floor(rows) || cols != std::floor(cols))
        return "the size of the result must be [ROWS COLS], whole numbers of at least 1.";
    settings.rows = static_cast<int32_t>(rows);
    settings.cols = static_cast<int32_t>(cols);
    // The header has no step because a setting takes one or two arguments; `next` moves as names
    // and values are read.
    for (int next = 2; next < nrhs;) {
        if (!text_row(prhs[next]))
            return "argument " + std::to_string(next + 1) + " must be the name of a setting ('greylevels', 'seed', "
                   "'effort', 'threads', 'quiet' or 'progress').";
        const std::string name = text_of(prhs[next++]);
        if (name == "quiet" || name == "progress") {
            const bool on = read_flag(nrhs, prhs, next);
            options.progress = name == "progress" && on ? ProgressDisplay::console : ProgressDisplay::none;
            if (name == "quiet" && on) options.quiet = true;
            continue;
        }
        if (next >= nrhs) return "the setting '" + shown(name) + "' has no value after it.";
        const mxArray* value = prhs[next++];
        const bool is_text = text_row(value);
        if (!is_text && (mxIsLogical(value) || mxIsComplex(value) || mxGetNumberOfElements(value) != 1))
            return "the setting '" + shown(name) + "' takes one number or a word.";
        // For a word the number is a placeholder: is_text tells apply_grey_setting which of the
        // two to look at.
        const double number = is_text ? 0.0 : mxGetScalar(value);
        if (name == "threads") {
            if (is_text || !(number >= 1 && number <= 256) || number != std::floor(number))
                return "the setting 'threads' takes a whole number from 1 to 256.";
            options.threads = static_cast<int>(number);
            continue;
        }
        usage = apply_grey_setting(settings, name, number, is_text ? text_of(value) : "", is_text);
        if (!usage.empty()) return usage;
    }
    return unusable_grey_input(picture, settings);
}

HostCallEnd image_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], char* message, size_t size) {
    GreyPicture picture;
    GreySynthesis settings;
    RunOptions options;
    const std::string usage = read_call(nlhs, nrhs, prhs, picture, settings, options);
    if (!usage.empty()) {
        // The text goes through "%s" so that a percent sign in it is not taken as a format;
        // snprintf cuts it to `size`.
        std::snprintf(message, size, "%s", shown(usage).c_str());
        return HostCallEnd::usage_error;
    }
    options.host_interrupt = registered_host_interrupt();
    RunResult result;
    GreyPicture texture;
    std::string reason;
    switch (synthesize_grey(picture, settings, options, result, texture, reason)) {
        case RunStatus::completed:
            // The class is asked of the input again, so a uint16 image gets a uint16 texture.
            // plhs[0] is set even when nlhs is 0, as the MEX interface allows.
            plhs[0] = texture_like(texture, mxGetClassID(prhs[0]));
            if (nlhs >= 2) plhs[1] = info_struct(result);
            return HostCallEnd::completed;
        case RunStatus::interrupted: return HostCallEnd::interrupted;
        case RunStatus::failed: break;
    }
    std::snprintf(message, size, "%s", shown(reason).c_str());
    return HostCallEnd::failed;
}

// Initialising this constant makes the registration run when the module's static objects are set
// up; the comma expression gives it a value to hold.
[[maybe_unused]] const bool image_call_registered = (register_image_host_call(image_call), true);

}  // namespace
