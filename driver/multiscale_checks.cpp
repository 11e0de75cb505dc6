// The settings of a multiscale run that no run could use, refused before any
// work with the keyword named, like the other refused settings.
#include <cmath>
#include <string>

#include "driver/multiscale_stages.h"
#include "driver/run_steps.h"
#include "host/console_text.h"
#include "host/fatal.h"
#include "host/host.h"
#include "image/pgm.h"

namespace {

// Puts the same sentence on the console and into the failure. It does not return, so each check
// below may rely on the ones before it having passed.
[[noreturn]] void refuse(const std::string& message) {
    mexPrintf("%s\n", message.c_str());
    fatal_failure(message);
}

// "%g" keeps at most six significant digits and writes a NaN or an infinity as a word, so the
// message stays readable for the values refused below.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

void refuse_bad_refinement(const char* keyword, const char* what, int sweeps, float temperature) {
    if (sweeps < 1 || sweeps > max_refinement_sweeps)
        refuse(std::string("The sweeps of ") + what + " (keyword \"" + keyword + "\", second value) are " +
               std::to_string(sweeps) + "; they must lie in 1 ... " + std::to_string(max_refinement_sweeps) + ".");
    // An infinity would pass the comparison with 0, so it needs the isfinite test; a NaN fails
    // both.
    if (!(std::isfinite(temperature) && temperature > 0.0f))
        refuse(std::string("The start temperature of ") + what + " (keyword \"" + keyword + "\", third value) is " +
               number(temperature) + "; it must be a positive number.");
}

}  // namespace

// The two level counts are judged first because is_multiscale and the later checks read them: a
// pyramid_levels of -1 would otherwise count as a pyramid.
void refuse_unusable_multiscale(const Parameters& params) {
    if (params.pyramid_levels < 0)
        refuse("The levels of the pyramid (keyword \"pyramid-para\", first value) are " +
               std::to_string(params.pyramid_levels) +
               "; give 0 to choose them from the image and the filter bank, 1 for a single scale, or a count.");
    // 0 means no grey refinement and skips the range. With greylevel 8, the values 9 to 256 pass.
    if (params.grey_refine_levels != 0 && (params.grey_refine_levels <= params.greylevel ||
                                           params.grey_refine_levels > 256))
        refuse("The grey levels of the grey refinement (keyword \"grey-refine-para\", first value) are " +
               std::to_string(params.grey_refine_levels) + "; they must lie above the run's " +
               std::to_string(params.greylevel) + " (keyword \"greylevel\") and at most 256, or be 0 for none.");
    // A single-scale run leaves here, so odd values in refinement settings it does not use stop
    // nothing.
    if (!is_multiscale(params)) return;
    // 0 is included: whether the automatic choice halves at all is known only once the bank and
    // the observed image have been read.
    if (params.pyramid_levels != 1)
        refuse_bad_refinement("pyramid-para", "a finer level's refinement", params.pyramid_sweeps,
                              params.pyramid_temp);
    if (params.grey_refine_levels != 0)
        refuse_bad_refinement("grey-refine-para", "the grey refinement", params.grey_refine_sweeps,
                              params.grey_refine_temp);
    if (params.grey_refine_levels != 0 && params.grey_refine_near != 0) {
        // A refinement to 32 levels takes blocks of 2 to 31; one to 8 levels or fewer takes no
        // block but 0.
        if (params.grey_refine_near < 2 || params.grey_refine_near >= params.grey_refine_levels ||
            params.grey_refine_levels <= 8)
            refuse("The block of the grey refinement's updates (keyword \"grey-refine-para\", fourth value) is " +
                   std::to_string(params.grey_refine_near) + " levels; give 0 to weigh every level, or 2 ... " +
                   std::to_string(params.grey_refine_levels - 1) +
                   " levels around each pixel's own, with more than 8 grey levels in the refinement.");
        if (params.sweep_form == 1)
            refuse("The grey refinement's blocks of levels (keyword \"grey-refine-para\", fourth value) cannot be "
                   "used with the sweep over sets (keyword \"sweep-form\" 1), which weighs every level. Give one "
                   "of the two.");
    }
    // The automatic pyramid (0) is refused too, even if it would end up with no halvings. A grey
    // refinement alone has pyramid_levels 1 and passes.
    if (!params.mask_file.empty() && params.pyramid_levels != 1)
        refuse("A mask (keyword \"quelmar-mask-para\") cannot be used with a pyramid (keyword \"pyramid-para\"): "
               "it sets pixels of a start image of the file's size, which a pyramid's coarsest level does not "
               "have. Remove the mask or the pyramid.");
    int32_t rows = 0;
    int32_t cols = 0;
    // The order matters: the file is opened only for a pyramid that starts from one, and rows and
    // cols are compared only after a successful read. An unreadable file is not refused here; the
    // run later falls back to noise.
    if (params.pyramid_levels != 1 && starts_from_file(params) &&
        read_pgm_size(params.init_image.c_str(), rows, cols) && (rows != params.syn_rows || cols != params.syn_cols))
        refuse("The initial image '" + shown(params.init_image) + "' is " + std::to_string(rows) + " x " +
               std::to_string(cols) + ", not the synthesized size " + std::to_string(params.syn_rows) + " x " +
               std::to_string(params.syn_cols) +
               " (keyword \"synthesize-image\"): a pyramid halves it for its coarsest level, so the sizes must agree.");
}
