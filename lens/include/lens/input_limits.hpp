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

// The real index of a shell given one by one (--shells, sphere::layered),
// relative to the medium.  It enters the computation as a factor of the size
// parameters n·k·r at both sides of every boundary and of the entries of the
// interface matrices, index × logarithmic derivative, where a derivative at
// a small argument z is about (l+1)/z.
//
// Range.  The double-double reals have the binary64 exponent: a shell of
// index 1e-300 has arguments near 1e-300, derivatives near 1e303, and the
// sums overflow to a NaN table (a single shell: quad from an index of about
// 1e-295, dd from 1e-307; the extended format, with its 15-bit exponent,
// goes on).  Within the lengths' limits the smallest k·r of a boundary is
// 2π·1e-100/1e100 ≈ 6e-200, so that an index of 1e-2 … 1e2 keeps every
// argument above 6e-202, every derivative below 1e205 and every
// index × derivative below 1e207: all far inside the binary64 range, with
// room for the products of the interface matrices (which are kept in range
// by powers of two as they are multiplied) and for the squares of the
// coefficients.  A large index is also held by max_inner_size_parameter:
// n·k·r ≤ 1e4 at every boundary.
//
// Physical media lie well inside: relative to a medium of index 1 the real
// indices of dielectrics run from about 0.4 (a bubble) to about 100
// (ceramics at microwave frequencies).
//
// Digits.  Within these limits quad and dd agree byte for byte on every
// sphere tried, the extended format does not always: with a strong contrast
// between neighbouring shells at small size parameters its 64-bit rounding
// is amplified (a shell of index 0.1 from 0.99 to 1 µm over a core of index
// 10, wavelength 6e6 µm: |S2|² at 90° off by 2e-4 relative).  Use quad or dd
// for such spheres; orbisca-margin measures the extended table's margin of
// a graded lens.
//
// A graded lens is not held to these: its indices lie from 1 up to about
// 1/|f|, change little from shell to shell, and the inner size parameter
// bounds them.
inline constexpr double min_index = 1e-2, max_index = 1e2;

// The smallest size parameter y = n·k·r at the outside of a shell other than
// the innermost (the larger of its two arguments), per partial-wave order:
// y(m) ≥ min_shell_size_parameter_per_order · lmax.  The ratio that carries
// ψ/χ across such a shell divides χ_{l-1}/χ_l at its inner boundary by the
// same at y, each formed as l/z + χ_l'/χ_l.  For small z, χ_{l-1}/χ_l ≈
// z/(2l-1) while each term is about l/z: the sum keeps a part z²/(l(2l-1))
// of the terms, and once that falls below the unit roundoff at both
// arguments the quotient is 0/0, a NaN table (shells of index 1.5 between
// radii 1e-10 and 2e-10 µm at wavelength 1, lmax 16: the extended format;
// between 1e-20 and 1e-19 µm: all three).  At the limit, z²/(l(2l-1)) ≥
// 1e-18·l²/(2l²) = 5e-19, about 9 units of the extended format's 2^-64.
// The limit is below every such argument of an accepted graded lens: its
// indices are at least 1 and y(m) ≥ k·a·2/mmax ≥ x/256, above 1e-9·lmax for
// every x ≥ min_size_parameter (lmax = 2 there).
inline constexpr double min_shell_size_parameter_per_order = 1e-9;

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
// shell inside it, index within min_index ... max_index.
inline void check_shell(int m, double radius, double inner_radius, double index) {
  const std::string name = "shell " + std::to_string(m);
  if (!(radius >= min_length && radius <= max_length))
    detail::refuse(name + ": outer radius out of range: it must lie in " + detail::shown_limit(min_length) + " ... " +
                   detail::shown_limit(max_length) + " microns (read " + detail::shown(radius) + ")");
  if (!(radius > inner_radius))
    detail::refuse(name + ": outer radius " + detail::shown(radius) + " not above the shell inside it (" +
                   detail::shown(inner_radius) + ")");
  if (!(index >= min_index && index <= max_index))
    detail::refuse(name + ": index out of range: it must lie in " + detail::shown_limit(min_index) + " ... " +
                   detail::shown_limit(max_index) + " (read " + detail::shown(index) + ")");
}

// The smallest size parameter at the outside of shell 2 ... mmax and its
// shell (0 when there is one shell only), against lmax; NaN is too small.
inline void check_shell_size_parameter(int shell, double smallest, int lmax) {
  const double least = min_shell_size_parameter_per_order * lmax;
  if (shell > 0 && !(smallest >= least))
    detail::refuse("shell " + std::to_string(shell) + ": size parameter n*2*pi*r/wl at its outer radius" +
                   (std::isfinite(smallest) ? " = " + detail::shown(smallest) : std::string()) +
                   " too small: it must be at least " + detail::shown_limit(min_shell_size_parameter_per_order) +
                   " times lmax = " + std::to_string(lmax));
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
