// A fixed set of threads that the run's own thread hands work to.
//
// The pool is made once per run with its number of threads (the calling
// thread counts as thread 0) and lives as long as the run. Work is handed
// over in two forms:
//   run_tasks            independent tasks by index, taken by whichever
//                        thread is free; every result must depend on the
//                        task's index alone, so that it is the same for any
//                        number of threads;
//   run_on_every_thread  one body on every thread at once, for work whose
//                        threads hand results to each other as they go.
// Nothing run on the pool may call the host: the host's calls stay on the
// calling thread, which is also thread 0 of every job. An exception thrown
// by a task reaches the caller once every thread has left the job (the one
// of the lowest task index or thread, so which one does not depend on
// timing).
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

struct ThreadPoolState;

struct ThreadPool {
    int32_t threads = 1;                     // the calling thread and threads - 1 workers
    std::unique_ptr<ThreadPoolState> state;  // the workers, started by the first job that needs them

    ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();
};

// Make a pool of threads threads (a count below 1 is taken as 1); its
// threads - 1 workers start with the first job that spreads over them. A
// pool that was running is released first.
void start_thread_pool(ThreadPool& pool, int32_t threads);

// Stop and join the workers; the pool then has one thread. A pool without
// workers is left as it is.
void release_thread_pool(ThreadPool& pool);

// task(index, thread) for every index in [0, count), each once, on the
// pool's first max_threads threads; returns when all have run. thread
// (0 ... max_threads - 1) tells which thread's workspace the task may use.
// With one thread the tasks run on the calling thread in index order.
void run_tasks(ThreadPool& pool, int32_t count, const std::function<void(int32_t index, int32_t thread)>& task,
               int32_t max_threads = INT32_MAX);

// run_tasks, the tasks handed out in order of decreasing cost (cost[index],
// any unit), so that the last ones to start are short.
void run_tasks_by_cost(ThreadPool& pool, const std::vector<int64_t>& cost,
                       const std::function<void(int32_t index, int32_t thread)>& task,
                       int32_t max_threads = INT32_MAX);

// body(thread) on every thread of the pool at once; returns when all have
// returned.
void run_on_every_thread(ThreadPool& pool, const std::function<void(int32_t thread)>& body);
