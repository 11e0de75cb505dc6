// The one choice of a run's path: the target from the processor (or what a
// test asks for), the threads from the work, counts ahead with threads,
// hints with one; a processor without AVX2 and FMA keeps everything but the
// target.
#include <gtest/gtest.h>

#include <string>

#include "sampler/run_path.h"

namespace {

// Baseline facts for the table: eight levels, 30 used filters and work enough for four threads,
// with no target forced. A case changes what it is about, so a wrong choice points at that fact.
RunFacts facts_of(bool avx2, int32_t pool_threads, int64_t share_work = 100000) {
    RunFacts facts;
    facts.processor.avx2_fma = avx2;
    facts.levels = 8;
    facts.pool_threads = pool_threads;
    facts.used_filters = 30;
    facts.share_work = share_work;
    return facts;
}

}  // namespace

TEST(RunPath, EachChoiceFollowsFromTheFacts) {
    struct Case {
        const char* what;
        RunFacts facts;
        KernelTarget target;
        int32_t threads;
        bool counts_ahead;
        bool hints;
    };
    RunFacts candidates = facts_of(true, 4);
    candidates.forced = KernelTarget::candidate_operations;
    RunFacts portable = facts_of(true, 4);
    portable.forced = KernelTarget::portable;
    // A forced target is a wish: without AVX2 and FMA the expected target is portable, while the
    // threads stay at four.
    RunFacts avx2_without = facts_of(false, 4);
    avx2_without.forced = KernelTarget::avx2;
    RunFacts many_levels = facts_of(true, 4);
    // The number of levels alone brings the threads down to one here. The pool and the work would
    // allow four, and the target stays avx2.
    many_levels.levels = 257;
    RunFacts few_filters = facts_of(true, 8);
    // Three filters on a pool of eight: the filters are the smaller bound, so three threads are
    // expected.
    few_filters.used_filters = 3;
    RunFacts large = facts_of(true, 1);
    large.responses_outgrow_caches = true;
    // Paired with large: both have responses that outgrow the caches, and the thread count decides
    // whether hints are expected.
    RunFacts large_shared = facts_of(true, 4);
    large_shared.responses_outgrow_caches = true;
    // The two work rows stand on either side of twice 512: 1025 holds two whole shares of 512 and
    // gives two threads, 1023 holds one and gives one.
    const Case cases[] = {
        {"avx2 processor", facts_of(true, 4), KernelTarget::avx2, 4, true, false},
        {"other processor", facts_of(false, 4), KernelTarget::portable, 4, true, false},
        {"candidate operations asked for", candidates, KernelTarget::candidate_operations, 1, false, false},
        {"portable asked for", portable, KernelTarget::portable, 4, true, false},
        {"avx2 asked for without it", avx2_without, KernelTarget::portable, 4, true, false},
        {"more levels than the sums hold", many_levels, KernelTarget::avx2, 1, false, false},
        {"work for two threads", facts_of(false, 4, 2 * 512 + 1), KernelTarget::portable, 2, true, false},
        {"too little work", facts_of(true, 4, 1023), KernelTarget::avx2, 1, false, false},
        {"a thread per filter at most", few_filters, KernelTarget::avx2, 3, true, false},
        {"one thread, large responses", large, KernelTarget::avx2, 1, false, true},
        {"threads, large responses", large_shared, KernelTarget::avx2, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunPath path = choose_run_path(c.facts);
        // Only an expected avx2 may turn into portable; the other expected targets are compared
        // exactly.
        if (c.target == KernelTarget::avx2 && path.target != KernelTarget::avx2) {
            // A build without the wide kernels (not x86-64) never chooses them.
            EXPECT_EQ(path.target, KernelTarget::portable);
        } else {
            EXPECT_EQ(path.target, c.target);
        }
        // Compared even where the target fell back to portable, so threads, counts ahead and hints
        // must not depend on which kernels the build has.
        EXPECT_EQ(path.threads, c.threads) << path.threads_reason;
        EXPECT_EQ(path.counts_ahead, c.counts_ahead);
        EXPECT_EQ(path.hint_tap_cells, c.hints);
        EXPECT_NE(std::string(path.target_reason), "");
        EXPECT_NE(std::string(path.threads_reason), "");
    }
}
