#include "sampler/set_sweep.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "host/host.h"
#include "host/interrupt.h"
#include "sampler/candidates.h"
#include "sampler/kernels/set_kernels.h"
#include "sampler/pixel_streams.h"
#include "sampler/sweep.h"
#include "threads/waits.h"

namespace {

constexpr int32_t entropy_updates = 99;

// The console lines and counters of the updates, taken in the order of the
// sweep whatever thread made them: the progress numbers, the entropy of the
// first 99 updates, the 99th's probabilities and the entropy line.
struct SweepReport {
    int32_t updates = 0;
    int32_t levels = 0;
    int32_t interval = 0;
    double entropy_total = 0.0;
    std::vector<double> early;       // the first 99 updates' probabilities
    std::vector<int32_t> early_old;  // and their pixels' levels before them

    SweepReport(int32_t update_count, int32_t level_count)
        : updates(update_count), levels(level_count), interval(update_count / 10),
          early(static_cast<size_t>(std::min(update_count, entropy_updates)) * static_cast<size_t>(level_count)),
          early_old(static_cast<size_t>(std::min(update_count, entropy_updates))) {}

    void keep(int32_t u, const double* probability, int32_t old) {
        if (u >= entropy_updates) return;
        std::copy(probability, probability + levels, early.begin() + static_cast<ptrdiff_t>(u) * levels);
        early_old[u] = old;
    }

