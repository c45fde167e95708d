// Independent pieces of one computation on several threads.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "orbisca/points_in_parallel.hpp"

#include "lens/fpu_mode.hpp"

namespace orbisca {

// Calls task(k) for k = 0 ... count - 1: here and in order for one thread or
// one piece, else on up to `threads` threads, each piece in the evaluation
// mode of the working reals (a thread starts in the mode of the one that
// made it, which need not be set).  The pieces must not depend on one
// another: which thread takes which is not fixed.  If pieces throw, the
// exception of the lowest-numbered one is rethrown once all are back: the
// one a single thread would throw, whichever thread failed first (an
// estimate's directed runs refuse a sphere as the run to nearest does, but
// would print the numbers of the refusal in their own rounding).
inline void on_threads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k) task(k);
    return;
  }
  std::vector<std::exception_ptr> failures(count);
  compute_points(count, threads, [&](std::size_t k) {
    const x87_evaluation_scope mode;
    try {
      task(k);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orbisca
