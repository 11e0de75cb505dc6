#include "sampler/set_sweep.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "host/host.h"
#include "host/interrupt.h"
#include "sampler/candidates.h"
#include "sampler/kernels/set_kernels.h"
#include "sampler/pixel_streams.h"
#include "sampler/set_draws.h"
#include "sampler/sweep.h"
#include "threads/waits.h"

namespace {

constexpr int32_t entropy_updates = 99;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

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
    bool quiet = false;              // no console lines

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
        if (quiet) return;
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

// One set's progress. Its pixels go through three steps: counted by any
// thread, drawn by any thread once counted and their run is open, committed
// by any thread once their run is drawn. Each counter on a line of its own,
// since every thread polls them.
struct SetProgress {
    alignas(64) std::atomic<int32_t> count{0};      // pixels handed out for counting
    alignas(64) std::atomic<int32_t> draw{0};       // pixels handed out for drawing
    alignas(64) std::atomic<int32_t> open{0};       // the end of the run open for drawing
    alignas(64) std::atomic<int32_t> drawn{0};      // pixels drawn
    alignas(64) std::atomic<int32_t> closed{0};     // pixels of the runs drawn, their moves kept
    alignas(64) std::atomic<int32_t> commit{0};     // closed pixels handed out for commit
    alignas(64) std::atomic<int32_t> committed{0};  // pixels committed
};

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
    int32_t run;                                     // set_run_pixels
    std::unique_ptr<SetProgress[]> progress;         // per set
    std::unique_ptr<std::atomic<uint8_t>[]> counted;  // per place in the order
    std::atomic<uint32_t> complete{0};               // sets done (more once stopped)
    std::atomic<bool> stop{false};
};

int32_t set_begin(const SetTeam& team, uint32_t s) { return team.record->sets.set_start[s]; }
int32_t set_size(const SetTeam& team, uint32_t s) {
    return team.record->sets.set_start[s + 1] - team.record->sets.set_start[s];
}

void count_at(SetTeam& team, SetWorkspace& ws, int32_t i, PixelDraft& draft) {
    const PixelSets& sets = team.record->sets;
    const int32_t row = sets.cells[i] / sets.cols;
    const int32_t col = sets.cells[i] % sets.cols;
    draft.old = team.synthesized->data[row][col];
    team.kernels->count_pixel(team.record->plan, *team.bank, row, col, draft.old, ws, draft);
}

void commit_at(SetTeam& team, SetWorkspace& ws, int32_t i, const PixelDraft& draft) {
    const PixelSets& sets = team.record->sets;
    const int32_t row = sets.cells[i] / sets.cols;
    const int32_t col = sets.cells[i] % sets.cols;
    team.kernels->commit_responses(team.record->plan, *team.bank, row, col, draft.old, draft.chosen, ws);
    team.synthesized->data[row][col] = draft.chosen;
}

// The open run is drawn: its moves kept, its pixels left to the commits and
// the next run opened.
void close_run(SetTeam& team, uint32_t s, int32_t end) {
    SetProgress& progress = team.progress[s];
    SetSweepRecord& record = *team.record;
    for (int32_t j = progress.closed.load(std::memory_order_relaxed); j < end; ++j)
        add_moves(record.drafts[j], record.bins.levels, record.moves);
    progress.closed.store(end, std::memory_order_release);
    progress.open.store(std::min(end + team.run, set_size(team, s)), std::memory_order_release);
}