    void report(int32_t from, int32_t to, float& entropy_average) {
        for (int32_t u = from; u < to; ++u) {
            if (interval > 0 && (u + 1) % interval == 0) {
                mexPrintf("%d ", u);
                console_flush();
            }
            if (u >= entropy_updates) continue;
            const double* p = early.data() + static_cast<ptrdiff_t>(u) * levels;
            const bool last = u + 1 == entropy_updates;
            if (last) {
                mexPrintf("\t ");
                for (int32_t g = 0; g < levels; ++g) mexPrintf("%8.6lf ", p[g]);
            }
            const double entropy = level_entropy(p, levels);
            entropy_total += entropy;
            if (last) {
                const double average = entropy_total / entropy_updates;
                std::printf("with entropy %12.10f (old value=%d) and average %12.10lf\n", entropy, early_old[u],
                            average);
                entropy_average = static_cast<float>(average);
            }
        }
    }
};

int32_t image_pixels(const Image& synthesized) {
    return synthesized.rows > 0 ? synthesized.rows * synthesized.cols : 0;
}

// The threads of one sweep over the sets.
struct SetTeam {
    Image* synthesized;
    FilterBank* bank;
    SetSweepRecord* record;
    SweepReport* report;
    const SetKernels* kernels;
    float temp;
    float power;
    uint64_t key;
    int32_t threads;
    int32_t sets;
    std::unique_ptr<std::atomic<int32_t>[]> claimed;  // per set: pixels handed out
    std::unique_ptr<std::atomic<int32_t>[]> done;     // per set: pixels committed
    std::atomic<uint32_t> complete{0};                // sets done (more once stopped)
    std::atomic<bool> stop{false};
    std::vector<int32_t> changes;                     // per thread
};

// Evaluate, draw and commit the update at place i of the order.
void update_at(SetTeam& team, SetWorkspace& ws, int32_t i, int32_t thread) {
    const PixelSets& sets = team.record->sets;
    const int32_t cell = sets.cells[i];
    const int32_t row = cell / sets.cols;
    const int32_t col = cell % sets.cols;
    const int32_t levels = team.bank->greylevel;
    const int32_t old = team.synthesized->data[row][col];
    team.kernels->evaluate_pixel(team.record->plan, *team.bank, row, col, old, team.power, ws);
    grey_level_probabilities(ws.energy.data(), levels, team.bank->used_count, team.temp, ws.probability.data());
    team.report->keep(i, ws.probability.data(), old);
    const int32_t chosen =
        draw_level_at(stream_deviate(team.key, static_cast<uint64_t>(i)), ws.probability.data(), ws.cumulative.data(),
                      levels);
    team.kernels->commit_pixel(team.record->plan, *team.bank, old, chosen, ws);
    if (chosen != old) ++team.changes[thread];
    team.synthesized->data[row][col] = chosen;
}

void finish_set(SetTeam& team, uint32_t set) {
    apply_set_deltas(team.record->plan, *team.bank, team.record->workspaces.data(), team.threads);
    announce_count(team.complete, set + 1);
}

// One thread's part: slices of the open set until the sets run out. Thread
// 0 also reports the sets done and asks for interrupts between its slices.
void run_set_thread(SetTeam& team, int32_t thread, float& entropy_average, int32_t& reported) {
    const PixelSets& sets = team.record->sets;
    SetWorkspace& ws = team.record->workspaces[thread];
    uint32_t s = team.complete.load(std::memory_order_acquire);
    while (static_cast<int32_t>(s) < team.sets && !team.stop.load(std::memory_order_acquire)) {
        const int32_t begin = sets.set_start[s];
        const int32_t size = sets.set_start[s + 1] - begin;
        const int32_t slice = std::clamp(size / (4 * team.threads), 1, 8);
        const int32_t first = team.claimed[s].fetch_add(slice, std::memory_order_relaxed);
        if (first < size) {
            const int32_t end = std::min(first + slice, size);
            for (int32_t j = first; j < end; ++j) update_at(team, ws, begin + j, thread);
            if (team.done[s].fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == size)
                finish_set(team, s);
            continue;
        }
        await_count(team.complete, s + 1);
        s = team.complete.load(std::memory_order_acquire);
        if (thread == 0 && !team.stop.load(std::memory_order_acquire)) {
            const int32_t upto = sets.set_start[std::min<int32_t>(static_cast<int32_t>(s), team.sets)];
            team.report->report(reported, upto, entropy_average);
            reported = upto;
            if (interrupt_requested()) {
                team.stop.store(true, std::memory_order_release);
                advance_count(team.complete);
            }
        }
    }
}

// The record laid out for this image, bank and number of threads.
void prepare_record(SetSweepRecord& record, const Image& synthesized, const FilterBank& bank, int32_t visit_order,
                    int32_t threads, ThreadPool& pool) {
    const int32_t rows = synthesized.rows > 0 ? synthesized.rows : 0;
    const int32_t cols = synthesized.rows > 0 ? synthesized.cols : 0;
    match_pixel_sets(record.sets, bank, rows, cols, visit_order);
    if (!set_plan_fits(record.plan, bank, rows, cols)) {
        record.plan = make_set_plan(bank, rows, cols);
        record.workspaces.clear();
    }
    if (static_cast<int32_t>(record.workspaces.size()) < threads) record.workspaces.resize(threads);
    // Every thread lays out the workspace it alone writes, at every pixel:
    // from its own allocations, it shares no cache line with another's.
    if (threads == 1) {
        prepare_set_workspace(record.plan, record.workspaces[0]);
        return;
    }
    run_on_every_thread(pool, [&](int32_t thread) {
        if (thread < threads) prepare_set_workspace(record.plan, record.workspaces[thread]);
    });
}

int32_t largest_set(const PixelSets& sets) {
    int32_t largest = 0;
    for (int32_t s = 0; s < set_count(sets); ++s) largest = std::max(largest, sets.set_start[s + 1] - sets.set_start[s]);
    return largest;
}

}  // namespace

