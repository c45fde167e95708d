// The physical model of the sphere: the numbers of the input as typed, read
// into the working real (lens/decimal_reading.hpp), π correctly rounded in the
// working real, and the series summed until the orders left out are below the
// rounding of the sums.  It fills the same shells, angles and series limits
// as the dialogue's model (lens/lens_model.hpp), by its own steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "lens/decimal_reading.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/lens_model.hpp"
#include "lens/recurrence_start.hpp"
#include "lens/run_state.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// The values the physical model's shells are formed from: the wavenumber
// k = 2π/wl, and for the graded lens its radius and focal parameter.
template <class R>
struct physical_values {
  R pi, k;
  R a, f;
  int mmax = 1;
};

// The graded lens of mmax shells of equal thickness: outer radii r_m = m·a/mmax
// and the index n(r) = sqrt(1 + f² - (r/a)²)/|f| at the middle radius
// (m - ½)·a/mmax, where r/a = (2m - 1)/(2·mmax) is an exact binary64.
template <class R>
void physical_lens_shells(const physical_values<R>& v, lens_shells<R>& lens) {
  using std::sqrt;
  const R f2 = v.f * v.f;
  const R f21 = 1.0f + f2;
  for (int m = 1; m <= v.mmax; ++m) {
    rounding_step(unsigned(m) + 0x40000u);
    lens.r[m] = (double(m) * v.a) / double(v.mmax);
    const double q = double(2 * m - 1) / double(2 * v.mmax);
    lens.an[m] = sqrt((f21 - R(q * q)) / f2);
  }
  lens.an[v.mmax + 1] = R(1.0f);  // the surrounding medium
}

// x(m) = k·n(m+1)·r(m) just outside and y(m) = k·n(m)·r(m) just inside
// boundary m.
template <class R>
void physical_size_parameters(const physical_values<R>& v, lens_shells<R>& lens) {
  for (int m = 1; m <= v.mmax; ++m) {
    rounding_step(unsigned(m) + 0x50000u);
    lens.x[m] = (v.k * lens.an[m + 1]) * lens.r[m];
    lens.y[m] = (v.k * lens.an[m]) * lens.r[m];
  }
}

// The angle n of a grid of `count` angles from `first` to `last` degrees:
// first + (n-1)·(last - first)/(count - 1), exact at both ends.
template <class R>
R physical_grid_angle(const R& first, const R& last, int count, int n) {
  if (count == 1) return first;
  return first + ((double(n - 1) * (last - first)) / double(count - 1));
}

// Cosines of angles in degrees, θ = (degrees·π)/180 in the working real.
template <class R>
void physical_angle_cosines(const R& pi, const std::vector<R>& degrees, lens_state<R>& lens) {
  using std::cos;
  for (std::size_t n = 1; n <= degrees.size(); ++n) {
    lens.cth[n] = cos((degrees[n - 1] * pi) / 180.0f);
    clear_sums(int(n), lens);
  }
}

// The least N at which the tail Σ_{n>N} t_n of the bounds
// t_n = (2n+1)·min(1, exp(-p·Φ(n + ½, x))) is at most u/64 of the largest
// t_n: the series of the far field (p = 2, converged_series_length) and of
// the near field (p = 1) cut where the orders left out fall below the
// rounding of the largest term.  The tail falls faster than geometrically,
// so it is summed until its terms no longer change it.
inline int series_cut(double x, double u, double p) {
  std::vector<double> t;
  double largest = 0;
  for (int n = 1;; ++n) {
    const double bound = (2.0 * n + 1) * std::exp(-p * debye_exponent(n + 0.5, x));
    t.push_back(bound);
    largest = std::max(largest, bound);
    if (n > x && bound < 0x1p-60 * u * largest) break;
  }
  double tail = 0;
  int N = int(t.size());
  while (N > 1 && tail + t[N - 1] <= (u / 64) * largest) tail += t[--N];
  return N;
}

// The number of orders of the converged series at the size parameter X of
// the whole sphere, for a working real of unit roundoff u.
//
// Above the turning point, n + ½ > X, a coefficient is ψ_n(X)/ξ_n(X) times a
// ratio of order one (Bohren & Huffman 4.53, or its layered analogue: the
// interior enters through a logarithmic derivative at X), and Debye's forms
// (Abramowitz & Stegun 9.3.7, 9.3.8; lens/recurrence_start.hpp) give
// |ψ_n/χ_n| ≈ ½·exp(-2Φ(n + ½, X)), 1/√3 at the turning point itself (the
// Airy form).  Every sum the results are formed from has terms bounded by
// (2n+1)·(|a_n| + |b_n|): the efficiencies directly, and S1, S2 since
// |π_n|, |τ_n| <= n(n+1)/2.  The bound used for order n is
//
//   t_n = (2n+1)·min(1, exp(-2Φ(n + ½, X))),
//
// twice the Debye estimate of both coefficients together, and the series is
// cut at the least N whose tail Σ_{n>N} t_n is at most u/64 of the largest
// t_n: below the rounding of the largest term of every sum, which the sum
// carries anyway, with a factor 64 for the ratio of order one and the Airy
// form.  A resonance of the interior can make a coefficient above the
// turning point as large as one, but only over a width in X of about its
// Debye factor, below the rounding of X itself beyond the cut.  The tail
// falls faster than geometrically (t_{n+1}/t_n ≈ exp(-2·arccosh(ν/X))), so
// it is summed until its terms no longer change it.
inline int converged_series_length(double X, double u) { return series_cut(X, u, 2); }

}  // namespace orbisca