// A draw of set s if its next pixel is counted and in the open run; whether one was made.
bool draw_one(SetTeam& team, DrawScratch& scratch, uint32_t s) {
    SetProgress& progress = team.progress[s];
    const int32_t open = progress.open.load(std::memory_order_acquire);
    int32_t d = progress.draw.load(std::memory_order_relaxed);
    const int32_t i = set_begin(team, s) + d;
    if (d >= open || !team.counted[i].load(std::memory_order_acquire)) return false;
    if (!progress.draw.compare_exchange_strong(d, d + 1, std::memory_order_relaxed)) return true;
    PixelDraft& draft = team.record->drafts[d];
    team.kernels->draw_pixel(team.record->bins, team.record->moves, draft,
                             stream_deviate(team.key, static_cast<uint64_t>(i)), team.bank->used_count, team.temp,
                             team.power, scratch);
    team.report->keep(i, scratch.probability.data(), draft.old);
    if (progress.drawn.fetch_add(1, std::memory_order_acq_rel) + 1 == open) close_run(team, s, open);
    return true;
}

// Commits of closed pixels of set s, a slice if one is free; whether one was.
bool commit_some(SetTeam& team, SetWorkspace& ws, uint32_t s, int32_t slice) {
    SetProgress& progress = team.progress[s];
    int32_t first = progress.commit.load(std::memory_order_relaxed);
    const int32_t closed = progress.closed.load(std::memory_order_acquire);
    if (first >= closed) return false;
    const int32_t end = std::min(first + slice, closed);
    if (!progress.commit.compare_exchange_strong(first, end, std::memory_order_relaxed)) return true;
    const int32_t begin = set_begin(team, s);
    for (int32_t j = first; j < end; ++j) commit_at(team, ws, begin + j, team.record->drafts[j]);
    if (progress.committed.fetch_add(end - first, std::memory_order_acq_rel) + (end - first) == set_size(team, s)) {
        apply_set_moves(team.record->bins, team.record->moves, *team.bank);
        announce_count(team.complete, s + 1);
    }
    return true;
}

