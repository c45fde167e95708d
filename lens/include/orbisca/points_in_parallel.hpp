// Many independent points (a sweep) on several threads.  Each point is one
// call of `task`, which computes it exactly as a single run would, so what a
// sweep produces does not depend on the number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace orbisca {

// Calls task(k) for k = 0 ... count - 1, at most `jobs` at a time (0: every
// core the process may use), each on a thread of its own, and returns how
// many points from the first on are finished: `count`, or fewer once `stop`
// (if given) was set; the points under way then finish.  The first exception
// of a task stops the others from starting and is rethrown once all are
// back.  `progress(done)`, if given, is called on the calling thread a few
// times a second while the points run, and once at the end.
std::size_t compute_points(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                           const std::atomic<bool>* stop = nullptr,
                           const std::function<void(std::size_t)>& progress = {});

// The number of threads `jobs` = 0 stands for.
unsigned available_cores();

}  // namespace orbisca
