// What a run can compute right.  Input outside it is refused before
// anything is computed, with one line that names the value and the limit.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "lens/limits.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// Radius and wavelength in microns.  Within these bounds a², the squares of
// the shell radii and every product of the lens model are normal binary64
// numbers with room to spare, as the double-double parts need; outside them
// a² over- or underflows and the indices follow.
inline constexpr double min_length = 1e-100, max_length = 1e100;

// The largest |f|.  The lens then differs from the medium by 1/(2f²) or
// less, down to 1/(2·mmax·f²) in its outermost shell, and the table comes
// from the difference of nearly equal quantities: beyond |f| = 5 the 64-bit
// arithmetic, and from about |f| = 30 the binary64 lens data of both
// programs, move the 8th digit.  A small |f| is limited by the inner size
// parameter below.
inline constexpr double max_focal_parameter = 5;

// The smallest size parameter 2π·a/wl.  The table has long reached the
// dipole pattern there; far below it the logarithmic derivatives of the
// innermost shells of the extended build lose every digit (1/z + L_1 of χ
// cancels to about z, where 1/z is 10^10 and more).
inline constexpr double min_size_parameter = 1e-6;

// The largest size parameter inside the lens, n·2π·r/wl (it grows like 1/|f|
// as |f| falls below 1): the downward recurrence of ψ'/ψ starts above it, and
// at this limit a lens of 512 shells at the largest size parameter takes
// about twice as long as with f = 1.
inline constexpr double max_inner_size_parameter = 10000;

// Scattering angles in degrees, each typed value (each part of orbisca's
// final angle).
inline constexpr double max_angle = 1e6;

// The number of angles of a grid or a list.
inline constexpr int max_angle_count = 1000000;

namespace detail {
inline std::string shown(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
// A limit as it is written in the messages.
inline std::string shown_limit(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}
[[noreturn]] inline void refuse(const std::string& message) { throw invalid_input(message); }
}  // namespace detail

inline void check_length(const char* what, double v) {
  if (!(v >= min_length && v <= max_length))
    detail::refuse(std::string(what) + " out of range: it must lie in " + detail::shown_limit(min_length) + " ... " +
                   detail::shown_limit(max_length) + " microns (read " + detail::shown(v) + ")");
}

inline void check_radius(double a) { check_length("particle radius", a); }
inline void check_wavelength(double wl) { check_length("wavelength", wl); }

inline void check_focal_parameter(double f) {
  if (f == 0 || !(std::fabs(f) <= max_focal_parameter))
    detail::refuse("focal position/a out of range: it must be non-zero and at most " +
                   detail::shown_limit(max_focal_parameter) + " in magnitude (read " + detail::shown(f) + ")");
}

inline void check_mp(int mp) {
  if (mp < 0 || mp > max_mp)
    detail::refuse("MP out of range: it must lie in 0 ... " + std::to_string(max_mp) + " (at most " +
                   std::to_string(max_shells) + " shells; read " + std::to_string(mp) + ")");
}

// lmax follows from the size parameter 2π·a/wl of the whole sphere.  Its
// value is shown when it is finite: beyond the binary64 range the extended
// build has an infinity and the double-double build a NaN (its arithmetic
// does not overflow to a clean infinity), and neither says more than "too
// large".
inline void check_size_parameter(double size_parameter, int lmax) {
  const std::string name =
      "size parameter 2*pi*a/wl" + (std::isfinite(size_parameter) ? " = " + detail::shown(size_parameter) : std::string());
  if (lmax > max_lmax)
    detail::refuse(name + " too large: it needs more than " + std::to_string(max_lmax) +
                   " partial-wave orders (lmax at most " + std::to_string(max_lmax) +
                   ", size parameter below about 744.89)");
  if (!(size_parameter >= min_size_parameter))
    detail::refuse(name + " too small: it must be at least " + detail::shown_limit(min_size_parameter));
}

// The orders of the physical series when they are given: 0 (the converged
// series) or 1 to the rows of the tables.
inline void check_terms(int terms) {
  if (terms < 0 || terms > max_terms)
    detail::refuse("number of terms out of range: it must lie in 1 ... " + std::to_string(max_terms) +
                   " (0 for the converged series; read " + std::to_string(terms) + ")");
}

// The largest of n(m)·k·r(m) over the shells; NaN or infinite when the lens
// model leaves the binary64 range (a tiny |f|).
inline void check_inner_size_parameter(double largest) {
  if (!(largest <= max_inner_size_parameter))
    detail::refuse("inner size parameter n*2*pi*r/wl" +
                   (std::isfinite(largest) ? " = " + detail::shown(largest) : std::string()) +
                   " too large: it must be at most " + detail::shown_limit(max_inner_size_parameter) +
                   " (the index n grows like 1/|f|)");
}

// A shell given by the user: radius within the lengths' limits and above the
// shell inside it, index positive and finite.
inline void check_shell(int m, double radius, double inner_radius, double index) {
  const std::string name = "shell " + std::to_string(m);
  if (!(radius >= min_length && radius <= max_length))
    detail::refuse(name + ": outer radius out of range: it must lie in " + detail::shown_limit(min_length) + " ... " +
                   detail::shown_limit(max_length) + " microns (read " + detail::shown(radius) + ")");
  if (!(radius > inner_radius))
    detail::refuse(name + ": outer radius " + detail::shown(radius) + " not above the shell inside it (" +
                   detail::shown(inner_radius) + ")");
  if (!(index > 0 && std::isfinite(index)))
    detail::refuse(name + ": index out of range: it must be positive and finite (read " + detail::shown(index) + ")");
}

inline void check_shell_count(std::size_t count) {
  if (count < 1 || count > std::size_t(max_shells))
    detail::refuse("number of shells out of range: it must lie in 1 ... " + std::to_string(max_shells) + " (read " +
                   std::to_string(count) + ")");
}

inline void check_angle_count(long long count, int least) {
  if (count < least || count > max_angle_count)
    detail::refuse("number of angles out of range: it must lie in " + std::to_string(least) + " ... " +
                   std::to_string(max_angle_count) + " (read " + std::to_string(count) + ")");
}

inline void check_angle(const char* what, long double degrees) {
  if (!(std::fabs(degrees) <= max_angle))
    detail::refuse(std::string(what) + " out of range: it must lie in -" + detail::shown_limit(max_angle) + " ... " +
                   detail::shown_limit(max_angle) + " degrees (read " + detail::shown(static_cast<double>(degrees)) + ")");
}

// The last angle of a grid held as two binary64 parts (a double-double):
// each part within the angles' limit, as orbisca reads them.
inline void check_last_angle_parts(double hi, double lo) {
  check_angle("final angle", hi);
  check_angle("final angle (low part)", lo);
}

}  // namespace orbisca
