// Pixel updates per second of the sampler on a 128 x 128 image with the grey
// levels of the argument (8, 16, 32 or 256) and a bank of 21 filters
// (intensity, gradients, Laplacians of Gaussians and Gabor pairs at scale
// indices 0 to 2, 889 taps), and the same figure as nanoseconds per grey
// level and tap ("ns_per_level_tap").
//
// One update is what gibbs_sweep does per pixel: the energies of every
// candidate level, the distribution, the draw and the commit, in row order.
// "Fast" runs the sweep's update (evaluate_update first, then
// evaluate_next_update, and commit_update) as the processor allows,
// "Portable" the same on the kernels for any processor, "CandidateOperations"
// the five candidate operations, "Literal" the reference of the tests
// (every position wrapped, pow for every term).
//
// "UpdateFastImage" is the fast update at 8 grey levels on a square image of
// the first argument's side (128 or 512), visited in the order of the second
// (0 random, as the example; 1 row by row), after the third's number of
// sweeps, with "ns_per_update": the cost of an image whose responses no
// longer fit in cache.
//
// "Sweep..." are whole sweeps of the example's set-up with the shipped
// banks, 1 against 4 threads (the argument): the parallel update.
// "SweepImage..." the same on one thread with the synthesized image's side
// as the argument (128 or 512).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/random.h"
#include "sampler/candidates.h"
#include "sampler/set_sweep.h"
#include "sampler/setup.h"
#include "sampler/sweep.h"
#include "sampler/tap_prefetch.h"
#include "sampler/update.h"
#include "sampler_fixture.h"
#include "setup_fixture.h"

namespace {

constexpr int32_t default_side = 128;
constexpr double pi = 3.14159265358979323846;

std::vector<float> gradient() { return {-1.0f, 0.0f, 1.0f}; }

std::vector<float> laplacian_of_gaussian(int32_t size, double sigma) {
    std::vector<float> w;
    const int32_t h = size / 2;
    for (int32_t y = -h; y <= h; ++y)
        for (int32_t x = -h; x <= h; ++x) {
            double r2 = (x * x + y * y) / (sigma * sigma);
            w.push_back(static_cast<float>((r2 - 2.0) * std::exp(-r2 / 2.0)));
        }
    return w;
}

std::vector<float> gabor(int32_t size, double angle, bool sine) {
    std::vector<float> w;
    const int32_t h = size / 2;
    const double sigma = size / 4.0;
    for (int32_t y = -h; y <= h; ++y)
        for (int32_t x = -h; x <= h; ++x) {
            double u = x * std::cos(angle) + y * std::sin(angle);
            double envelope = std::exp(-(x * x + y * y) / (2.0 * sigma * sigma));
            double wave = sine ? std::sin(2.0 * pi * u / (size / 2.0)) : std::cos(2.0 * pi * u / (size / 2.0));
            w.push_back(static_cast<float>(envelope * wave));
        }
    return w;
}

// Mean 0, absolute values summing to 2, as the loader normalises kernels.
std::vector<float> normalised(std::vector<float> w) {
    double mean = 0.0;
    for (float v : w) mean += v;
    mean /= static_cast<double>(w.size());
    double total = 0.0;
    for (float& v : w) {
        v = static_cast<float>(v - mean);
        total += std::fabs(v);
    }
    for (float& v : w) v = static_cast<float>(2.0 * v / total);
    return w;
}

// A smooth texture quantised to the grey levels, standing in for the observed image.
Image observed_texture(int32_t levels, int32_t side) {
    Image image = random_image(side, side, levels, 7);
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) {
            double v = 0.5 + 0.25 * std::sin(i * 0.31 + 0.6 * std::sin(j * 0.11)) + 0.2 * std::cos(j * 0.23 - i * 0.07) +
                       0.05 * (image.data[i][j] / static_cast<double>(levels - 1) - 0.5);
            int32_t g = static_cast<int32_t>(v * levels);
            image.data[i][j] = g < 0 ? 0 : (g >= levels ? levels - 1 : g);
        }
    return image;
}

