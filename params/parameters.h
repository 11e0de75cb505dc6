// Parameters: every setting of a run, with its defaults and derived values.
//
// Text fields hold at most max_text_length characters; the parameter file
// reader refuses longer values instead of cutting them. Integers are 32-bit
// signed, reals 32-bit floats.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int max_text_length = 255;
constexpr int max_textures = 10;
constexpr int max_seed_points = 100;
constexpr int max_satellite_models = 10;

struct SeedPoint {
    int32_t row = 0;
    int32_t col = 0;
};

struct Parameters {
    std::string input_image;
    std::string filter_file;
    std::string output_prefix;
    std::string hist_mark_file;
    std::string lambda_file;
    std::string true_lambda_file;
    std::string database_file;
    std::string texture_kl_para1;
    std::string texture_kl_para2;
    int32_t top_window = 0;        // the file's value minus 1
    int32_t seg_window = 0;        // the file's value minus 1
    int32_t seed_point_count = 0;
    float bound_term = 0;
    std::array<SeedPoint, max_seed_points> seed_points{};
    int32_t use_refine_win = 0;
    int32_t interactive = 0;
    int32_t seed = 0;
    int32_t seed_pixel_para1 = 0;  // the file's value minus 1
    int32_t seed_pixel_para2 = 0;
    int32_t seed_pixel_para3 = 0;
    float seed_pixel_para4 = 0;
    float seed_pixel_para5 = 0;
    float seed_pixel_para6 = 0;
    int32_t texture_count = 0;
    int32_t greylevel = 0;
    std::array<std::string, max_textures> texture_image;
    std::array<std::string, max_textures> texture_name2;
    std::array<std::string, max_textures> texture_name3;
    int32_t syn_rows = 0;
    int32_t syn_cols = 0;
    std::string init_image;
    int32_t init_grey = 0;
    int32_t learning_para1 = 0;
    float learn_rate = 0;
    int32_t learning_para2 = 0;
    float learning_para3 = 0;
    int32_t save_every = 0;
    int32_t hist_report = 0;
    int32_t max_sweeps = 0;
    int32_t check_every = 0;
    int32_t precool = 0;
    float error_stop = 0;
    float temperature = 0;
    float low_temp = 0;
    float cooling = 0;
    float temp = 0;
    float start_temp = 0;
    float start_low_temp = 0;
    float start_cooling = 0;
    float start_power = 0;
    float power = 0;
    int32_t visit_order = 0;
    std::string mask_file;
    std::string mask_init_file;
    int32_t mask_divisor = 0;
    float power_growth = 0;
    int32_t seq_count = 0;
    int32_t seq_start = 0;
    float max_power = 0;
    float satellite_para2 = 0;
    int32_t satellite_para1 = 0;
    int32_t satellite_para4 = 0;
    int32_t satellite_para3 = 0;
    int32_t satellite_para5 = 0;
    int32_t satellite_para6 = 0;
    int32_t satellite_by_models = 0;
    std::array<int32_t, max_satellite_models> satellite_models{};
    int32_t holepara1 = 0;
    int32_t holepara2 = 0;
    int32_t holepara3 = 0;
    int32_t holeaddpara1 = 0;
    int32_t holeaddpara2 = 0;
    int32_t holeaddpara3 = 0;
    int32_t lambda_iter = 0;
    int32_t texture_kl_para3 = 0;
    int32_t hist_form = 0;
    float synthesis_flags2 = 0;
    float max_l1 = 0;
    int32_t entropy_para1 = 0;
    float entropy_para2 = 0;
    float entropy_para3 = 0;
    float entropy_para4 = 0;
    float tail_factor = 0;
    float tail_epsilon = 0;
    int32_t object_para1 = 0;
    int32_t object_para2 = 0;
    int32_t object_para3 = 0;
    int32_t object_para4 = 0;
    // Nonzero: the observed and input textures are stretched to their
    // 0.5 ... 99.5 percentile range before they are quantised, and every
    // sequence image gets a copy in the observed texture's grey values.
    int32_t contrast_stretch = 0;
    // Nonzero: the last sequence image is also written as PREFIX.png (its
    // view copy with contrast-stretch), for the person looking at it.
    int32_t result_png = 0;
    // Zero: no snapshot files during the sweeps.
    int32_t snapshots = 1;
    // Multiscale synthesis (driver/multiscale_stages.h). pyramid_levels 1 is
    // a single-scale run, 0 lets the image and the bank choose the levels,
    // n >= 2 asks for at most n; each finer level is refined by
    // pyramid_sweeps sweeps from pyramid_temp. grey_refine_levels 0 is no
    // grey refinement, else a last stage at that many grey levels;
    // grey_refine_near nonzero makes its updates weigh only blocks of that
    // many levels around each pixel's own (sampler/level_range.h).
    int32_t pyramid_levels = 1;
    int32_t pyramid_sweeps = 0;
    float pyramid_temp = 0;
    int32_t grey_refine_levels = 0;
    int32_t grey_refine_sweeps = 0;
    float grey_refine_temp = 0;
    int32_t grey_refine_near = 0;
    // Set for a stage of a multiscale run, never by the file: the observed
    // and input textures are halved this many times as they load.
    int32_t texture_halvings = 0;
    // Set for the grey refinement's stage, never by the file: its updates
    // weigh blocks of this many levels (0: every level).
    int32_t near_levels = 0;
    // 1: each sweep visits sets of pixels whose updates share no response
    // cell, every set's pixels drawn at once, each from a random stream of
    // its own, so the images are the same on any number of threads
    // (sampler/set_sweep.h). 0: one pixel after the other.
    int32_t sweep_form = 0;
};

// Write the defaults into the record, and nothing else: a field without a
// default keeps its value (a fresh record holds 0, empty texts, hist_report 0).
void set_default_parameters(Parameters& params);

// The largest parameter file read, in bytes.
constexpr long max_parameter_file_bytes = long{16} << 20;

// Read the parameter file: defaults first, then the file's keywords, then the
// derived values. Returns 0 when the file was read, -1 when it cannot be
// opened, errno then giving the reason (EISDIR or ENODEV for a folder, a
// device or a FIFO: only a regular file is read; EFBIG for a file of more
// than max_parameter_file_bytes). The record then holds the
// defaults and no derived value.
int read_parameters(const char* path, Parameters& params);

// Echo the settings on the host console.
void print_parameters(const Parameters& params);
