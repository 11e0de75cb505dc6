// The run's thread pool: every task once, failures brought back to the
// caller, and a barrier that no thread passes early.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "threads/thread_pool.h"

TEST(ThreadPool, RunsEveryTaskOnceOnThreadsOfThePool) {
    for (int32_t threads : {1, 2, 4}) {
        ThreadPool pool;
        start_thread_pool(pool, threads);
        EXPECT_EQ(pool.threads, threads);
        for (int32_t count : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            std::atomic<bool> thread_in_range{true};
            run_tasks(pool, count, [&](int32_t index, int32_t thread) {
                ++runs[static_cast<size_t>(index)];
                if (thread < 0 || thread >= threads) thread_in_range = false;
            });
            for (int32_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;
            EXPECT_TRUE(thread_in_range);
        }
    }
}

TEST(ThreadPool, TheFailureOfTheLowestTaskReachesTheCallerAndThePoolGoesOn) {
    ThreadPool pool;
    start_thread_pool(pool, 4);
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            run_tasks(pool, 64, [](int32_t index, int32_t) {
                if (index == 17 || index == 40) throw std::runtime_error("task " + std::to_string(index));
            });
            ADD_FAILURE() << "no failure came back";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "task 17");
        }
    }
    std::atomic<int> ran{0};
    run_tasks(pool, 10, [&](int32_t, int32_t) { ++ran; });
    EXPECT_EQ(ran.load(), 10);
    release_thread_pool(pool);
    EXPECT_EQ(pool.threads, 1);
}

TEST(ThreadPool, TasksStayOnTheThreadsTheyAreGiven) {
    ThreadPool pool;
    start_thread_pool(pool, 4);
    std::vector<int32_t> seen;
    run_tasks_by_cost(
        pool, {5, 1, 9},
        [&](int32_t index, int32_t thread) {
            EXPECT_EQ(thread, 0);
            seen.push_back(index);
        },
        1);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));  // on the calling thread alone, in index order

    std::vector<std::atomic<int>> runs(200);
    std::atomic<bool> beyond{false};
    run_tasks_by_cost(
        pool, std::vector<int64_t>(200, 10),
        [&](int32_t index, int32_t thread) {
            ++runs[static_cast<size_t>(index)];
            if (thread >= 2) beyond = true;
        },
        2);
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_FALSE(beyond);
}