std::vector<Filter> bank_filters(int32_t levels) {
    std::vector<Filter> filters;
    auto add = [&](int32_t rows, int32_t cols, std::vector<float> w, int32_t scale, int32_t bins) {
        filters.push_back(make_filter(rows, cols, rows * cols > 1 ? normalised(std::move(w)) : w, 1 << scale, bins, 0.0f, 1.0f));
    };
    add(1, 1, {1.0f}, 0, levels);
    for (int32_t scale = 0; scale <= 2; ++scale) {
        add(1, 3, gradient(), scale, 15);
        add(3, 1, gradient(), scale, 15);
        add(5, 5, laplacian_of_gaussian(5, 1.0), scale, 21);
        add(7, 7, laplacian_of_gaussian(7, 1.4), scale, 21);
    }
    const double angles[] = {0.0, pi / 4, pi / 2, 3 * pi / 4};
    for (int32_t k = 0; k < 4; ++k)
        for (bool sine : {false, true}) add(9, 9, gabor(9, angles[k], sine), k % 3, 21);
    return filters;
}

// Bins over each filter's response range on the texture, targets its counted histograms.
void place_bins_and_targets(FilterBank& bank, const Image& observed) {
    for (Filter& f : bank.filters) {
        FloatImage response;
        compute_response_image(observed, response, f);
        float lo = response.data.cells[0];
        float hi = lo;
        for (float v : response.data.cells) {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        f.unit = f.bins > 1 ? (hi - lo) / static_cast<float>(f.bins - 1) : 1.0f;
        if (!(f.unit > 0.0f)) f.unit = 1.0f;
        for (int32_t k = 0; k < f.bins; ++k) f.mark[k] = lo + static_cast<float>(k) * f.unit;
        f.target_hist.assign(static_cast<size_t>(f.bins), 0.0f);
        for (float v : response.data.cells) {
            double q = (static_cast<double>(v) - lo) / f.unit;
            int32_t b = static_cast<int32_t>(q + 0.5);
            f.target_hist[b < 0 ? 0 : (b >= f.bins ? f.bins - 1 : b)] += 1.0f;
        }
    }
}

struct BenchState {
    FilterBank bank;
    SamplerState sampler;
    Image image;
    int64_t taps = 0;
};

BenchState make_state(int32_t levels, int32_t side) {
    BenchState s;
    s.bank = make_bank(bank_filters(levels));
    place_bins_and_targets(s.bank, observed_texture(levels, side));
    seed_random(1);
    s.image = random_image(side, side, levels, 3);
    for (Filter& f : s.bank.filters) {
        f.cand_resp = alloc_grid<float>(levels, f.taps);
        f.cand_hist = alloc_grid<float>(levels, f.bins);
        compute_response_image(s.image, f.response, f);
        s.taps += f.taps;
    }
    s.bank.greylevel = levels;
    s.bank.pixel_count = static_cast<float>(side * side);
    count_synthesized_histograms(s.bank);
    return s;
}

enum class Path { update, candidates, literal };

// A run of updates over one image, in one visiting order.
struct UpdateRun {
    BenchState s;
    int32_t levels = 8;
    int32_t side = default_side;
    int32_t visit_order = 1;
    VisitState pixel;
    int64_t updates = 0;
    std::vector<float> energy;
    std::vector<double> p;
};

void start_update_run(UpdateRun& run, int32_t levels, int32_t side, int32_t visit_order) {
    run.s = make_state(levels, side);
    run.levels = levels;
    run.side = side;
    run.visit_order = visit_order;
    run.pixel = first_visit(visit_order, side, side);
    run.energy.assign(static_cast<size_t>(levels), 0.0f);
    run.p.assign(static_cast<size_t>(levels), 0.0);
}

template <Path path>
void one_update(UpdateRun& run) {
    BenchState& s = run.s;
    const int32_t levels = run.levels;
    float* energy = run.energy.data();
    double* p = run.p.data();
    const float power = 1.3f;
    const float temp = 2.0f;
    const int32_t side = run.side;
    const int32_t row = run.pixel.row;
    const int32_t col = run.pixel.col;
    if (path == Path::literal) {
        reference_candidate_responses(row, col, s.image, s.bank);
        reference_candidate_histograms(s.bank);
        reference_candidate_energies(row, col, energy, s.image, s.bank, power);
    } else if (path == Path::update) {
        if (run.updates == 0)
            evaluate_update(row, col, energy, s.image, s.bank, s.sampler, power);
        else
            evaluate_next_update(row, col, energy, s.image, s.bank, s.sampler, power);
    } else {
        compute_candidate_responses(row, col, s.image, s.bank, s.sampler);
        compute_candidate_histograms(s.bank, s.sampler);
        candidate_energies(row, col, energy, s.image, s.bank, s.sampler, power);
    }
    grey_level_probabilities(energy, levels, s.bank.used_count, temp, p);
    float total = 0.0f;
    double r = static_cast<double>(uniform_deviate());
    int32_t chosen = levels - 1;
    for (int32_t g = 0; g < levels; ++g) {
        total = static_cast<float>(static_cast<double>(total) + p[g]);
        if (r <= static_cast<double>(total)) {
            chosen = g;
            break;
        }
    }
    if (path == Path::literal) {
        reference_commit(row, col, chosen, s.bank);
        reference_add(chosen, s.bank);
    } else if (path == Path::update) {
        commit_update(row, col, chosen, s.bank, s.sampler);
    } else {
        commit_candidate_responses(row, col, chosen, s.bank, s.sampler);
        add_candidate_histogram(chosen, s.bank);
    }
    s.image.data[row][col] = chosen;
    // As the sweep: the cells hinted ahead where they pay.
    if (path == Path::update && run.updates == 0) s.sampler.path.hint_tap_cells = tap_cells_worth_hinting(s.bank, s.sampler);
    ++run.updates;
    if (run.updates % (static_cast<int64_t>(side) * side) == 0)
        run.pixel = first_visit(run.visit_order, side, side);
    else
        next_visit(run.pixel, run.visit_order, side, side);
}

template <Path path>
void time_updates(benchmark::State& state, UpdateRun& run) {
    int64_t updates = 0;
    for (auto _ : state) {
        one_update<path>(run);
        ++updates;
    }
    state.SetItemsProcessed(updates);
    state.counters["taps"] = static_cast<double>(run.s.taps);
    state.counters["filters"] = static_cast<double>(run.s.bank.count);
    // Seconds per (update x grey level x tap), shown in ns.
    state.counters["ns_per_level_tap"] = benchmark::Counter(
        static_cast<double>(updates) * run.levels * static_cast<double>(run.s.taps) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_update"] = benchmark::Counter(static_cast<double>(updates) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <Path path>
void run_updates(benchmark::State& state, std::optional<KernelTarget> target = std::nullopt) {
    UpdateRun run;
    start_update_run(run, static_cast<int32_t>(state.range(0)), default_side, 1);
    if (target) {
        run.s.sampler.forced_target = target;
        run.s.sampler.path = choose_run_path(run_facts_of(run.s.bank, run.s.sampler, 1));
    }
    time_updates<path>(state, run);
}

void BM_UpdateFast(benchmark::State& state) { run_updates<Path::update>(state); }
// The same on the kernels for any processor.
void BM_UpdatePortable(benchmark::State& state) { run_updates<Path::update>(state, KernelTarget::portable); }
// The run goes on from one timing to the next, after the warm-up sweeps:
// the counts of a fresh image drift towards the targets for about a sweep,
// making terms never met before, at any size.
void BM_UpdateFastImage(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    const int32_t visit_order = static_cast<int32_t>(state.range(1));
    const int32_t warm_sweeps = static_cast<int32_t>(state.range(2));
    static std::map<std::tuple<int32_t, int32_t, int32_t>, std::unique_ptr<UpdateRun>> made;
    std::unique_ptr<UpdateRun>& run = made[{side, visit_order, warm_sweeps}];
    if (!run) {
        run = std::make_unique<UpdateRun>();
        start_update_run(*run, 8, side, visit_order);
        for (int64_t u = 0; u < static_cast<int64_t>(warm_sweeps) * side * side; ++u) one_update<Path::update>(*run);
    }
    time_updates<Path::update>(state, *run);
}
void BM_UpdateCandidateOperations(benchmark::State& state) { run_updates<Path::candidates>(state); }
void BM_UpdateLiteral(benchmark::State& state) { run_updates<Path::literal>(state); }

// Whole sweeps of the run's set-up (examples/example.txt, 128 x 128 unless
// side says otherwise) with the shipped small or large bank at 8 or 32 grey
// levels, on the number of threads given.
struct SweepRecords {
    SetUpRecords run;
    Image synthesized;
    SamplerState sampler;
    SetSweepRecord set_sweep;
    int64_t taps = 0;
    int32_t sweeps = 0;  // done so far
};

SweepRecords& sweep_records(const std::string& bank_file, int32_t grey_levels, int32_t side) {
    static std::map<std::tuple<std::string, int32_t, int32_t>, std::unique_ptr<SweepRecords>> made;
    std::unique_ptr<SweepRecords>& records = made[{bank_file, grey_levels, side}];
    if (records) return *records;
    records = std::make_unique<SweepRecords>();
    std::filesystem::current_path(DORVANE_SOURCE_DIR);
    Parameters params;
    read_parameters("examples/example.txt", params);
    params.filter_file = bank_file;
    params.greylevel = grey_levels;
    params.syn_rows = side;
    params.syn_cols = side;
    run_set_up(records->run, params, 4);
    seed_random(static_cast<uint32_t>(params.seed));
    console_capture_begin();
    records->sampler = prepare_synthesis(records->run.bank, records->synthesized, records->run.params);
    scale_target_histograms(records->run.bank, records->run.bank.pixel_count);
    console_capture_end();
    for (const Filter& f : records->run.bank.filters)
        if (f.used) records->taps += f.taps;
    return *records;
}

void sweep_once(SweepRecords& records, ThreadPool& pool, bool sets = false) {
    AnnealingSchedule schedule{3.0f, 1.0f, 1.0f, 1.3f, 1.0f, 4.0f};
    float average = 0.0f;
    console_capture_begin();
    if (sets)
        gibbs_set_sweep(records.synthesized, records.run.bank, records.set_sweep, 1, schedule, average, pool);
    else
        gibbs_sweep(records.synthesized, records.run.bank, records.sampler, 0, schedule, average, pool);
    console_capture_end();
    ++records.sweeps;
}

// Timed after warm_sweeps sweeps of the records (untimed, once); with
// near_levels, each update weighs only the block of that many levels that
// holds the pixel's own (the grey refinement's near form).
void run_sweeps(benchmark::State& state, const std::string& bank_file, int32_t grey_levels, int32_t threads,
                int32_t side = default_side, int32_t warm_sweeps = 0, bool sets = false, int32_t near_levels = 0) {
    SweepRecords& records = sweep_records(bank_file, grey_levels, side);
    records.sampler.near_levels = near_levels;
    ThreadPool pool;
    start_thread_pool(pool, threads);
    int64_t updates = 0;
    int32_t threads_used = 1;
    // The sweep's entropy line goes to standard output, not the console.
    std::fflush(stdout);
    const int kept_stdout = dup(STDOUT_FILENO);
    const int null_output = open("/dev/null", O_WRONLY);
    dup2(null_output, STDOUT_FILENO);
    while (records.sweeps < warm_sweeps) sweep_once(records, pool, sets);
    for (auto _ : state) {
        sweep_once(records, pool, sets);
        threads_used = sets ? threads : static_cast<int32_t>(records.sampler.shares.size());
        updates += static_cast<int64_t>(records.synthesized.rows) * records.synthesized.cols;
    }
    std::fflush(stdout);
    dup2(kept_stdout, STDOUT_FILENO);
    close(kept_stdout);
    close(null_output);
    records.sampler.near_levels = 0;
    state.SetItemsProcessed(updates);
    state.counters["threads_used"] = threads_used;
    // The share updates that found their crossings counted ahead, of all that had them counted.
    const int64_t* ahead = records.sampler.look_ahead_runs;
    const int64_t looked_ahead = ahead[static_cast<int32_t>(LookAheadUse::used)] + ahead[static_cast<int32_t>(LookAheadUse::dropped)];
    if (looked_ahead > 0)
        state.counters["ahead_used"] =
            static_cast<double>(ahead[static_cast<int32_t>(LookAheadUse::used)]) / static_cast<double>(looked_ahead);
    state.counters["taps"] = static_cast<double>(records.taps);
    state.counters["ns_per_update"] = benchmark::Counter(static_cast<double>(updates) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_level_tap"] = benchmark::Counter(
        static_cast<double>(updates) * grey_levels * static_cast<double>(records.taps) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int32_t threads_argument(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }
void BM_SweepLargeBank8(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_large.txt", 8, threads_argument(state));
}
void BM_SweepLargeBank32(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_large.txt", 32, threads_argument(state));
}
void BM_SweepLargeBank32Near(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_large.txt", 32, threads_argument(state), default_side, 0, false, 8);
}
void BM_SweepSmallBank8(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_small.txt", 8, threads_argument(state));
}
// After one sweep from the white noise, whose counts drift at any size.
void BM_SweepImageLargeBank8(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_large.txt", 8, 1, static_cast<int32_t>(state.range(0)), 1);
}
void BM_SweepImageSmallBank8(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_small.txt", 8, 1, static_cast<int32_t>(state.range(0)), 1);
}

// The bank dorvane init writes (examples/filters/bank_multiscale.txt) at 8
// grey levels on an image of the first argument's side, one sweep warm:
// the sequential sweep on one thread ("SweepInitBank") against the sweep
// over sets of independent pixels on the second argument's threads
// ("SetSweepInitBank"). Each benchmark keeps its own image (the records
// are made per bank, levels and side, and a sets run follows its own).
void BM_SweepInitBank(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_multiscale.txt", 8, 1, static_cast<int32_t>(state.range(0)), 1);
}
void BM_SetSweepInitBank(benchmark::State& state) {
    run_sweeps(state, "examples/filters/bank_multiscale.txt", 8, static_cast<int32_t>(state.range(1)),
               static_cast<int32_t>(state.range(0)), 1, true);
}

}  // namespace

BENCHMARK(BM_SweepInitBank)->Arg(128)->Arg(256)->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSweepInitBank)
    ->ArgsProduct({{128, 256}, {1, 2, 4, 8}})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepLargeBank8)->Arg(1)->Arg(4)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepLargeBank32)->Arg(1)->Arg(4)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepLargeBank32Near)->Arg(1)->Arg(4)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepSmallBank8)->Arg(1)->Arg(4)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepImageLargeBank8)->Arg(128)->Arg(256)->Arg(512)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepImageSmallBank8)->Arg(128)->Arg(256)->Arg(512)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFastImage)->ArgsProduct({{128, 512}, {0, 1}, {0, 1}})->MinTime(2.0);
BENCHMARK(BM_UpdateFast)->Arg(8)->Arg(16)->Arg(32)->Arg(256)->MinTime(2.0);
BENCHMARK(BM_UpdatePortable)->Arg(8)->Arg(16)->Arg(32)->MinTime(2.0);
BENCHMARK(BM_UpdateCandidateOperations)->Arg(8)->Arg(16)->Arg(32)->MinTime(2.0);
BENCHMARK(BM_UpdateLiteral)->Arg(8)->MinTime(2.0);

BENCHMARK_MAIN();
