// What the fixed storage of a run can hold.  Input outside it is refused
// before anything is computed, with one line that names the limit.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "lens/console.hpp"
#include "lens/limits.hpp"

namespace orbisca {

namespace detail {
inline std::string shown(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
[[noreturn]] inline void refuse(const std::string& message) { throw run_stopped(message, input_stop_status); }
}  // namespace detail

inline void check_radius(double a) {
  if (!(a > 0 && std::isfinite(a)))
    detail::refuse("particle radius out of range: it must be positive and finite (read " + detail::shown(a) + ")");
}

inline void check_focal_parameter(double f) {
  if (f == 0 || !std::isfinite(f))
    detail::refuse("focal position/a out of range: it must be non-zero and finite (read " + detail::shown(f) + ")");
}

inline void check_mp(int mp) {
  if (mp < 0 || mp > max_mp)
    detail::refuse("MP out of range: it must lie in 0 ... " + std::to_string(max_mp) + " (at most " +
                   std::to_string(max_shells) + " shells; read " + std::to_string(mp) + ")");
}

inline void check_wavelength(double wl) {
  if (!(wl > 0 && std::isfinite(wl)))
    detail::refuse("wavelength out of range: it must be positive and finite (read " + detail::shown(wl) + ")");
}

// lmax follows from the size parameter 2π·a/wl of the whole sphere.  Its
// value is shown when it is finite: beyond the binary64 range the extended
// build has an infinity and the double-double build a NaN (its arithmetic
// does not overflow to a clean infinity), and neither says more than "too
// large".
inline void check_series_length(double size_parameter, int lmax) {
  if (lmax > max_lmax)
    detail::refuse("size parameter 2*pi*a/wl" +
                   (std::isfinite(size_parameter) ? " = " + detail::shown(size_parameter) : std::string()) +
                   " too large: it needs more than " + std::to_string(max_lmax) +
                   " partial-wave orders (lmax at most " + std::to_string(max_lmax) +
                   ", size parameter below about 744.89)");
}

}  // namespace orbisca
