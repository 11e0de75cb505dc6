// The mask step: pixels of the synthesized image under a mask start from
// given values.
//
// For every cell (i, j) inside the mask, the init-mask image and the
// synthesized image whose mask value is not 0:
//   synthesized[i][j] := init_mask[i][j] / mask_divisor   (truncating)
// clamped into the grey levels 0 ... greylevel-1, because the sampler
// selects a row of its candidate buffers by the current grey level. The
// console says how many values were clamped. The sweeps may change these
// pixels afterwards like any other.
#include "driver/run_steps.h"
#include "host/console_text.h"
#include "image/pgm.h"

namespace {

void set_values_under_mask(const Image& mask, const Image& init_mask, const Parameters& params,
                           Image& synthesized) {
    const int32_t highest = params.greylevel - 1;
    int64_t clamped = 0;
    for (int32_t i = 0; i < mask.rows; ++i) {
        if (i >= init_mask.rows || i >= synthesized.rows) break;
        for (int32_t j = 0; j < mask.cols; ++j) {
            if (j >= init_mask.cols || j >= synthesized.cols) break;
            if (mask.data[i][j] == 0) continue;
            // In 64 bits: -2147483648 / -1 does not fit 32 and traps.
            int64_t value = int64_t{init_mask.data[i][j]} / params.mask_divisor;
            if (value < 0 || value > highest) {
                value = value < 0 ? 0 : highest;
                ++clamped;
            }
            synthesized.data[i][j] = static_cast<int32_t>(value);
        }
    }
    if (clamped > 0)
        mexPrintf("%lld values set under the mask were outside 0 ... %d and were clamped into that range.\n",
                  static_cast<long long>(clamped), highest);
}

}  // namespace

void apply_mask(RunRecords& run) {
    const Parameters& params = run.params;
    if (params.mask_file.empty()) {
        run.mask.rows = 0;
        run.mask.cols = 0;
        return;
    }
    load_value_image(params.mask_file.c_str(), run.mask);
    if (run.mask.rows <= 0) {
        // An unreadable mask masks nothing.
        ensure_image_size(run.synthesized.rows, run.synthesized.cols, run.mask);
        fill_image(run.mask, 0);
    } else {
        load_value_image(params.mask_init_file.c_str(), run.init_mask);
        mexPrintf("Init mask values loaded from '%s'.\n", shown(params.mask_init_file).c_str());
        write_output_image(run, run.init_mask, 1, output_name(params, "%s_syn_mask_init.pgm"));
        set_values_under_mask(run.mask, run.init_mask, params, run.synthesized);
        release_image(run.init_mask);
    }
    write_output_image(run, run.mask, 1, output_name(params, "%s_syn_mask.pgm"));
}
