// Fuzz target: the parameter file reader and the echo of what it read.
//
// Besides memory and undefined-behaviour faults it checks what the reader
// promises of any file: no text longer than its field, the list counts
// capped, and the derived values present after a file that was read (unless
// they would be longer than a field, when they are left empty).
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/fatal.h"
#include "params/parameters.h"

namespace {

bool fits(const std::string& text) { return text.size() <= static_cast<size_t>(max_text_length); }

void check_record(const Parameters& params, int result) {
    for (const std::string* text : {&params.input_image, &params.filter_file, &params.output_prefix,
                                    &params.hist_mark_file, &params.lambda_file, &params.true_lambda_file,
                                    &params.database_file, &params.texture_kl_para1, &params.texture_kl_para2,
                                    &params.init_image, &params.mask_file, &params.mask_init_file})
        FUZZ_REQUIRE(fits(*text));
    for (int k = 0; k < max_textures; ++k)
        FUZZ_REQUIRE(fits(params.texture_image[k]) && fits(params.texture_name2[k]) && fits(params.texture_name3[k]));
    FUZZ_REQUIRE(params.texture_count <= max_textures);
    FUZZ_REQUIRE(params.seed_point_count <= max_seed_points);
    FUZZ_REQUIRE(params.satellite_para6 == 0 || params.satellite_para6 == 1);
    if (result == 0) {
        // A derived name that would pass 255 characters is refused and left
        // empty (never cut); otherwise both names are there.
        bool prefix_too_long = params.input_image.size() + 1 + params.filter_file.size() > max_text_length;
        FUZZ_REQUIRE(!params.output_prefix.empty() || prefix_too_long);
        bool lambda_too_long = params.output_prefix.size() + std::strlen("_lambda.dat") > max_text_length;
        FUZZ_REQUIRE(!params.lambda_file.empty() || params.output_prefix.empty() || lambda_too_long);
        FUZZ_REQUIRE(std::memcmp(&params.temp, &params.temperature, sizeof(float)) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch_file("params.txt");
    fuzz::write_bytes(path, data, size);
    Parameters params;
    fuzz::QuietConsole quiet;
    try {
        int result = read_parameters(path.c_str(), params);
        FUZZ_REQUIRE(result == 0);
        check_record(params, result);
        print_parameters(params);
    } catch (const FatalError&) {
        // A refusal with its message is an answer, not a crash.
    }
    return 0;
}
