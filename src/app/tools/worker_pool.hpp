// Runs independent jobs on a few threads of this process. Each engine keeps all of its state to
// itself, so whole headless races run side by side; each job writes only its own result slot,
// so the results do not depend on how the jobs were spread over the threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace pl::app {

/// The number of threads to run races on when none is asked for: one per core of the machine.
inline int DefaultJobs() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

/// Calls `job(i)` once for every i below `count`, on at most `threads` threads (the calling
/// thread among them), and returns when all are done. `job` must be safe to call from several
/// threads at once for different i.
template <class Job>
void RunOnThreads(size_t count, int threads, const Job& job) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            job(i);
    };
    const size_t helpers = std::min(count, static_cast<size_t>(std::max(1, threads))) - (count > 0);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t k = 0; k < helpers; ++k)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

}  // namespace pl::app
