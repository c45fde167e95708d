/*
 * Runs a task for the points 0 to count-1 on several threads and returns how many leading points
 * are finished. Workers draw the next point from one shared counter, while the calling thread only
 * waits, reports progress and joins them. The counters, the finished marks and the first failure
 * are shared under one mutex, which is released while a task runs.
 */
#include "orbisca/points_in_parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orbisca {

unsigned available_cores() {
  // The cores this process may run on (taskset, a batch system's cpuset),
  // not every core of the machine.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t compute_points(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                           const std::atomic<bool>* stop, const std::function<void(std::size_t)>& progress) {
  const auto stopped = [stop] { return stop != nullptr && stop->load(); };
  std::vector<char> finished(count, 0);
  std::mutex lock;
  std::condition_variable point_done;
  std::size_t next = 0, done = 0;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        const std::lock_guard<std::mutex> hold(lock);
        // A stop or a failure is noticed only between points; a task already begun runs to its
        // end.
        if (next >= count || stopped() || failure) return;
        k = next++;
      }
      std::exception_ptr error;
      try {
        task(k);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (error && !failure) failure = error;
        if (!error) {
          finished[k] = 1;
          ++done;
        }
      }
      point_done.notify_all();
    }
  };
  // No more threads than points: 8 jobs for 3 points start 3, and a count of 0 starts none.
  const std::size_t threads = std::min<std::size_t>(jobs > 0 ? jobs : available_cores(), count);
  std::vector<std::thread> workers;
  try {
    for (std::size_t j = 0; j < threads; ++j) workers.emplace_back(work);
  } catch (...) {
    // No thread could be started beyond these: the ones running share the points.
    if (workers.empty()) throw;
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    while (done < count && !failure && !stopped()) {
      // Setting the stop flag wakes nobody, so the wait ends by itself after a quarter of a second
      // to look at it.
      point_done.wait_for(hold, std::chrono::milliseconds(250));
      if (progress) {
        const std::size_t now = done;
        // Released so that a slow progress report does not hold up the workers.
        hold.unlock();
        progress(now);
        hold.lock();
      }
    }
  }
  for (std::thread& w : workers) w.join();
  if (failure) std::rethrow_exception(failure);
  if (progress) progress(done);
  // Points are claimed in order and finished once claimed: a stop after 0 to 4 were claimed gives
  // 5.
  std::size_t leading = 0;
  while (leading < count && finished[leading]) ++leading;
  return leading;
}

}  // namespace orbisca
