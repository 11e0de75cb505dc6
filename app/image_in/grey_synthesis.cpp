/*
 * Runs a synthesis on a picture held in memory by way of files. synthesize_grey makes a temporary
 * folder, writes the picture there as a PGM, has write_init_files produce the parameter file, and
 * copies the view of a completed run into `texture`. Front doors first fill GreySynthesis through
 * apply_grey_setting and check the whole with unusable_grey_input; the byte_of functions bring
 * their own value ranges down to grey bytes.
 */
#include "app/image_in/grey_synthesis.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "image/grid.h"

namespace fs = std::filesystem;

namespace {

// A folder of the process's own, removed with all it holds on every way out.
struct TemporaryFolder {
    // Stays empty until mkdtemp has succeeded, so that the destructor has nothing to remove after
    // a failed creation.
    std::string path;
    ~TemporaryFolder() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of a destructor.
        std::error_code error;
        if (!path.empty()) fs::remove_all(path, error);
    }
};

bool make_temporary_folder(TemporaryFolder& folder, std::string& reason) {
    // A parameter file names its paths as single tokens: a TMPDIR with
    // white space cannot serve.
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp && std::string(tmp).find_first_of(" \t\n\r") == std::string::npos)
        base = tmp;
    std::string pattern = base + "/dorvane-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        reason = "cannot create a temporary folder in " + base;
        return false;
    }
    folder.path = pattern;
    return true;
}

bool write_picture(const std::string& path, const GreyPicture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << picture.cols << " " << picture.rows << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
    // Flushing before the test brings out write errors that would otherwise stay hidden in the
    // stream's buffer.
    return static_cast<bool>(out.flush());
}

}  // namespace

// Adding 32767, half the divisor, rounds to the nearest byte: 128 gives 65407 div 65535 = 0, 129
// gives 65662 div 65535 = 1. The largest sum, 16744192, fits in 32 bits, and byte x 257 comes back
// as the same byte.
unsigned char byte_of_16_bit(uint16_t v) { return static_cast<unsigned char>((uint32_t{v} * 255 + 32767) / 65535); }

bool byte_of_real(double v, unsigned char& byte) {
    // Written as a negated range test because NaN fails both comparisons and so is refused too.
    // The upper end stays in range: 1.0 gives floor(255.5) = 255. On refusal `byte` is left as it
    // was.
    if (!(v >= 0.0 && v <= 1.0)) return false;
    byte = static_cast<unsigned char>(std::floor(v * 255.0 + 0.5));
    return true;
}

std::string apply_grey_setting(GreySynthesis& settings, const std::string& name, double number, const std::string& text,
                               bool is_text) {
    const bool whole = !is_text && std::isfinite(number) && number == std::floor(number);
    if (name == "greylevels" || name == "greylevel") {
        if (whole && (number == 8 || number == 16 || number == 32)) {
            settings.greylevel = static_cast<int32_t>(number);
            return "";
        }
        return "the setting '" + name + "' takes 8, 16 or 32.";
    }
    if (name == "seed") {
        // The range is tested before the cast, since converting a double that int32_t cannot hold
        // is undefined.
        if (whole && number >= -2147483648.0 && number <= 2147483647.0) {
            settings.seed = static_cast<int32_t>(number);
            return "";
        }
        return "the setting 'seed' takes a whole number.";
    }
    if (name == "effort") {
        if (is_text && (text == "quick" || text == "normal" || text == "best")) {
            settings.effort = text == "quick" ? InitEffort::quick : text == "best" ? InitEffort::best : InitEffort::normal;
            return "";
        }
        return "the setting 'effort' takes 'quick', 'normal' or 'best'.";
    }
    return "there is no setting '" + name + "' for an image: give 'greylevels', 'seed', 'effort', 'threads', "
           "'quiet' or 'progress'.";
}

std::string unusable_grey_input(const GreyPicture& picture, const GreySynthesis& settings) {
    if (picture.rows < 1 || picture.cols < 1) return "the image is empty.";
    // One factor is widened first: 65536 x 65536 is 2^32, which a 32-bit product could not hold.
    if (settings.rows < 1 || settings.cols < 1 || int64_t{settings.rows} * settings.cols > max_grid_cells)
        return "the size of the result must be [ROWS COLS], each at least 1, at most " +
               std::to_string(max_grid_cells) + " pixels in all.";
    return "";
}

RunStatus synthesize_grey(const GreyPicture& picture, const GreySynthesis& settings, const RunOptions& options,
                          RunResult& result, GreyPicture& texture, std::string& reason) {
    // Declared before the first return, so each exit below removes the folder, after the run has
    // finished with its files.
    TemporaryFolder folder;
    if (!make_temporary_folder(folder, reason)) return RunStatus::failed;
    const std::string input = folder.path + "/texture.pgm";
    if (!write_picture(input, picture)) {
        reason = "cannot write the texture into the temporary folder " + folder.path;
        return RunStatus::failed;
    }
    InitSettings init;
    init.texture = input;
    init.parameter_file = folder.path + "/synthesis.txt";
    init.rows = settings.rows;
    init.cols = settings.cols;
    init.greylevel = settings.greylevel;
    init.seed = settings.seed;
    init.effort = settings.effort;
    init.shipped_filters = init_shipped_filters();
    init.quiet = true;
    if (write_init_files(init) != 0) {
        reason = "cannot write the parameter file for the image (the reason is on standard error)";
        return RunStatus::failed;
    }
    const RunStatus status = run_synthesis(init.parameter_file, options, &result, &reason);
    // A failed or interrupted run leaves `texture` untouched; the caller must look at the status
    // before using it.
    if (status != RunStatus::completed) return status;
    texture.rows = result.rows;
    texture.cols = result.cols;
    texture.bytes.assign(result.view.begin(), result.view.end());
    result.output_files.clear();  // gone with the folder
    return status;
}
