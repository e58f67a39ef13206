// Work spread over threads, each of which starts and waits for child processes: the variants of
// a sweep run side by side on every core, and come back by index, whatever order they end in.
#pragma once

#include <cstddef>
#include <functional>

namespace cabsim::sweep {

// The number of cores the machine offers (at least 1).
int DefaultJobs();

// Calls work(i) for every i below `count` on `jobs` threads; after each, `finished(n)` with the
// number done so far (one thread at a time), for a progress bar.
void RunPool(size_t count, int jobs, const std::function<void(size_t)>& work,
             const std::function<void(size_t)>& finished);

}  // namespace cabsim::sweep
