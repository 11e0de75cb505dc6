#include "sampler/parallel_sweep.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "sampler/scratch.h"
#include "sampler/update.h"
#include "threads/waits.h"

namespace {

// The steps of stagger that share_starts adds up over threads shares: 0 + 1 + ... + (threads - 1).
int64_t stagger_steps(int32_t threads) { return static_cast<int64_t>(threads) * (threads - 1) / 2; }

int64_t filter_work(const Filter& filter, int32_t levels) {
    const int64_t blocks = (levels + 7) / 8;
    return static_cast<int64_t>(std::max(filter.taps, 0)) * levels + 8 * blocks * std::max(filter.bins, 0) +
           per_filter_work;
}

// Whether the shares are exactly those of starts.
bool same_shares(const SamplerState& state, const std::vector<int32_t>& starts) {
    const int32_t threads = static_cast<int32_t>(starts.size()) - 1;
    if (static_cast<int32_t>(state.shares.size()) != threads) return false;
    for (int32_t t = 0; t < threads; ++t)
        if (state.shares[t].first != starts[t] || state.shares[t].end != starts[t + 1]) return false;
    return true;
}

// Share t holds filters starts[t] ... starts[t + 1] - 1: each share ends
// where the cost before a filter's middle passes its target, share t given
// stagger x t more than share 0.
std::vector<int32_t> share_starts(const std::vector<double>& cost, int32_t threads, double stagger) {
    const int32_t used = static_cast<int32_t>(cost.size());
    double total = 0.0;
    for (double c : cost) total += c;
    const double base = (total - stagger * stagger_steps(threads)) / threads;
    std::vector<int32_t> starts(static_cast<size_t>(threads) + 1, used);
    starts[0] = 0;
    double before = 0.0;
    double target = 0.0;
    int32_t k = 0;
    for (int32_t t = 1; t < threads; ++t) {
        target += base + stagger * (t - 1);
        while (k < used - (threads - t) && (k == starts[t - 1] || before + cost[k] / 2 < target)) before += cost[k++];
        starts[t] = k;
    }
    return starts;
}

// The share of every used filter (-1: none).
std::vector<int32_t> share_owners(const SamplerState& state, int32_t used) {
    std::vector<int32_t> owner(static_cast<size_t>(used), -1);
    for (int32_t t = 0; t < static_cast<int32_t>(state.shares.size()); ++t)
        for (int32_t i = state.shares[t].first; i < state.shares[t].end && i < used; ++i) owner[i] = t;
    return owner;
}

// What the last sweep's measurements say of the shares.
enum class LastSweep {
    unmeasured,  // no measurement of every share, or shares of other filters
    balanced,    // every share's busy time within a tenth of their mean: keep them
    weighed,     // cost[k] = work[k] x the time its share took per unit of work
};

// The shares weighed by the last sweep: a share slower than its work says
// (its filters, or its core) gets fewer filters.
LastSweep weigh_by_last_sweep(const SamplerState& state, const std::vector<int64_t>& work, std::vector<double>& cost) {
    const int32_t threads = static_cast<int32_t>(state.shares.size());
    std::vector<double> busy(static_cast<size_t>(threads));
    double mean = 0.0;
    double most = 0.0;
    int32_t next = 0;
    for (int32_t t = 0; t < threads; ++t) {
        const SamplerShare& share = state.shares[t];
        if (share.sweep_ticks <= 0 || share.first != next || share.end <= share.first) return LastSweep::unmeasured;
        next = share.end;
        busy[t] = static_cast<double>(std::max<int64_t>(share.sweep_ticks - share.idle_ticks, 1));
        mean += busy[t] / threads;
        most = std::max(most, busy[t]);
    }
    if (next != static_cast<int32_t>(work.size())) return LastSweep::unmeasured;
    if (most <= 1.1 * mean) return LastSweep::balanced;
    for (int32_t t = 0; t < threads; ++t) {
        const SamplerShare& share = state.shares[t];
        int64_t units = 0;
        for (int32_t i = share.first; i < share.end; ++i) units += work[i];
        for (int32_t i = share.first; i < share.end; ++i)
            cost[i] = static_cast<double>(work[i]) * busy[t] / static_cast<double>(std::max<int64_t>(units, 1));
    }
    return LastSweep::weighed;
}

// Whether the shares of starts, at the measured costs, would make the
// slowest share a tenth faster than the slowest of the last sweep: smaller
// moves would only follow the noise of the measurements from sweep to sweep.
bool worth_moving(const SamplerState& state, const std::vector<int32_t>& starts, const std::vector<double>& cost) {
    double slowest_now = 0.0;
    double slowest_then = 0.0;
    for (size_t t = 0; t + 1 < starts.size(); ++t) {
        double now = 0.0;
        double then = 0.0;
        for (int32_t i = starts[t]; i < starts[t + 1]; ++i) now += cost[i];
        for (int32_t i = state.shares[t].first; i < state.shares[t].end; ++i) then += cost[i];
        slowest_now = std::max(slowest_now, now);
        slowest_then = std::max(slowest_then, then);
    }
    return slowest_now < 0.9 * slowest_then;
}

// The processor's time-stamp counter where there is one: cheap enough to
// read around every wait of every update.
inline int64_t tick_count() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<int64_t>(__rdtsc());
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// await_count, the time waited added to idle.
void await_count(const std::atomic<uint32_t>& count, uint32_t value, int64_t& idle) {
    if (count_reached(count.load(std::memory_order_acquire), value)) return;
    const int64_t start = tick_count();
    await_count_slowly(count, value);
    idle += tick_count() - start;
}

void wait_for_workers(SweepTeam& team, uint32_t sequence) {
    for (int32_t t = 1; t < team.threads; ++t)
        ::await_count(team.after[share_of_thread(t, team.threads)].count, sequence);
}

// One order, carried out on one thread's share.
void carry_out(SweepTeam& team, SamplerShare& share) {
    const SweepOrder& order = team.order;
    if (order.commit_row >= 0)
        commit_share_update(order.commit_row, order.commit_col, order.commit_grey, *team.bank, *team.state, share);
    if (order.row >= 0)
        evaluate_share_update(order.row, order.col, order.level, *team.bank, *team.state, share, team.power,
                              order.trust_step);
}

uint32_t publish(SweepTeam& team, int32_t row, int32_t col, int32_t level, bool trust_step, bool commit) {
    SweepOrder& order = team.order;
    order.row = row;
    order.col = col;
    order.level = level;
    order.trust_step = trust_step;
    order.commit_row = commit ? team.pending.row : -1;
    order.commit_col = team.pending.col;
    order.commit_grey = team.pending.grey;
    order.next_row = row >= 0 ? team.pending.next_row : -1;
    order.next_col = team.pending.next_col;
    order.next_level = team.pending.next_level;
    team.pending.row = -1;
    team.pending.next_row = -1;
    const uint32_t sequence = order.sequence.load(std::memory_order_relaxed) + 1;
    announce_count(order.sequence, sequence);
    return sequence;
}

void rethrow_failure(SweepTeam& team) {
    for (std::exception_ptr& failure : team.failure)
        if (failure) std::rethrow_exception(failure);
}

// A share's adds to the running sums for one order: those of the share
// before it (before null: the first share, from 0) and its own terms, into
// mine, whose count is announced where a later share awaits it.
struct PassOn {
    SweepTeam& team;
    SamplerShare& share;
    const RunningSums* before;
    RunningSums& mine;
    uint32_t sequence;
    bool announce = true;
    bool passed = false;
};

void pass_sums_on(PassOn& pass) {
    if (pass.before) await_count(pass.before->count, pass.sequence, pass.share.idle_ticks);
    // After a failure the sums are not used: thread 0 rethrows.
    if (!pass.team.failed.load(std::memory_order_relaxed))
        add_share_terms(*pass.team.bank, *pass.team.state, pass.share, pass.before ? pass.before->sums : nullptr,
                        pass.mine.sums);
    if (pass.announce) announce_count(pass.mine.count, pass.sequence);
    pass.passed = true;
}

void pass_when_come(void* context) {
    PassOn& pass = *static_cast<PassOn*>(context);
    if (!pass.passed && count_reached(pass.before->count.load(std::memory_order_acquire), pass.sequence)) pass_sums_on(pass);
}

// The share's look-ahead at the order's next pixel, if it has one, with the
// sums passed on between two filters as soon as they come (the first
// share's before it: it has nothing to wait for).
void look_ahead_passing_on(PassOn& pass) {
    // Once the sums are passed on, thread 0 may draw and publish the next order.
    const SweepOrder& order = pass.team.order;
    const int32_t next_row = order.next_row;
    const int32_t next_col = order.next_col;
    const int32_t next_level = order.next_level;
    const bool look = next_row >= 0 && !pass.team.failed.load(std::memory_order_relaxed);
    if (!pass.before || !look) pass_sums_on(pass);
    LookAheadPoll poll = pass.passed ? LookAheadPoll{} : LookAheadPoll{pass_when_come, &pass};
    // Above eight levels the last share's counts (thread 0's) stop once its
    // sums can be made: the draw waits for nothing else, and the chunks not
    // counted by then are counted at the next update, while the chain of
    // sums runs through the other shares.
    if (!pass.announce && pass.before) {
        poll.until = &pass.before->count;
        poll.until_value = pass.sequence;
    }
    if (look)
        look_ahead_share_update(next_row, next_col, next_level, *pass.team.bank, *pass.team.state, pass.share,
                                pass.team.power, poll);
    if (!pass.passed) pass_sums_on(pass);
}

}  // namespace