int gibbs_set_sweep(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                    AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool) {
    const int32_t updates = image_pixels(synthesized);
    print_sweep_header(visit_order, updates, bank, schedule);
    match_pixel_sets(record.sets, bank, synthesized.rows > 0 ? synthesized.rows : 0, synthesized.cols, visit_order);
    const int32_t threads = std::max(1, std::min(pool.threads, largest_set(record.sets)));
    prepare_record(record, synthesized, bank, visit_order, threads, pool);

    SweepReport report(updates, bank.greylevel);
    SetTeam team;
    team.synthesized = &synthesized;
    team.bank = &bank;
    team.record = &record;
    team.report = &report;
    RunFacts facts;
    facts.processor = processor_features();
    facts.forced = record.forced_target;
    team.kernels = &set_kernels_of(choose_set_target(facts));
    team.temp = schedule.temp;
    team.power = schedule.power;
    team.key = draw_sweep_key();
    team.threads = threads;
    team.sets = set_count(record.sets);
    team.claimed.reset(new std::atomic<int32_t>[static_cast<size_t>(team.sets) + 1]);
    team.done.reset(new std::atomic<int32_t>[static_cast<size_t>(team.sets) + 1]);
    for (int32_t s = 0; s <= team.sets; ++s) {
        team.claimed[s].store(0, std::memory_order_relaxed);
        team.done[s].store(0, std::memory_order_relaxed);
    }
    team.changes.assign(static_cast<size_t>(threads), 0);

    int32_t reported = 0;
    if (threads == 1) {
        run_set_thread(team, 0, entropy_average, reported);
    } else {
        run_on_every_thread(pool, [&](int32_t thread) {
            if (thread < threads) run_set_thread(team, thread, entropy_average, reported);
        });
    }
    if (team.stop.load()) {
        // The pixels committed keep their counts: the histograms stay those of the image.
        apply_set_deltas(record.plan, bank, record.workspaces.data(), threads);
        throw RunInterrupted{};
    }
    report.report(reported, updates, entropy_average);
    int changes = 0;
    for (int32_t c : team.changes) changes += c;
    mexPrintf("DONE with %d updates and %d changes.\n", updates, changes);
    return step_schedule(schedule, changes);
}

int gibbs_set_sweep_reference(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                              AnnealingSchedule& schedule, float& entropy_average) {
    const int32_t updates = image_pixels(synthesized);
    const int32_t levels = bank.greylevel;
    print_sweep_header(visit_order, updates, bank, schedule);
    const PixelSets sets = cut_pixel_sets(bank, synthesized.rows, synthesized.cols, visit_order);
    const uint64_t key = draw_sweep_key();
    SweepReport report(updates, levels);
    std::vector<float> energy(static_cast<size_t>(levels));
    std::vector<double> probability(static_cast<size_t>(levels));
    std::vector<double> cumulative(static_cast<size_t>(levels));
    std::vector<int32_t> drawn;
    int changes = 0;
    for (int32_t s = 0; s < set_count(sets); ++s) {
        const int32_t begin = sets.set_start[s];
        const int32_t end = sets.set_start[s + 1];
        drawn.assign(static_cast<size_t>(end - begin), 0);
        for (int32_t i = begin; i < end; ++i) {
            const int32_t row = sets.cells[i] / sets.cols;
            const int32_t col = sets.cells[i] % sets.cols;
            const int32_t old = synthesized.data[row][col];
            compute_candidate_responses(row, col, synthesized, bank, state);
            compute_candidate_histograms(bank, state);
            candidate_energies(row, col, energy.data(), synthesized, bank, state, schedule.power);
            add_candidate_histogram(old, bank);  // the histograms as they were
            grey_level_probabilities(energy.data(), levels, bank.used_count, schedule.temp, probability.data());
            report.keep(i, probability.data(), old);
            drawn[i - begin] = draw_level_at(stream_deviate(key, static_cast<uint64_t>(i)), probability.data(),
                                             cumulative.data(), levels);
        }
        for (int32_t i = begin; i < end; ++i) {
            const int32_t row = sets.cells[i] / sets.cols;
            const int32_t col = sets.cells[i] % sets.cols;
            const int32_t old = synthesized.data[row][col];
            const int32_t chosen = drawn[i - begin];
            compute_candidate_responses(row, col, synthesized, bank, state);
            compute_candidate_histograms(bank, state);
            candidate_energies(row, col, energy.data(), synthesized, bank, state, schedule.power);
            commit_candidate_responses(row, col, chosen, bank, state);
            add_candidate_histogram(chosen, bank);
            if (chosen != old) ++changes;
            synthesized.data[row][col] = chosen;
        }
        poll_interrupt();
        report.report(begin, end, entropy_average);
    }
    mexPrintf("DONE with %d updates and %d changes.\n", updates, changes);
    return step_schedule(schedule, changes);
}
