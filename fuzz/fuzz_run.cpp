// Fuzz target: a whole short run, driven by a fuzzed parameter file, over
// small files.
//
// The scratch folder is the working folder and holds the fixtures (fixtures/:
// two 16 x 16 textures cut from the example textures, a mask and an
// init-mask image, a P2 image "ext" of the 32-bit extremes, three kernels
// and two filter lists), so a parameter file names them without a folder.
// Each input is the parameter file, optionally followed by "\n%%\n" and the
// bytes of a file "m", and again by "\n%%\n" and a file "l": whatever the
// parameter file names them as (an image, a mask with extreme values, a
// filter list of another width). The run is the entry the host calls, and
// its output files are removed after it.
//
// What the target refuses, so that one execution stays short and stays inside
// the scratch folder (the input is passed over, not run):
//   - any '/' in the input: no path outside the scratch folder, no device
//     that never ends (/dev/zero, /dev/stdin), no output elsewhere;
//   - more than max_images images (seq_count - seq_start);
//   - max_sweeps above max_sweeps_cap (so at most 4 sweeps per image);
//   - precool above max_precool (negative values are run);
//   - syn_rows or syn_cols above max_side, or more than max_pixels pixels
//     (zero and negative sizes are run: the driver must refuse them);
//   - greylevel above max_greylevel (zero and negative values are run);
//   - a file "m" whose header asks for more than max_file_cells cells, a
//     filter list "l" with more than max_bank_taps_run taps or
//     max_bank_bins_run bins in all.
// Everything else (textures, hist_form, tail emphasis, masks, check and save
// intervals, the names of every file) is run as read.
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/fatal.h"
#include "filters/filter_bank.h"
#include "host/host.h"
#include "image/pgm.h"
#include "params/parameters.h"

namespace {

constexpr int64_t max_images = 2;
constexpr int32_t max_sweeps_cap = 3;
constexpr int32_t max_precool = 64;
constexpr int32_t max_side = 32;
constexpr int64_t max_pixels = 256;
constexpr int32_t max_greylevel = 32;
constexpr int64_t max_file_cells = 4096;
constexpr int64_t max_bank_taps_run = 2000;
constexpr int64_t max_bank_bins_run = 4096;

std::set<std::string>& fixture_names() {
    static std::set<std::string> names;
    return names;
}

bool short_enough(const Parameters& params) {
    if (int64_t{params.seq_count} - params.seq_start > max_images) return false;
    if (params.max_sweeps > max_sweeps_cap || params.precool > max_precool) return false;
    if (params.syn_rows > max_side || params.syn_cols > max_side) return false;
    if (params.syn_rows > 0 && params.syn_cols > 0 && int64_t{params.syn_rows} * params.syn_cols > max_pixels)
        return false;
    return params.greylevel <= max_greylevel;
}

// The extra files stay small: an image of many cells or a bank of many taps
// makes one execution too long without reaching anything new.
bool small_files() {
    int32_t rows = 0;
    int32_t cols = 0;
    if (read_pgm_size("m", rows, cols) && int64_t{rows} * cols > max_file_cells) return false;
    FilterBank bank;
    try {
        load_filter_bank("l", bank);
    } catch (const FatalError&) {
        return true;  // the run refuses it the same way
    }
    int64_t taps = 0;
    for (const Filter& filter : bank.filters) taps += filter.taps;
    return taps <= max_bank_taps_run && bank.total_bins <= max_bank_bins_run;
}

// Remove what the run wrote, so that no execution reads another's output.
void remove_outputs() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (!fixture_names().count(name)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const auto& entry : std::filesystem::directory_iterator(DORVANE_FUZZ_FIXTURES)) {
        std::string name = entry.path().filename().string();
        std::filesystem::copy_file(entry.path(), fuzz::scratch_file(name));
        fixture_names().insert(name);
    }
    for (const char* name : {"p", "m", "l"}) fixture_names().insert(name);
    if (chdir(fuzz::scratch_dir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::memchr(data, '/', size)) return -1;
    std::vector<std::string_view> parts = fuzz::split_input(data, size, "\n%%\n");
    fuzz::write_text("p", parts[0]);
    fuzz::write_text("m", parts.size() > 1 ? parts[1] : std::string_view());
    fuzz::write_text("l", parts.size() > 2 ? parts[2] : std::string_view());
    fuzz::QuietConsole quiet;
    {
        Parameters params;
        if (read_parameters("p", params) != 0 || !short_enough(params) || !small_files()) return -1;
    }
    mxArray argument{"p"};
    const mxArray* arguments[] = {&argument};
    try {
        mexFunction(0, nullptr, 1, arguments);
    } catch (const FatalError&) {
        // A refusal with its message is an answer, not a crash.
    }
    remove_outputs();
    return 0;
}
