// Synthesized image set-up: the initial image, every filter's response image
// and candidate buffers, and the counts syn_hist.
//
//   response[i][j] = sum over t of coef[t] * image[(i + row_off[t]) mod rows][(j + col_off[t]) mod cols]
//                    (float running sum, each product in double)
//   syn_hist[b]    = #{cells v of response : bin(v) = b}
//
// A loaded initial image may hold levels outside [0, greylevel - 1] (a byte
// of 255 when greylevel does not divide 256, -1 from a short raster); the
// sampler selects a row of cand_hist by the level, so such cells are clamped
// into range and the console says how many.
#include "sampler/setup.h"

#include <cstdio>

#include "filters/response.h"
#include "histogram/bin_rule.h"
#include "host/console_text.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "image/pgm.h"
#include "sampler/scratch.h"

namespace {

// The size comes from params, and greylevel - 1 is passed as the upper bound so that the levels
// drawn can select a row of cand_hist, which has greylevel rows.
void make_noise_image(Image& synthesized, const Parameters& params) {
    synthesized.data = noise_grid(params.syn_rows, params.syn_cols, 0, params.greylevel - 1);
    synthesized.rows = params.syn_rows;
    synthesized.cols = params.syn_cols;
}

// An init_grey out of range is moved to the nearest level without a message: with greylevel 8, 12
// becomes 7 and -3 becomes 0.
void make_constant_image(Image& synthesized, const Parameters& params) {
    int32_t grey = params.init_grey;
    if (grey < 0)
        grey = 0;
    else if (grey >= params.greylevel)
        grey = params.greylevel - 1;
    synthesized.data = constant_grid(params.syn_rows, params.syn_cols, grey);
    synthesized.rows = params.syn_rows;
    synthesized.cols = params.syn_cols;
}

// Works in place and leaves cells already in range untouched. The count line is printed whenever a
// cell changed, in the silent set-up too, since this function does not know the console switch.
void clamp_into_grey_levels(Image& synthesized, int32_t greylevel) {
    if (synthesized.rows <= 0) return;
    int64_t clamped = 0;
    for (int32_t& cell : synthesized.data.cells) {
        if (cell < 0) {
            cell = 0;
            ++clamped;
        } else if (cell > greylevel - 1) {
            cell = greylevel - 1;
            ++clamped;
        }
    }
    if (clamped > 0)
        mexPrintf("%lld cells of the initial image lay outside the grey levels 0 ... %d and were clamped into them.\n",
                  static_cast<long long>(clamped), greylevel - 1);
}

// The strings "n" and "c" select the built-in images before any file is tried, so a file of
// exactly that name has to be given with a path. Only a loaded image needs clamping; the other two
// makers keep to the range themselves.
void create_initial_image(Image& synthesized, const Parameters& params) {
    if (params.init_image == "n") {
        make_noise_image(synthesized, params);
    } else if (params.init_image == "c") {
        make_constant_image(synthesized, params);
    } else if (load_image_quantised(params.init_image.c_str(), synthesized, params.greylevel) == 0) {
        clamp_into_grey_levels(synthesized, params.greylevel);
    } else {
        std::fprintf(stderr, "Cannot load image from '%s'.\n", shown(params.init_image).c_str());
        std::fprintf(stderr, "A white noise image will be used instead.\n");
        // Whatever the failed load left in the image is dropped before the noise image sets cells
        // and size afresh.
        release_image(synthesized);
        make_noise_image(synthesized, params);
    }
}

}  // namespace

namespace {

// The order matters: the grey level sizes the candidate buffers, the image must exist before it is
// convolved, and the counts are read from the finished responses. The console switch drops only
// the progress lines.
template <bool console>
SamplerState set_up_synthesis_records(FilterBank& bank, Image& synthesized, const Parameters& params) {
    bank.greylevel = params.greylevel;
    create_initial_image(synthesized, params);
    // Without rows the column count is taken as 0 too, so an image that is not there counts as 0 x
    // 0.
    const int32_t rows = synthesized.rows > 0 ? synthesized.rows : 0;
    const int32_t cols = synthesized.rows > 0 ? synthesized.cols : 0;
    // Multiplied in 64 bits before the conversion: 50000 x 50000 is 2.5e9, beyond int32_t.
    bank.pixel_count = static_cast<float>(static_cast<int64_t>(rows) * cols);

    if constexpr (console) {
        mexPrintf("Convolving with synthesized image ...");
        console_flush();
    }
    // Unused filters get their response and buffers here as well, unlike in the recount and the
    // refresh below, which skip them.
    for (int32_t k = 0; k < bank.count; ++k) {
        poll_interrupt();
        Filter& filter = bank.filters[k];
        if constexpr (console) {
            mexPrintf(" %d", k);
            console_flush();
        }
        // One row per grey level in both buffers: a column per tap here, a column per bin in
        // cand_hist.
        filter.cand_resp = alloc_grid<float>(bank.greylevel, filter.taps);
        filter.cand_hist = alloc_grid<float>(bank.greylevel, filter.bins);
        compute_response_image(synthesized, filter.response, filter);
    }
    SamplerState state = make_sampler_state(bank, rows, cols, bank.greylevel);
    state.near_levels = params.near_levels;
    if constexpr (console) {
        mexPrintf(" Done!\n");
        mexPrintf("Generating histogram of synthesized image ... ");
        console_flush();
    }
    count_synthesized_histograms(bank);
    if constexpr (console) mexPrintf(" Done!\n");
    return state;
}

}  // namespace

SamplerState prepare_synthesis(FilterBank& bank, Image& synthesized, const Parameters& params) {
    return set_up_synthesis_records<true>(bank, synthesized, params);
}

SamplerState prepare_silent_synthesis(FilterBank& bank, Image& synthesized, const Parameters& params) {
    return set_up_synthesis_records<false>(bank, synthesized, params);
}

// The response is resized even for an empty image, so its old size does not linger; only the
// filling is skipped.
void compute_response_image(const Image& image, FloatImage& response, const Filter& filter) {
    ensure_image_size(image.rows, image.cols, response);
    if (image.rows > 0 && image.cols > 0) compute_responses(filter, image, response.data);
}

int count_synthesized_histograms(FilterBank& bank) {
    for (Filter& filter : bank.filters) {
        if (!filter.used) continue;
        // Starting from zeros makes the call repeatable: counts replace the old ones instead of
        // adding to them. It comes before the empty check, so an empty response yields all zeros,
        // not stale counts.
        filter.syn_hist.assign(static_cast<size_t>(filter.bins), 0.0f);
        if (filter.response.rows <= 0) continue;
        for (float value : filter.response.data.cells) filter.syn_hist[filter_bin(filter, value)] += 1.0f;
    }
    return 0;
}

// Leaves syn_hist alone; counts that must match the new responses need
// count_synthesized_histograms afterwards.
void refresh_responses(FilterBank& bank, const Image& synthesized) {
    for (Filter& filter : bank.filters) {
        poll_interrupt();
        if (filter.used) compute_response_image(synthesized, filter.response, filter);
    }
}
