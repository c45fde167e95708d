// Many independent points (a sweep) on several threads.  Each point is one
// call of `task`, which computes it exactly as a single run would, so what a
// sweep produces does not depend on the number of threads.
#pragma once

#include <atomic>
#include <algorithm>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// Calls task(k) for k = 0 ... count - 1 as compute_points() does, and
// deliver(k, result) on the calling thread in the order of the points, each
// as soon as it and every point before it are finished.  A point starts only
// only within jobs + `ahead` points of the first one not delivered,
// so that at most jobs + ahead results are held, whatever the count.  Returns the
// points delivered: `count`, or fewer once `stop` was set (the points under
// way finish, and those that follow the delivered ones without a gap are
// delivered too).  The first exception of a task or of deliver() stops the
// points from starting and is rethrown once all are back.
template <class Result>
std::size_t compute_points_in_order(std::size_t count, unsigned jobs, std::size_t ahead,
                                    const std::function<Result(std::size_t)>& task,
                                    const std::function<void(std::size_t, Result&&)>& deliver,
                                    const std::atomic<bool>* stop = nullptr,
                                    const std::function<void(std::size_t)>& progress = {}) {
  const auto stopped = [stop] { return stop != nullptr && stop->load(); };
  const std::size_t threads = std::min<std::size_t>(jobs > 0 ? jobs : available_cores(), count);
  // Point k starts only below delivered + window: the first point not
  // delivered can always start, and at most `window` results are held.
  const std::size_t window = threads + std::max<std::size_t>(ahead, 1);
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::size_t, Result> finished;  // points done, not yet delivered
  std::size_t next = 0, delivered = 0, running = 0, done = 0;
  std::exception_ptr failure;
  const auto work = [&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      // The stop flag is set by a signal handler, which cannot notify: the
      // waits look at it a few times a second.
      while (next < count && !stopped() && !failure && next >= delivered + window)
        changed.wait_for(hold, std::chrono::milliseconds(250));
      if (next >= count || stopped() || failure) return;
      const std::size_t k = next++;
      ++running;
      hold.unlock();
      std::optional<Result> result;
      std::exception_ptr error;
      try {
        result = task(k);
      } catch (...) {
        error = std::current_exception();
      }
      hold.lock();
      --running;
      if (error && !failure) failure = error;
      if (!error) {
        finished.emplace(k, std::move(*result));
        ++done;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  const auto join = [&] {
    for (std::thread& w : workers)
      if (w.joinable()) w.join();
  };
  try {
    for (std::size_t j = 0; j < threads; ++j) workers.emplace_back(work);
  } catch (...) {
    if (workers.empty()) throw;
  }
  auto last_progress = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      // Deliver what follows the delivered points without a gap, outside the
      // lock: writing a row must not hold up the points.
      while (!finished.empty() && finished.begin()->first == delivered) {
        Result result = std::move(finished.begin()->second);
        finished.erase(finished.begin());
        hold.unlock();
        std::exception_ptr error;
        try {
          deliver(delivered, std::move(result));
        } catch (...) {
          error = std::current_exception();
        }
        hold.lock();
        if (error) {
          if (!failure) failure = error;
          break;
        }
        ++delivered;
        changed.notify_all();
      }
      const bool starting_ends = next >= count || stopped() || failure;
      if (delivered == count || (starting_ends && running == 0 && (failure || finished.empty() ||
                                                                   finished.begin()->first != delivered)))
        break;
      changed.wait_for(hold, std::chrono::milliseconds(250));
      if (progress && std::chrono::steady_clock::now() - last_progress >= std::chrono::milliseconds(250)) {
        last_progress = std::chrono::steady_clock::now();
        const std::size_t now = done;
        hold.unlock();
        progress(now);
        hold.lock();
      }
    }
    changed.notify_all();
  }
  join();
  if (failure) std::rethrow_exception(failure);
  if (progress) progress(done);
  return delivered;
}

}  // namespace orbisca