int64_t share_work(const FilterBank& bank, const SamplerState& state) {
    int64_t taps_and_bins = 0;
    for (const FilterScratch& s : state.filters)
        if (s.filter >= 0 && static_cast<size_t>(s.filter) < bank.filters.size())
            taps_and_bins += filter_work(bank.filters[s.filter], bank.greylevel) - per_filter_work;
    return taps_and_bins;
}

int32_t share_sampler_filters(const FilterBank& bank, SamplerState& state, int32_t pool_threads) {
    check_sampler_filters(bank, state);
    state.path = choose_run_path(run_facts_of(bank, state, pool_threads));
    const int32_t threads = state.path.threads;
    if (threads < 2) return 1;
    const int32_t used = static_cast<int32_t>(state.filters.size());
    std::vector<int64_t> work(static_cast<size_t>(used));
    int64_t total = 0;
    for (int32_t k = 0; k < used; ++k) total += work[k] = filter_work(bank.filters[state.filters[k].filter], bank.greylevel);

    // The running sums reach share t after t hand-overs and the adds of
    // the shares before it, so share t can do that much more work and be
    // ready just as they arrive: share t is given stagger x t more than
    // share 0. The last share, thread 0's, has no order to wait for but
    // draws once its sums are made, about one hand-over's worth either way.
    const int64_t stagger =
        std::min(share_stagger_work, total / (2 * std::max<int64_t>(stagger_steps(threads), 1) * threads));
    std::vector<double> cost(work.begin(), work.end());
    double stagger_cost = static_cast<double>(stagger);
    bool weighed = false;
    if (static_cast<int32_t>(state.shares.size()) == threads) {
        const LastSweep last = weigh_by_last_sweep(state, work, cost);
        if (last == LastSweep::balanced) return threads;
        weighed = last == LastSweep::weighed;
        if (weighed) {
            double measured = 0.0;
            for (double c : cost) measured += c;
            stagger_cost *= measured / static_cast<double>(total);
        }
    }
    const std::vector<int32_t> starts = share_starts(cost, threads, stagger_cost);
    if (weighed && !worth_moving(state, starts, cost)) return threads;
    if (!same_shares(state, starts)) {
        const std::vector<int32_t> owner_before = share_owners(state, used);
        if (static_cast<int32_t>(state.shares.size()) != threads)
            state.shares.assign(static_cast<size_t>(threads), SamplerShare{});
        for (int32_t t = 0; t < threads; ++t) {
            SamplerShare& share = state.shares[t];
            share.sweep_ticks = share.idle_ticks = 0;  // measured again by the next sweep
            if (share.first == starts[t] && share.end == starts[t + 1]) continue;
            share.first = starts[t];
            share.end = starts[t + 1];
            share.ahead.held = false;
            // Its arena is laid out again for the filters it holds now.
            for (int32_t i = share.first; i < share.end; ++i) state.filters[i].in_arena = false;
        }
        // Each thread lays out its own filters' scratch, so that it is the
        // first to touch it; until then the records hold only their filter.
        const std::vector<int32_t> owner = share_owners(state, used);
        for (int32_t i = 0; i < used; ++i) {
            if (owner[i] == owner_before[i]) continue;
            FilterScratch& scratch = state.filters[i];
            const int32_t filter = scratch.filter;
            scratch = FilterScratch{};
            scratch.filter = filter;
        }
    }
    return threads;
}