// One thread's part until the sets run out: the open run's draws first (the
// order waits on them), else the set's counts, else its commits. Thread 0
// also reports the sets done and asks for interrupts between sets.
void run_set_thread(SetTeam& team, int32_t thread, float& entropy_average, int32_t& reported) {
    const PixelSets& sets = team.record->sets;
    SetWorkspace& ws = team.record->workspaces[thread];
    DrawScratch& scratch = team.record->scratch[thread];
    uint32_t s = team.complete.load(std::memory_order_acquire);
    int32_t idle = 0;
    while (static_cast<int32_t>(s) < team.sets && !team.stop.load(std::memory_order_acquire)) {
        SetProgress& progress = team.progress[s];
        const int32_t begin = set_begin(team, s);
        const int32_t size = set_size(team, s);
        const int32_t slice = std::clamp(size / (4 * team.threads), 1, 8);
        if (draw_one(team, scratch, s)) {
            idle = 0;
            continue;
        }
        if (progress.count.load(std::memory_order_relaxed) < size) {
            const int32_t first = progress.count.fetch_add(slice, std::memory_order_relaxed);
            if (first < size) {
                const int32_t end = std::min(first + slice, size);
                for (int32_t j = first; j < end; ++j) {
                    count_at(team, ws, begin + j, team.record->drafts[j]);
                    team.counted[begin + j].store(1, std::memory_order_release);
                }
                idle = 0;
                continue;
            }
        }
        if (commit_some(team, ws, s, slice)) {
            idle = 0;
            continue;
        }
        if (progress.commit.load(std::memory_order_relaxed) < size) {
            // The draws of the open run are under way on other threads.
            if (++idle < 4096)
                cpu_relax();
            else
                std::this_thread::yield();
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

// After a stop: the pixels of closed runs not yet committed are committed,
// so that the image, its responses and its counts agree.
void commit_the_closed(SetTeam& team) {
    SetWorkspace& ws = team.record->workspaces[0];
    for (int32_t s = 0; s < team.sets; ++s) {
        SetProgress& progress = team.progress[s];
        const int32_t begin = set_begin(team, s);
        for (int32_t j = progress.commit.load(); j < progress.closed.load(); ++j)
            commit_at(team, ws, begin + j, team.record->drafts[j]);
    }
    apply_set_moves(team.record->bins, team.record->moves, *team.bank);
}

int32_t largest_set(const PixelSets& sets) {
    int32_t largest = 0;
    for (int32_t s = 0; s < set_count(sets); ++s) largest = std::max(largest, sets.set_start[s + 1] - sets.set_start[s]);
    return largest;
}

// The record laid out for this image, bank and number of threads.
void prepare_record(SetSweepRecord& record, const Image& synthesized, const FilterBank& bank, int32_t visit_order,
                    int32_t threads) {
    const int32_t rows = synthesized.rows > 0 ? synthesized.rows : 0;
    const int32_t cols = synthesized.rows > 0 ? synthesized.cols : 0;
    match_pixel_sets(record.cut, bank, rows, cols, visit_order);
    if (!set_plan_fits(record.plan, bank, rows, cols)) {
        record.plan = make_set_plan(bank, rows, cols);
        record.bins = make_set_bins(record.plan);
        record.workspaces.clear();
        record.scratch.clear();
    }
    if (static_cast<int32_t>(record.workspaces.size()) < threads) {
        record.workspaces.resize(threads);
        record.scratch.resize(threads);
    }
    for (SetWorkspace& ws : record.workspaces) prepare_set_workspace(record.plan, ws);
    for (DrawScratch& scratch : record.scratch) prepare_draw_scratch(record.bins, scratch);
    record.drafts.resize(static_cast<size_t>(largest_set(record.cut)));
    for (PixelDraft& draft : record.drafts) prepare_pixel_draft(record.plan, draft);
    set_bin_targets(record.bins, bank);
    prepare_set_moves(record.bins, bank, record.moves);
}

}  // namespace

namespace {

int sweep_over_sets(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                    AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool, bool console) {
    const int32_t updates = image_pixels(synthesized);
    if (console) print_sweep_header(visit_order, updates, bank, schedule);
    match_pixel_sets(record.cut, bank, synthesized.rows > 0 ? synthesized.rows : 0, synthesized.cols, visit_order);
    const int32_t threads = std::max(1, std::min(pool.threads, largest_set(record.cut)));
    prepare_record(record, synthesized, bank, visit_order, threads);
    const uint64_t key = draw_sweep_key();
    order_pixel_sets(record.cut, key, record.sets);

    SweepReport report(updates, bank.greylevel);
    report.quiet = !console;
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
    team.key = key;
    team.threads = threads;
    team.sets = set_count(record.sets);
    team.run = set_run_pixels(updates);
    team.progress.reset(new SetProgress[static_cast<size_t>(team.sets) + 1]);
    for (int32_t s = 0; s < team.sets; ++s)
        team.progress[s].open.store(std::min(team.run, set_size(team, s)), std::memory_order_relaxed);
    team.counted.reset(new std::atomic<uint8_t>[static_cast<size_t>(updates) + 1]);
    for (int32_t i = 0; i <= updates; ++i) team.counted[i].store(0, std::memory_order_relaxed);

    int32_t reported = 0;
    if (threads == 1) {
        run_set_thread(team, 0, entropy_average, reported);
    } else {
        run_on_every_thread(pool, [&](int32_t thread) {
            if (thread < threads) run_set_thread(team, thread, entropy_average, reported);
        });
    }
    if (team.stop.load()) {
        commit_the_closed(team);
        throw RunInterrupted{};
    }
    report.report(reported, updates, entropy_average);
    const int changes = record.moves.changes;
    if (console) mexPrintf("DONE with %d updates and %d changes.\n", updates, changes);
    return step_schedule(schedule, changes);
}

}  // namespace

int gibbs_set_sweep(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                    AnnealingSchedule& schedule, float& entropy_average, ThreadPool& pool) {
    return sweep_over_sets(synthesized, bank, record, visit_order, schedule, entropy_average, pool, true);
}

void quiet_set_sweep(Image& synthesized, FilterBank& bank, SetSweepRecord& record, int32_t visit_order,
                     AnnealingSchedule& schedule, ThreadPool& pool) {
    float entropy_average = 0.0f;
    sweep_over_sets(synthesized, bank, record, visit_order, schedule, entropy_average, pool, false);
}

int gibbs_set_sweep_reference(Image& synthesized, FilterBank& bank, SamplerState& state, int32_t visit_order,
                              AnnealingSchedule& schedule, float& entropy_average) {
    const int32_t updates = image_pixels(synthesized);
    const int32_t levels = bank.greylevel;
    print_sweep_header(visit_order, updates, bank, schedule);
    const uint64_t key = draw_sweep_key();
    PixelSets sets;
    order_pixel_sets(cut_pixel_sets(bank, synthesized.rows, synthesized.cols, visit_order), key, sets);
    const SetPlan plan = make_set_plan(bank, sets.rows, sets.cols);
    const int32_t run = set_run_pixels(updates);
    SweepReport report(updates, levels);
    SetBins bins = make_set_bins(plan);
    set_bin_targets(bins, bank);
    DrawScratch scratch;
    prepare_draw_scratch(bins, scratch);
    SetMoves moves;
    prepare_set_moves(bins, bank, moves);
    std::vector<PixelDraft> drafts(static_cast<size_t>(largest_set(sets)));
    for (PixelDraft& draft : drafts) prepare_pixel_draft(plan, draft);
    std::vector<int32_t> hist(plan.hist_size);
    std::vector<float> energy(static_cast<size_t>(levels));
    for (int32_t s = 0; s < set_count(sets); ++s) {
        const int32_t begin = sets.set_start[s];
        const int32_t end = sets.set_start[s + 1];
        for (int32_t i = begin; i < end; ++i) {
            PixelDraft& draft = drafts[i - begin];
            const int32_t row = sets.cells[i] / sets.cols;
            const int32_t col = sets.cells[i] % sets.cols;
            draft.old = synthesized.data[row][col];
            compute_candidate_responses(row, col, synthesized, bank, state);
            compute_candidate_histograms(bank, state);
            for (const SetFilterPlan& fp : plan.filters) {
                const Filter& f = bank.filters[fp.filter];
                for (int32_t g = 0; g < levels; ++g)
                    for (int32_t b = 0; b < fp.bins; ++b)
                        hist[fp.hist_base + static_cast<size_t>(g) * fp.bins + b] = static_cast<int32_t>(f.cand_hist[g][b]);
            }
            keep_level_counts(plan, hist.data(), draft);
        }
        // Run by run, each against the counts the earlier runs left.
        for (int32_t first = begin; first < end; first += run) {
            const int32_t last = std::min(first + run, end);
            for (int32_t i = first; i < last; ++i) {
                PixelDraft& draft = drafts[i - begin];
                draw_set_pixel(bins, moves, draft, stream_deviate(key, static_cast<uint64_t>(i)), bank.used_count,
                               schedule.temp, schedule.power, scratch);
                report.keep(i, scratch.probability.data(), draft.old);
            }
            for (int32_t i = first; i < last; ++i) add_moves(drafts[i - begin], levels, moves);
        }
        for (int32_t i = begin; i < end; ++i) {
            const PixelDraft& draft = drafts[i - begin];
            const int32_t row = sets.cells[i] / sets.cols;
            const int32_t col = sets.cells[i] % sets.cols;
            compute_candidate_responses(row, col, synthesized, bank, state);
            compute_candidate_histograms(bank, state);
            candidate_energies(row, col, energy.data(), synthesized, bank, state, schedule.power);
            commit_candidate_responses(row, col, draft.chosen, bank, state);
            add_candidate_histogram(draft.chosen, bank);
            synthesized.data[row][col] = draft.chosen;
        }
        forget_set_moves(bins, bank, moves);  // the commits kept syn_hist
        poll_interrupt();
        report.report(begin, end, entropy_average);
    }
    mexPrintf("DONE with %d updates and %d changes.\n", updates, moves.changes);
    return step_schedule(schedule, moves.changes);
}
