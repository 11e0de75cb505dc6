// The texture database: every input texture's histograms for all filters,
// filter f at hist[bin_offset[f] ... bin_offset[f] + bins - 1].
//
// Texture paths print from prefix_length on: one past the last '/' of the
// first entry's path, looked for from its last character down to its second
// (0 when there is none).
//
// The textures are the run's, loaded once (histogram/input_textures.h); the
// work of every texture and filter is spread over the pool's threads, and
// the lines are printed afterwards in texture and bank order.
//
// A texture that cannot be loaded, or that holds no pixel, has no histogram:
// it is left out of the database (a console line names it), so the entries
// are the textures that loaded, in their listed order, and prefix_length
// comes from the first of them.
#include "histogram/texture_database.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "histogram/filter_histograms.h"
#include "histogram/targets.h"
#include "histogram/texture_load.h"
#include "host/console_text.h"
#include "host/host.h"

namespace {

int32_t directory_prefix_length(const std::string& path) {
    for (size_t p = path.size(); p-- > 1;)
        if (path[p] == '/') return static_cast<int32_t>(p + 1);
    return 0;
}

// The path from prefix_length on; a path shorter than that prints empty
// rather than reading past its end.
const char* cut_path(const std::string& path, int32_t prefix_length) {
    size_t start = static_cast<size_t>(prefix_length);
    return path.c_str() + (start < path.size() ? start : path.size());
}

}  // namespace

int build_texture_database(const Parameters& params, FilterBank& bank, const InputTextures& textures,
                           TextureDatabase& database, ThreadPool& pool) {
    database.hist_mark_file = params.hist_mark_file;
    database.seg_window = params.seg_window;
    database.seed_pixel_para1 = params.seed_pixel_para1;
    if (database.count > 0) release_texture_database(database);
    database.entries.clear();
    database.prefix_length = 0;

    std::vector<const Image*> usable;
    for (size_t t = 0; t < textures.images.size(); ++t)
        if (texture_usable(textures, t)) usable.push_back(&textures.images[t]);
    const std::vector<std::vector<FilterHistogram>> histograms = measure_filter_histograms(bank, usable, pool);

    Image retried;
    size_t measured = 0;
    for (size_t t = 0; t < textures.images.size(); ++t) {
        const std::string& path = params.texture_image[t];
        const Image* image = &textures.images[t];
        if (!texture_usable(textures, t)) {
            // Not loaded, or tried once more so that the loader's reason is
            // printed here too, as it was for the bins.
            if (!load_usable_texture(path, retried, params)) {
                mexPrintf(
                    "Texture '%s' could not be loaded or holds no pixel: it is left out of the texture database.\n",
                    shown(path).c_str());
                continue;
            }
            image = &retried;
        }
        if (database.entries.empty()) database.prefix_length = directory_prefix_length(path);
        mexPrintf("Calculating histograms of %s ... \n", shown(cut_path(path, database.prefix_length)).c_str());
        if (image == &retried)
            compute_histograms(bank, retried, pool);
        else
            record_filter_histograms(bank, histograms[measured++], *image);

        TextureEntry entry;
        entry.texture_image = path;
        entry.texture_name2 = params.texture_name2[t];
        entry.texture_name3 = params.texture_name3[t];
        entry.hist.assign(static_cast<size_t>(bank.total_bins > 0 ? bank.total_bins : 0), 0.0f);
        for (size_t f = 0; f < bank.filters.size(); ++f) {
            const Filter& filter = bank.filters[f];
            const size_t offset = static_cast<size_t>(bank.bin_offset[f]);
            for (int32_t k = 0; k < filter.bins; ++k) entry.hist[offset + static_cast<size_t>(k)] = filter.target_hist[k];
        }
        database.entries.push_back(std::move(entry));
    }
    database.count = static_cast<int32_t>(database.entries.size());
    release_image(retried);
    return 0;
}

int build_texture_database(const Parameters& params, FilterBank& bank, TextureDatabase& database) {
    // Not one texture loaded: each is loaded where it comes.
    InputTextures unloaded;
    unloaded.images.resize(static_cast<size_t>(input_texture_count(params)));
    ThreadPool calling_thread;
    return build_texture_database(params, bank, unloaded, database, calling_thread);
}

void release_texture_database(TextureDatabase& database) {
    if (database.count <= 0) return;
    std::vector<TextureEntry>().swap(database.entries);
    database.count = 0;
}