void start_sweep_team(SweepTeam& team, FilterBank& bank, SamplerState& state, int32_t threads, float power) {
    team.bank = &bank;
    team.state = &state;
    team.power = power;
    team.threads = threads;
    team.after.reset(new RunningSums[static_cast<size_t>(threads)]);
    team.failure.assign(static_cast<size_t>(threads), nullptr);
    team.started = tick_count();
    for (SamplerShare& share : state.shares) share.sweep_ticks = share.idle_ticks = 0;
    SamplerShare& last = state.shares[share_of_thread(0, threads)];
    last.terms.resize(share_terms_size(bank, state, last));
}

void run_share_worker(SweepTeam& team, int32_t thread) {
    const int64_t started = tick_count();
    const int32_t share_index = share_of_thread(thread, team.threads);
    SamplerShare& share = team.state->shares[share_index];
    try {
        share.terms.resize(share_terms_size(*team.bank, *team.state, share));
    } catch (...) {
        team.failure[thread] = std::current_exception();
        team.failed.store(true, std::memory_order_relaxed);
    }
    for (uint32_t sequence = 1;; ++sequence) {
        await_count(team.order.sequence, sequence, share.idle_ticks);
        if (!team.failed.load(std::memory_order_relaxed)) {
            try {
                carry_out(team, share);
            } catch (...) {
                team.failure[thread] = std::current_exception();
                team.failed.store(true, std::memory_order_relaxed);
            }
        }
        const bool stop = team.order.row < 0;
        RunningSums& mine = team.after[share_index];
        if (stop) {
            share.sweep_ticks = tick_count() - started;
            announce_count(mine.count, sequence);
            return;
        }
        // The sums of the shares before, then this share's terms on them;
        // while they are on their way, the next update's crossings are
        // counted ahead.
        PassOn pass_on{team, share, share_index > 0 ? &team.after[share_index - 1] : nullptr, mine, sequence};
        look_ahead_passing_on(pass_on);
    }
}

