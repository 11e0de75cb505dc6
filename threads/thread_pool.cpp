#include "threads/thread_pool.h"

#include "threads/waits.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

// The job and its end are handed over through two counts, awaited as
// every wait of the run is (threads/waits.h): a worker between jobs sleeps.
struct ThreadPoolState {
    std::atomic<uint32_t> generation{0};  // jobs handed out so far
    std::atomic<uint32_t> finished{0};    // workers' ends of jobs so far, over every job
    std::atomic<bool> stopping{false};
    const std::function<void(int32_t)>* job = nullptr;  // written before generation is announced
    std::vector<std::exception_ptr> failure;             // per thread, of the current job
    std::vector<std::thread> workers;
};

ThreadPool::ThreadPool() = default;
ThreadPool::~ThreadPool() { release_thread_pool(*this); }

namespace {

void worker_loop(ThreadPoolState& state, int32_t thread) {
    for (uint32_t next = 1;; ++next) {
        await_count(state.generation, next);
        if (state.stopping.load(std::memory_order_acquire)) return;
        try {
            (*state.job)(thread);
        } catch (...) {
            state.failure[static_cast<size_t>(thread)] = std::current_exception();
        }
        advance_count(state.finished);
    }
}

}  // namespace

void start_thread_pool(ThreadPool& pool, int32_t threads) {
    release_thread_pool(pool);
    pool.threads = std::max(threads, 1);
}

namespace {

// The workers start with the first job that needs them, so a run whose
// work all stays on the calling thread never starts one.
ThreadPoolState& started_workers(ThreadPool& pool) {
    if (pool.state) return *pool.state;
    pool.state = std::make_unique<ThreadPoolState>();
    ThreadPoolState& state = *pool.state;
    state.failure.resize(static_cast<size_t>(pool.threads));
    try {
        for (int32_t t = 1; t < pool.threads; ++t) state.workers.emplace_back(worker_loop, std::ref(state), t);
    } catch (...) {
        const int32_t threads = pool.threads;
        release_thread_pool(pool);
        pool.threads = threads;
        throw;
    }
    return state;
}

}  // namespace

void release_thread_pool(ThreadPool& pool) {
    if (pool.state) {
        ThreadPoolState& state = *pool.state;
        state.stopping.store(true, std::memory_order_release);
        advance_count(state.generation);
        for (std::thread& worker : state.workers)
            if (worker.joinable()) worker.join();
        pool.state.reset();
    }
    pool.threads = 1;
}

void run_on_every_thread(ThreadPool& pool, const std::function<void(int32_t thread)>& body) {
    if (pool.threads == 1) {
        body(0);
        return;
    }
    ThreadPoolState& state = started_workers(pool);
    state.job = &body;
    std::fill(state.failure.begin(), state.failure.end(), nullptr);
    const uint32_t workers = static_cast<uint32_t>(state.workers.size());
    const uint32_t all_finished = state.finished.load(std::memory_order_relaxed) + workers;
    advance_count(state.generation);
    try {
        body(0);
    } catch (...) {
        state.failure[0] = std::current_exception();
    }
    await_count(state.finished, all_finished);
    state.job = nullptr;
    for (std::exception_ptr& failure : state.failure)
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void run_tasks(ThreadPool& pool, int32_t count, const std::function<void(int32_t index, int32_t thread)>& task,
               int32_t max_threads) {
    if (count <= 0) return;
    if (pool.threads == 1 || max_threads <= 1 || count == 1) {
        for (int32_t index = 0; index < count; ++index) task(index, 0);
        return;
    }
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> first_failed{count};
    std::vector<std::exception_ptr> failure(static_cast<size_t>(count));
    run_on_every_thread(pool, [&](int32_t thread) {
        if (thread >= max_threads) return;
        for (;;) {
            const int32_t index = next.fetch_add(1, std::memory_order_relaxed);
            // Tasks after a failed one are not started; those before it still
            // run, so the failure reported is always that of the lowest index.
            if (index >= count || index > first_failed.load(std::memory_order_relaxed)) return;
            try {
                task(index, thread);
            } catch (...) {
                failure[static_cast<size_t>(index)] = std::current_exception();
                int32_t seen = first_failed.load(std::memory_order_relaxed);
                while (index < seen && !first_failed.compare_exchange_weak(seen, index)) {
                }
            }
        }
    });
    if (first_failed.load() < count) std::rethrow_exception(failure[static_cast<size_t>(first_failed.load())]);
}

void run_tasks_by_cost(ThreadPool& pool, const std::vector<int64_t>& cost,
                       const std::function<void(int32_t index, int32_t thread)>& task, int32_t max_threads) {
    if (pool.threads == 1 || max_threads <= 1) {
        run_tasks(pool, static_cast<int32_t>(cost.size()), task, 1);
        return;
    }
    std::vector<int32_t> order(cost.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return cost[a] > cost[b]; });
    run_tasks(pool, static_cast<int32_t>(order.size()),
              [&](int32_t k, int32_t thread) { task(order[static_cast<size_t>(k)], thread); }, max_threads);
}
