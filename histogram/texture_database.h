// The texture database: every input texture's histograms for all filters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/filter.h"
#include "histogram/input_textures.h"
#include "params/parameters.h"
#include "threads/thread_pool.h"

struct TextureEntry {
    std::vector<float> hist;  // total_bins values; filter f at bin_offset[f]
    std::string texture_image;
    std::string texture_name2;
    std::string texture_name3;
};

struct TextureDatabase {
    int32_t count = 0;
    std::vector<TextureEntry> entries;
    std::string hist_mark_file;
    int32_t seg_window = 0;
    int32_t seed_pixel_para1 = 0;
    int32_t prefix_length = 0;  // leading characters skipped when paths are printed
};

// Fill the database from the loaded input textures; the bins must be
// placed. Returns 0.
int build_texture_database(const Parameters& params, FilterBank& bank, const InputTextures& textures,
                           TextureDatabase& database, ThreadPool& pool);
// The same, loading the textures itself, on the calling thread alone.
int build_texture_database(const Parameters& params, FilterBank& bank, TextureDatabase& database);

void release_texture_database(TextureDatabase& database);
