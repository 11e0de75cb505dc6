// The run's thread pool: every task once, failures brought back to the
// caller; and the waits its threads and the sweep's share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "threads/thread_pool.h"
#include "threads/waits.h"

// The counts 0 and 1 take the paths of run_tasks that wake no worker, while 5 and 1000 spread over
// the pool when it has more than one thread. One pool serves all four counts, so its workers also
// have to wait properly from one job to the next.
TEST(ThreadPool, RunsEveryTaskOnceOnThreadsOfThePool) {
    for (int32_t threads : {1, 2, 4}) {
        ThreadPool pool;
        start_thread_pool(pool, threads);
        EXPECT_EQ(pool.threads, threads);
        for (int32_t count : {0, 1, 5, 1000}) {
            // The vector gets its full size at once because atomics can be neither copied nor
            // moved.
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

// Task 40 may fail before task 17 does, but 17 was handed out earlier and still runs, so its
// failure must win. The order in time varies from run to run, hence the 20 attempts on one pool.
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
    // A plain vector is enough here: with one thread allowed, the tasks run one after another on
    // the calling thread.
    std::vector<int32_t> seen;
    // By decreasing cost the order would be 2, 0, 1. The limit of one thread bypasses the sorting,
    // so index order is expected.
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
    // The pool has four threads but only two may take tasks. Threads 2 and 3 still wake for the
    // job and must leave it without running any.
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

// A thread that waits long sleeps: it takes next to no CPU time, and it
// wakes when the count is announced, whichever way it was waiting.
TEST(Waits, ALongWaitSleepsAndEndsWhenTheCountComes) {
    std::atomic<uint32_t> count{0};
    // No CPU time is negative, so -1 marks a waiter that has not finished yet.
    std::atomic<double> waited_cpu_seconds{-1.0};
    std::thread waiter([&] {
        // This clock counts only the CPU time of the waiting thread, so time spent asleep does not
        // add to it.
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        await_count(count, 1);
        await_count(count, 2);  // at once: reached already
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        waited_cpu_seconds = static_cast<double>(after.tv_sec - before.tv_sec) +
                             1e-9 * static_cast<double>(after.tv_nsec - before.tv_nsec);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waited_cpu_seconds.load(), -1.0) << "the wait ended before the count came";
    // The count jumps from 0 straight to 2, so the wait for 1 must also end on a count that has
    // passed it.
    announce_count(count, 2);
    waiter.join();
    EXPECT_GE(waited_cpu_seconds.load(), 0.0);
    // Spinning through the 300 ms would cost about 0.3 s of CPU time, ten times the bound.
    EXPECT_LT(waited_cpu_seconds.load(), 0.03) << "the waiter spun instead of sleeping";

    // Counts that wrap around 2^32 are reached all the same.
    std::atomic<uint32_t> wrapped{0xFFFFFFFEu};
    std::thread late([&] { announce_count(wrapped, 1u); });
    await_count(wrapped, 0u);
    late.join();
    // Across the wrap, 1 comes two steps after 0xFFFFFFFF and has reached it. The reverse does not
    // hold, although 0xFFFFFFFF is the larger number.
    EXPECT_TRUE(count_reached(1u, 0xFFFFFFFFu));
    EXPECT_FALSE(count_reached(0xFFFFFFFFu, 1u));
}
