#include "sampler/set_sweep.h"

#include <algorithm>
#include <chrono>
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

// How long a thread with no step free spins before it sleeps: a few steps.
constexpr std::chrono::microseconds spin_before_sleep{50};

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

// A place's steps within its set, in its stage byte: counted by any thread;
// drawn by any thread once counted and its run is open (its moves added);
// committed by any thread once drawn. Every thread first takes the places
// of its own, then whatever of the others' is free, so that a slow or
// descheduled thread holds back only the piece of work it has taken. A
// thread owns the pixels of a band of columns: the response cells of
// neighbouring pixels, which consecutive sets count and commit, stay in the
// cache of fewer cores, while the pixels of a run (along the rows) spread
// over every band.
enum PlaceStage : uint8_t {
    place_free,
    place_counting,
    place_counted,
    place_drawing,
    place_drawn,
    place_committing,
    place_committed
};

// One set's progress. Each counter on a line of its own, since every thread
// polls them.
struct SetProgress {
    alignas(64) std::atomic<int32_t> open{0};       // the end of the run open for drawing
    alignas(64) std::atomic<int32_t> settled{0};    // places drawn, their moves added
    alignas(64) std::atomic<int32_t> committed{0};  // places committed
};

struct alignas(64) ThreadChanges {
    int32_t changes = 0;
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
    int32_t run;                                   // set_run_pixels
    std::unique_ptr<SetProgress[]> progress;       // per set
    std::unique_ptr<std::atomic<uint8_t>[]> stage;  // per place in the order: its PlaceStage
    std::unique_ptr<ThreadChanges[]> changes;      // per thread
    std::vector<int32_t> own;                      // per set, per thread: the places it owns, in order
    std::vector<int32_t> own_start;                // where set s's thread t's places start in own: s x threads + t
    std::vector<int32_t> slot;                     // per place in the order: its draft in record->drafts
    std::vector<std::vector<int32_t>> pending;     // per thread: count_ahead's places of the set that ends
    std::vector<uint8_t> meets;                    // per offset round the wrap (row x cols + col): 1 where two
                                                   // pixels that far apart share a response cell
    std::atomic<uint32_t> complete{0};             // sets done (more once stopped)
    std::atomic<bool> stop{false};
    alignas(64) std::atomic<uint32_t> steps{0};    // steps done (and stops), for the threads that sleep on it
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

// A thread owns the pixels of a band of columns.
int32_t owner_of(const PixelSets& sets, int32_t i, int32_t threads) {
    return static_cast<int32_t>(static_cast<int64_t>(sets.cells[i] % sets.cols) * threads / sets.cols);
}

// The places of each set by the thread that owns them.
void share_out_places(SetTeam& team) {
    const PixelSets& sets = team.record->sets;
    const int32_t threads = team.threads;
    team.own.resize(sets.cells.size());
    team.own_start.assign(static_cast<size_t>(team.sets) * threads + 1, 0);
    std::vector<int32_t> next(static_cast<size_t>(threads));
    for (int32_t s = 0; s < team.sets; ++s) {
        const int32_t begin = set_begin(team, s);
        const int32_t size = set_size(team, s);
        int32_t* start = team.own_start.data() + static_cast<size_t>(s) * threads;
        std::fill(next.begin(), next.end(), 0);
        for (int32_t j = 0; j < size; ++j) ++next[owner_of(sets, begin + j, threads)];
        int32_t place = begin;
        for (int32_t t = 0; t < threads; ++t) {
            start[t] = place;
            place += next[t];
            next[t] = start[t];
        }
        for (int32_t j = 0; j < size; ++j) team.own[next[owner_of(sets, begin + j, threads)]++] = j;
    }
    team.own_start.back() = static_cast<int32_t>(sets.cells.size());
    // Each thread's own places take the same drafts set after set, which
    // stay in its core's cache; consecutive sets take two sets of drafts,
    // as a set's counts may begin while the set before ends.
    int32_t most = 0;
    for (size_t k = 0; k + 1 < team.own_start.size(); ++k)
        most = std::max(most, team.own_start[k + 1] - team.own_start[k]);
    team.slot.resize(sets.cells.size());
    for (int32_t s = 0; s < team.sets; ++s)
        for (int32_t t = 0; t < threads; ++t) {
            const size_t k = static_cast<size_t>(s) * threads + t;
            for (int32_t p = team.own_start[k]; p < team.own_start[k + 1]; ++p)
                team.slot[set_begin(team, s) + team.own[p]] = ((s & 1) * threads + t) * most + (p - team.own_start[k]);
        }
    std::vector<PixelDraft>& drafts = team.record->drafts;
    const size_t needed = 2 * static_cast<size_t>(threads) * most;
    if (drafts.size() < needed) {
        const size_t had = drafts.size();
        drafts.resize(needed);
        for (size_t d = had; d < needed; ++d) prepare_pixel_draft(team.record->plan, drafts[d]);
    }
}

PixelDraft& draft_of(SetTeam& team, int32_t i) { return team.record->drafts[team.slot[i]]; }

// The offsets at which two pixels' updates share a response cell, round the wrap.
void mark_meetings(SetTeam& team) {
    const PixelSets& sets = team.record->sets;
    team.meets.assign(static_cast<size_t>(sets.rows) * sets.cols, 0);
    const auto wrap = [](int32_t value, int32_t side) { return (value % side + side) % side; };
    for (size_t n = 0; n + 1 < sets.conflicts.size(); n += 2)
        for (int32_t sign : {1, -1})
            team.meets[static_cast<size_t>(wrap(sign * sets.conflicts[n], sets.rows)) * sets.cols +
                       wrap(sign * sets.conflicts[n + 1], sets.cols)] = 1;
}

// Whether the pixels at places i and k share a response cell.
bool places_meet(const SetTeam& team, int32_t i, int32_t k) {
    const PixelSets& sets = team.record->sets;
    const int32_t a = sets.cells[i];
    const int32_t b = sets.cells[k];
    const int32_t row = (b / sets.cols - a / sets.cols + sets.rows) % sets.rows;
    const int32_t col = (b % sets.cols - a % sets.cols + sets.cols) % sets.cols;
    return team.meets[static_cast<size_t>(row) * sets.cols + col] != 0;
}

// Whether this thread moved the place from one stage to the next.
bool claim(std::atomic<uint8_t>& stage, PlaceStage from, PlaceStage to) {
    uint8_t seen = stage.load(std::memory_order_relaxed);
    if (seen != from) return false;
    return stage.compare_exchange_strong(seen, to, std::memory_order_acq_rel, std::memory_order_relaxed);
}

void count_place(SetTeam& team, SetWorkspace& ws, int32_t begin, int32_t j) {
    count_at(team, ws, begin + j, draft_of(team, begin + j));
    team.stage[begin + j].store(place_counted, std::memory_order_release);
}

// Place j of set s, claimed for its draw: drawn against the counts its run
// sees and its moves added; the last of its run publishes them and opens the
// next run.
void draw_place(SetTeam& team, int32_t thread, uint32_t s, int32_t j) {
    SetProgress& progress = team.progress[s];
    SetSweepRecord& record = *team.record;
    const int32_t i = set_begin(team, s) + j;
    PixelDraft& draft = draft_of(team, i);
    DrawScratch& scratch = record.scratch[thread];
    team.kernels->draw_pixel(record.bins, record.moves, draft, stream_deviate(team.key, static_cast<uint64_t>(i)),
                             team.bank->used_count, team.temp, team.power, scratch);
    team.report->keep(i, scratch.probability.data(), draft.old);
    team.changes[thread].changes += add_moves_atomically(draft, record.bins.levels, record.moves);
    const int32_t open = progress.open.load(std::memory_order_relaxed);
    if (progress.settled.fetch_add(1, std::memory_order_acq_rel) + 1 == open) {
        publish_set_moves(record.moves);
        progress.open.store(std::min(open + team.run, set_size(team, s)), std::memory_order_release);
    }
    // Only now may its commit, and so the set's end, come.
    team.stage[i].store(place_drawn, std::memory_order_release);
}

// Place j of set s, claimed for its commit once drawn: its responses and
// level written; the last of the set applies the moves and opens the next
// set.
void commit_place(SetTeam& team, int32_t thread, uint32_t s, int32_t j) {
    SetSweepRecord& record = *team.record;
    const int32_t i = set_begin(team, s) + j;
    commit_at(team, record.workspaces[thread], i, draft_of(team, i));
    team.stage[i].store(place_committed, std::memory_order_release);
    if (team.progress[s].committed.fetch_add(1, std::memory_order_acq_rel) + 1 == set_size(team, s)) {
        apply_set_moves(record.bins, record.moves, *team.bank);
        announce_count(team.complete, s + 1);
    }
}

// The thread a test makes slow sleeps after each piece of its work.
void slow_down(const SetTeam& team, int32_t thread) {
    if (team.record->slow_thread == thread) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The first place from `from` on, stepping through the list of places
// (nullptr: every place in order), whose stage is not yet past `stage`.
// Stages only advance, so a cursor never looks back.
int32_t next_at(const std::atomic<uint8_t>* stage, const int32_t* places, int32_t from, int32_t end, uint8_t past) {
    while (from < end && stage[places ? places[from] : from].load(std::memory_order_relaxed) > past) ++from;
    return from;
}

// Where one thread stands in a set: the places before each cursor are past
// the stage it takes.
struct SetCursors {
    const int32_t* own;  // the thread's own places
    int32_t own_end;
    int32_t own_count, own_draw, own_commit;
    int32_t any_count = 0, any_draw = 0, any_commit = 0;
};

enum class Step { taken, none_free, set_taken };

// One step of set s taken by this thread, if one is free: its own draws
// first (the order waits on them), then its own counts, its own commits, and
// then the others' draws, counts and commits.
Step take_a_step(SetTeam& team, int32_t thread, uint32_t s, SetCursors& at) {
    const int32_t begin = set_begin(team, s);
    const int32_t size = set_size(team, s);
    std::atomic<uint8_t>* stage = team.stage.get() + begin;
    const int32_t* own = at.own;
    const int32_t open = team.progress[s].open.load(std::memory_order_acquire);
    at.own_draw = next_at(stage, own, at.own_draw, at.own_end, place_counted);
    if (at.own_draw < at.own_end && own[at.own_draw] < open &&
        claim(stage[own[at.own_draw]], place_counted, place_drawing)) {
        const int32_t j = own[at.own_draw];
        draw_place(team, thread, s, j);
        // Its cells are still in this core's cache.
        if (claim(stage[j], place_drawn, place_committing)) commit_place(team, thread, s, j);
        return Step::taken;
    }
    SetWorkspace& ws = team.record->workspaces[thread];
    at.own_count = next_at(stage, own, at.own_count, at.own_end, place_free);
    if (at.own_count < at.own_end && claim(stage[own[at.own_count]], place_free, place_counting)) {
        count_place(team, ws, begin, own[at.own_count]);
        return Step::taken;
    }
    at.own_commit = next_at(stage, own, at.own_commit, at.own_end, place_drawn);
    if (at.own_commit < at.own_end && claim(stage[own[at.own_commit]], place_drawn, place_committing)) {
        commit_place(team, thread, s, own[at.own_commit]);
        return Step::taken;
    }
    at.any_commit = next_at(stage, nullptr, at.any_commit, size, place_drawn);
    if (at.any_commit >= size) return Step::set_taken;
    at.any_draw = next_at(stage, nullptr, at.any_draw, size, place_counted);
    for (int32_t j = at.any_draw; j < open; ++j)
        if (claim(stage[j], place_counted, place_drawing)) {
            draw_place(team, thread, s, j);
            return Step::taken;
        }
    at.any_count = next_at(stage, nullptr, at.any_count, size, place_free);
    if (at.any_count < size && claim(stage[at.any_count], place_free, place_counting)) {
        count_place(team, ws, begin, at.any_count);
        return Step::taken;
    }
    for (int32_t j = at.any_commit; j < size; ++j)
        if (claim(stage[j], place_drawn, place_committing)) {
            commit_place(team, thread, s, j);
            return Step::taken;
        }
    return Step::none_free;
}

// One thread's part of set s, until every step of it is taken.
void work_on_set(SetTeam& team, int32_t thread, uint32_t s) {
    const size_t first = static_cast<size_t>(s) * team.threads + thread;
    SetCursors at{team.own.data(), team.own_start[first + 1], team.own_start[first], team.own_start[first],
                  team.own_start[first]};
    int32_t idle = 0;
    std::chrono::steady_clock::time_point idle_since;
    for (;;) {
        const uint32_t steps = team.steps.load(std::memory_order_acquire);
        const Step step = take_a_step(team, thread, s, at);
        if (step == Step::set_taken) return;
        if (step == Step::taken) {
            idle = 0;
            advance_count(team.steps);
            slow_down(team, thread);
            continue;
        }
        if (team.stop.load(std::memory_order_acquire)) return;
        // What is left is under way on other threads. A wait longer than
        // a few steps means that a thread holding one has lost its CPU to
        // other work: this thread sleeps until a step is done, so that the
        // scheduler may move that thread to the CPU it leaves idle.
        if (idle++ == 0) idle_since = std::chrono::steady_clock::now();
        if (idle % 16 != 0 || std::chrono::steady_clock::now() - idle_since < spin_before_sleep)
            cpu_relax();
        else
            team.steps.wait(steps, std::memory_order_acquire);
    }
}

// While set s ends on other threads: this thread's own places of the next
// set counted, those whose cells no place of s still to be committed writes.
void count_ahead(SetTeam& team, int32_t thread, uint32_t s) {
    const uint32_t next = s + 1;
    if (static_cast<int32_t>(next) >= team.sets) return;
    const int32_t begin = set_begin(team, s);
    const int32_t size = set_size(team, s);
    const int32_t next_begin = set_begin(team, next);
    const size_t first = static_cast<size_t>(next) * team.threads + thread;
    const int32_t end = team.own_start[first + 1];
    SetWorkspace& ws = team.record->workspaces[thread];
    std::vector<int32_t>& pending = team.pending[thread];
    const auto since = std::chrono::steady_clock::now();
    for (int32_t at = team.own_start[first]; at < end;) {
        if (count_reached(team.complete.load(std::memory_order_acquire), next)) return;
        pending.clear();
        for (int32_t j = 0; j < size; ++j)
            if (team.stage[begin + j].load(std::memory_order_acquire) != place_committed) pending.push_back(begin + j);
        bool took = false;
        for (int32_t k = at; k < end && !took; ++k) {
            const int32_t i = next_begin + team.own[k];
            if (team.stage[i].load(std::memory_order_relaxed) != place_free) {
                if (k == at) ++at;
                continue;
            }
            bool meets = false;
            for (int32_t p : pending) meets = meets || places_meet(team, p, i);
            if (meets || !claim(team.stage[i], place_free, place_counting)) continue;
            count_place(team, ws, next_begin, team.own[k]);
            took = true;
        }
        // The places left meet some of the last places of s: a while, as
        // those commits come in.
        if (!took) {
            if (std::chrono::steady_clock::now() - since >= spin_before_sleep) return;
            cpu_relax();
        }
    }
}

// One thread's part until the sets run out. Thread 0 also reports the sets
// done and asks for interrupts between sets.
void run_set_thread(SetTeam& team, int32_t thread, float& entropy_average, int32_t& reported) {
    const PixelSets& sets = team.record->sets;
    uint32_t s = team.complete.load(std::memory_order_acquire);
    while (static_cast<int32_t>(s) < team.sets && !team.stop.load(std::memory_order_acquire)) {
        work_on_set(team, thread, s);
        count_ahead(team, thread, s);
        await_count(team.complete, s + 1);
        s = team.complete.load(std::memory_order_acquire);
        if (thread == 0 && !team.stop.load(std::memory_order_acquire)) {
            const int32_t upto = sets.set_start[std::min<int32_t>(static_cast<int32_t>(s), team.sets)];
            team.report->report(reported, upto, entropy_average);
            reported = upto;
            if (interrupt_requested()) {
                team.stop.store(true, std::memory_order_release);
                advance_count(team.complete);
                advance_count(team.steps);
            }
        }
    }
}

// After a stop: the places drawn but not committed are committed and the
// moves applied, so that the image, its responses and its counts agree.
void commit_the_drawn(SetTeam& team) {
    SetWorkspace& ws = team.record->workspaces[0];
    for (int32_t s = 0; s < team.sets; ++s) {
        const int32_t begin = set_begin(team, s);
        for (int32_t j = 0; j < set_size(team, s); ++j)
            if (team.stage[begin + j].load(std::memory_order_relaxed) == place_drawn)
                commit_at(team, ws, begin + j, draft_of(team, begin + j));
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
    team.stage.reset(new std::atomic<uint8_t>[static_cast<size_t>(updates) + 1]);
    for (int32_t i = 0; i <= updates; ++i) team.stage[i].store(place_free, std::memory_order_relaxed);
    team.changes.reset(new ThreadChanges[static_cast<size_t>(threads)]);
    share_out_places(team);
    mark_meetings(team);
    team.pending.resize(static_cast<size_t>(threads));
    for (std::vector<int32_t>& pending : team.pending) pending.reserve(static_cast<size_t>(largest_set(record.sets)));

    int32_t reported = 0;
    if (threads == 1) {
        run_set_thread(team, 0, entropy_average, reported);
    } else {
        run_on_every_thread(pool, [&](int32_t thread) {
            if (thread < threads) run_set_thread(team, thread, entropy_average, reported);
        });
    }
    for (int32_t t = 0; t < threads; ++t) record.moves.changes += team.changes[t].changes;
    if (team.stop.load()) {
        commit_the_drawn(team);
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
