// orbisca-cli --field: the near field at points, as CSV.
#pragma once

#include <string>

#include "apps/cli/cli_options.hpp"

namespace orbisca::cli {

// The error bound of every printed component of the near field, relative to
// the largest component of E and H at its point (or to 1, the incident
// amplitude, where all are smaller).  See field.cpp for what it rests on.
inline constexpr double field_error_bound = 0x1p-80;

// The points of the options: those of --points, or the grid of --plane.
std::vector<field_point> field_points(const options& o);

// The near field of the options' sphere at its points, as the CSV text, and
// how many of its values are not finite numbers.
struct field_text {
  std::string csv;
  int non_finite = 0;
};
field_text near_field_text(const options& o);

}  // namespace orbisca::cli
