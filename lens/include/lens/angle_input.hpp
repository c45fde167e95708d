// The scattering angles of a run as the physical model reads them, and
// their limits.  Included after a working real's binding (lens/*_real.hpp),
// which declares check_last_angle for it.
#pragma once

#include <vector>

#include "lens/decimal_reading.hpp"
#include "lens/input_limits.hpp"
#include "lens/physical_model.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// The angles' counts and values within the limits; a grid of fewer than
// `least_in_grid` angles refused (2 where the grid's step divides by
// count - 1, as the dialogue's model forms it).
template <class R>
void check_angles(const angles<R>& at, int least_in_grid = 2) {
  if (at.list.empty()) {
    check_angle_count(at.count, least_in_grid);
    check_angle("initial angle", at.first);
    check_last_angle(at.last);
  } else {
    check_angle_count(static_cast<long long>(at.list.size()), 1);
    for (const number& degrees : at.list) check_angle("angle", degrees);
  }
}

// The physical model's angles in degrees, read from the typed numbers: a
// grid's from its first angle and its last (lens/physical_model.hpp), or
// the list's.
template <class R>
std::vector<R> physical_degrees(const angles<R>& at) {
  std::vector<R> degrees;
  if (at.list.empty()) {
    const R first = decimal_value<R>(at.first);
    for (int n = 1; n <= at.count; ++n) degrees.push_back(physical_grid_angle(first, at.last, at.count, n));
  } else {
    for (const number& d : at.list) degrees.push_back(decimal_value<R>(d));
  }
  return degrees;
}

}  // namespace orbisca
