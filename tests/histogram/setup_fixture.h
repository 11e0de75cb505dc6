// The set-up of a run, from the filter bank to the targets, on a pool of a
// given number of threads: what the tests hold to be the same for any
// number of threads and what the set-up benchmark times.
#pragma once

#include <string>

#include "filters/filter_bank.h"
#include "histogram/input_textures.h"
#include "histogram/marks.h"
#include "histogram/targets.h"
#include "histogram/texture_database.h"
#include "host/standalone/console.h"
#include "params/parameters.h"
#include "threads/thread_pool.h"

struct SetUpRecords {
    Parameters params;
    FilterBank bank;
    TextureDatabase database;
    Image observed;
    std::string console;  // everything the steps printed

    SetUpRecords() = default;
    SetUpRecords(const SetUpRecords&) = delete;
    SetUpRecords& operator=(const SetUpRecords&) = delete;
    ~SetUpRecords() {
        release_filter_bank(bank);
        release_texture_database(database);
        release_image(observed);
    }
};

// The driver's steps from the filter bank to the targets, as a run takes
// them, with params as read and the console captured.
inline void run_set_up(SetUpRecords& run, const Parameters& params, int32_t threads) {
    run.params = params;
    ThreadPool pool;
    start_thread_pool(pool, threads);
    InputTextures textures;
    console_capture_begin();
    load_filter_bank(run.params.filter_file.c_str(), run.bank);
    load_input_textures(run.params, textures);
    compute_marks(run.params, run.bank, textures, pool);
    build_texture_database(run.params, run.bank, textures, run.database, pool);
    release_input_textures(textures);
    build_target_histograms(run.bank, run.observed, run.params, pool);
    run.console = console_capture_end();
}
