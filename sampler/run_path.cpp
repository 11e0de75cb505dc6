/*
 * Turns the facts of a run into the choices its sweeps follow, most with a reason in words.
 * run_facts_of gathers the facts; choose_run_path settles the target, then the threads, which
 * depend on it, then the two look-ahead flags, which depend on both. choose_set_target uses the
 * target rule alone, and describe_run_path puts the finished record into words.
 */
#include "sampler/run_path.h"

#include <algorithm>

#include "sampler/kernels/kernels.h"
#include "sampler/parallel_sweep.h"
#include "sampler/state.h"
#include "sampler/tap_prefetch.h"

namespace {

// The reason points to a string literal, so RunPath can keep the pointer without owning it.
struct TargetChoice {
    KernelTarget target;
    const char* reason;
};

// The first rule that holds decides. A forced avx2 has no test of its own: it goes through the
// processor check and ends at the portable kernels if that fails.
TargetChoice choose_target(const RunFacts& facts) {
    if (facts.forced == KernelTarget::candidate_operations)
        return {KernelTarget::candidate_operations, "asked for"};
    if (facts.forced == KernelTarget::portable) return {KernelTarget::portable, "asked for"};
#if DORVANE_HAVE_AVX2_KERNELS
    if (facts.processor.avx2_fma) return {KernelTarget::avx2, "the processor has AVX2 and FMA"};
#endif
    // The target is portable either way from here; this only picks the reason given.
    if (portable_kernels_asked()) return {KernelTarget::portable, "DORVANE_KERNELS=portable"};
    return {KernelTarget::portable, "the processor lacks AVX2 or FMA"};
}

struct ThreadsChoice {
    int32_t threads;
    const char* reason;
};

// At most one thread per min_share_work of the filters' taps and bins, per
// used filter and per thread of the pool.
ThreadsChoice choose_threads(const RunFacts& facts, KernelTarget target) {
    // The tests run in order and the first that holds gives the reason, so a pool of one thread is
    // reported as such whatever the target.
    if (facts.pool_threads < 2) return {1, "one thread in the pool"};
    if (target == KernelTarget::candidate_operations) return {1, "the candidate operations have no share form"};
    if (facts.levels > max_share_levels) return {1, "more grey levels than a share's sums hold"};
    // The division rounds down, so a thread is added only for a full min_share_work. Work of 3.5
    // times that, 6 used filters and 8 pool threads give min(8, 6, 3) = 3.
    const int64_t threads =
        std::min<int64_t>({facts.pool_threads, facts.used_filters, facts.share_work / min_share_work});
    // Also reached with no used filters or only one, where the minimum is 0 or 1.
    if (threads < 2) return {1, "too little work to share"};
    if (threads < facts.pool_threads) return {static_cast<int32_t>(threads), "as many as the work fills"};
    return {static_cast<int32_t>(threads), "every thread of the pool"};
}

}  // namespace

const char* kernel_target_name(KernelTarget target) {
    switch (target) {
        case KernelTarget::candidate_operations:
            return "candidate operations";
        case KernelTarget::portable:
            return "portable kernels";
        case KernelTarget::avx2:
            return "avx2 kernels";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

RunPath choose_run_path(const RunFacts& facts) {
    RunPath path;
    const TargetChoice target = choose_target(facts);
    path.target = target.target;
    path.target_reason = target.reason;
    const ThreadsChoice threads = choose_threads(facts, path.target);
    path.threads = threads.threads;
    path.threads_reason = threads.reason;
    // While one share's thread waits for the sums and the draw, it counts
    // the next update; one thread has nothing to wait for, and hints the
    // next filters' cells instead where they no longer fit the caches.
    path.counts_ahead = path.threads > 1;
    // Needs a single thread, so it is never set together with counts_ahead.
    path.hint_tap_cells =
        path.threads == 1 && path.target != KernelTarget::candidate_operations && facts.responses_outgrow_caches;
    return path;
}

KernelTarget choose_set_target(const RunFacts& facts) {
    const KernelTarget target = choose_target(facts).target;
    return target == KernelTarget::candidate_operations ? KernelTarget::portable : target;
}

// The facts left at their defaults force no target and give a pool of one thread, so the path has
// one thread and neither flag.
RunPath run_path_on_this_processor() {
    RunFacts facts;
    facts.processor = processor_features();
    return choose_run_path(facts);
}

// The used filters are counted from state.filters, not from the bank, so call this once they are
// laid out; an empty list leads to one thread.
RunFacts run_facts_of(const FilterBank& bank, const SamplerState& state, int32_t pool_threads) {
    RunFacts facts;
    facts.processor = processor_features();
    facts.forced = state.forced_target;
    facts.levels = bank.greylevel;
    facts.pool_threads = pool_threads;
    facts.used_filters = static_cast<int32_t>(state.filters.size());
    facts.share_work = share_work(bank, state);
    facts.responses_outgrow_caches = tap_cells_worth_hinting(bank, state);
    return facts;
}

// For example "portable kernels (asked for), 1 thread (one thread in the pool)", with a clause
// added for each flag that is set.
std::string describe_run_path(const RunPath& path) {
    std::string text = std::string(kernel_target_name(path.target)) + " (" + path.target_reason + "), ";
    text += std::to_string(path.threads) + (path.threads == 1 ? " thread (" : " threads (") + path.threads_reason + ")";
    if (path.counts_ahead) text += ", each counting the next update ahead";
    if (path.hint_tap_cells) text += ", the taps' cells hinted ahead";
    return text;
}
