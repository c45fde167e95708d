// A sweep of orbisca-cli: one quantity over many points, each point computed
// exactly as a single run computes it, the points several at a time, the
// rows written in the order of the points.
#pragma once

#include <atomic>

#include "apps/cli/cli_options.hpp"
#include "io/output_file.hpp"

namespace orbisca::cli {

// The exit status of a sweep stopped by the user, and of one whose results
// hold values that are not finite numbers (as a single run's).
inline constexpr int interrupted_status = 130, not_finite_status = 3;

// The swept value of point n (1 ... count): FROM + (TO - FROM)·(n-1)/(count-1),
// or FROM·(TO/FROM)^((n-1)/(count-1)) with --log; FROM alone for one point.
number swept_value(const options& o, long long n);

// Runs the sweep of `o` into `out` (opened before anything is computed),
// checking every point first (invalid_input for the first one outside the
// limits).  Stops early, writing the rows finished so far and a last line
// that says so, once `stop` is set.  Returns the exit status.
int run_sweep(const options& o, output_file& out, const std::atomic<bool>& stop);

}  // namespace orbisca::cli
