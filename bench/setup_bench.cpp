// Seconds of a run's set-up, from the filter bank to the first sweep: the
// bank, the input textures, the bins, the texture database, the targets and
// the synthesized image's responses and counts, with the console captured.
//
// "ExampleSetUp" is the set-up of examples/example.txt (four 128 x 128
// textures, the small bank); "LargeTexturesSetUp" the same with its four
// textures, and the observed image, made 512 x 512 (each doubled by
// bilinear interpolation, then tiled 2 x 2). The argument is the number of
// threads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/pgm.h"
#include "image/random.h"
#include "sampler/setup.h"
#include "setup_fixture.h"

namespace {

std::string source_path(const std::string& relative) { return std::string(DORVANE_SOURCE_DIR) + "/" + relative; }

Parameters example_parameters() {
    std::filesystem::current_path(DORVANE_SOURCE_DIR);
    Parameters params;
    read_parameters("examples/example.txt", params);
    return params;
}

// The texture doubled by bilinear interpolation (periodic), then tiled 2 x 2.
void write_large_texture(const std::string& from, const std::string& to) {
    Image small;
    load_image(from.c_str(), small);
    const int32_t rows = small.rows, cols = small.cols;
    IntGrid large = alloc_grid<int32_t>(4 * rows, 4 * cols);
    for (int32_t i = 0; i < 4 * rows; ++i)
        for (int32_t j = 0; j < 4 * cols; ++j) {
            const int32_t y = (i / 2) % rows, x = (j / 2) % cols;
            const int32_t y1 = (i % 2) ? (y + 1) % rows : y, x1 = (j % 2) ? (x + 1) % cols : x;
            large[i][j] = (small.data[y][x] + small.data[y][x1] + small.data[y1][x] + small.data[y1][x1] + 2) / 4;
        }
    write_pgm(to.c_str(), 1, 4 * rows, 4 * cols, large);
    release_image(small);
}

Parameters large_texture_parameters() {
    static const std::string folder = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dorvane-setup-bench";
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    Parameters params = example_parameters();
    for (int i = 0; i < params.texture_count; ++i) {
        const std::string name = std::filesystem::path(params.texture_image[static_cast<size_t>(i)]).filename();
        const std::string large = folder + "/" + name;
        write_large_texture(source_path(params.texture_image[static_cast<size_t>(i)]), large);
        if (params.texture_image[static_cast<size_t>(i)] == params.input_image) params.input_image = large;
        params.texture_image[static_cast<size_t>(i)] = large;
    }
    return params;
}

void time_set_up(benchmark::State& state, const Parameters& params) {
    const int32_t threads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        SetUpRecords run;
        run_set_up(run, params, threads);
        Image synthesized;
        seed_random(static_cast<uint32_t>(params.seed));
        console_capture_begin();
        prepare_synthesis(run.bank, synthesized, run.params);
        scale_target_histograms(run.bank, run.bank.pixel_count);
        console_capture_end();
        benchmark::DoNotOptimize(run.bank.filters.front().target_hist.data());
        release_image(synthesized);
    }
}

void ExampleSetUp(benchmark::State& state) { time_set_up(state, example_parameters()); }

void LargeTexturesSetUp(benchmark::State& state) {
    static const Parameters params = large_texture_parameters();
    time_set_up(state, params);
}

}  // namespace

BENCHMARK(ExampleSetUp)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeTexturesSetUp)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
