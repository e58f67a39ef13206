/*
 * Shares indexed jobs among threads through one atomic counter, the calling thread included.
 */
#include "sim/sweep/pool.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace cabsim::sweep {

int DefaultJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// work runs on several threads at once, outside the lock, while finished is called under it and
// sees 1, 2, 3 and so on in order.
void RunPool(size_t count, int jobs, const std::function<void(size_t)>& work,
             const std::function<void(size_t)>& finished) {
    std::atomic<size_t> next{0};
    std::mutex lock;
    size_t done = 0;
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
            std::lock_guard<std::mutex> hold(lock);
            finished(++done);
        }
    };
    const size_t threads = std::min<size_t>(count, static_cast<size_t>(jobs < 1 ? 1 : jobs));
    std::vector<std::thread> pool;
    // Starts at 1 because the caller itself is a worker.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers hold references to the locals above, so they must end before this returns.
    for (std::thread& t : pool) t.join();
}

}  // namespace cabsim::sweep