void evaluate_shared(SweepTeam& team, int32_t row, int32_t col, int32_t current, bool trust_step, float* energy) {
    const uint32_t sequence = publish(team, row, col, current, trust_step, true);
    const int32_t last = share_of_thread(0, team.threads);
    SamplerShare& share = team.state->shares[last];
    carry_out(team, share);
    // The chain of running sums ends here: nobody awaits thread 0's.
    PassOn pass_on{team, share, &team.after[last - 1], team.after[last], sequence, false};
    look_ahead_passing_on(pass_on);
    if (team.failed.load(std::memory_order_relaxed)) rethrow_failure(team);
    // The sums hold the levels the update weighed, from the first of them.
    std::memcpy(energy + share.range.first, team.after[last].sums, sizeof(float) * static_cast<size_t>(share.range.count()));
}

void stop_sweep_team(SweepTeam& team, bool commit) {
    // No order may change while a worker still reads the last one; the
    // chain ends on thread 0, so no worker awaits it.
    SamplerState& state = *team.state;
    SamplerShare& last = state.shares[share_of_thread(0, team.threads)];
    last.sweep_ticks = tick_count() - team.started;
    const uint32_t last_order = team.order.sequence.load(std::memory_order_relaxed);
    wait_for_workers(team, last_order);
    const bool committed = commit && !team.failed.load(std::memory_order_relaxed);
    const uint32_t sequence = publish(team, -1, -1, 0, false, committed);
    if (committed) carry_out(team, last);
    wait_for_workers(team, sequence);
    for (SamplerShare& share : state.shares) {
        for (int32_t form = 0; form < update_form_count; ++form) {
            state.form_runs[form] += share.form_runs[form];
            share.form_runs[form] = 0;
        }
        for (int32_t use = 0; use < look_ahead_use_count; ++use) {
            state.look_ahead_runs[use] += share.look_ahead_runs[use];
            share.look_ahead_runs[use] = 0;
        }
    }
    if (commit) rethrow_failure(team);
}
