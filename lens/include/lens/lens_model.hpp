// The stepped model of the sphere: the graded lens of mmax shells of equal
// thickness, each with the index n(r) = sqrt(1 + f² - (r/a)²) / f at its
// middle radius, or shells given one by one, in a medium of index 1; the size
// parameters at both sides of every boundary; the scattering angles, on the
// grid agi + (n-1)·agdel or given one by one; the number of partial-wave
// orders and the start of the downward recurrence.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "lens/recurrence_start.hpp"
#include "lens/run_state.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// Outer radius of every shell.
template <class R>
void shell_radii(const run_values<R>& run, lens_shells<R>& lens) {
  for (int m = 1; m <= run.mmax; ++m) lens.r[m] = working_real<R>::shell_radius(m, run.a, run.ammax);
}

// n² = (f² + 1)/f² - rave²/(a² f²) at the middle radius rave of the shell.
template <class R>
R shell_index(const run_values<R>& run, const R& rave) {
  using std::sqrt;
  const R t = (run.f21 / run.f2) - ((rave * rave) / (run.a2 * run.f2));
  return sqrt(t);
}

template <class R>
void shell_indices(const run_values<R>& run, lens_shells<R>& lens) {
  lens.an[1] = shell_index(run, 0.5f * lens.r[1]);
  for (int m = 2; m <= run.mmax; ++m) lens.an[m] = shell_index(run, 0.5f * (lens.r[m] + lens.r[m - 1]));
  lens.an[run.mmax1] = R(1.0f);  // the surrounding medium
}

// k·n·r with k = 2π/wl, in this grouping.
template <class R>
R size_parameter(const R& pii, const R& index, const R& radius, double wl) {
  return (((2.0f * pii) * index) * radius) / wl;
}

// x(m) just outside and y(m) just inside boundary m.
template <class R>
void size_parameters(const run_values<R>& run, lens_shells<R>& lens) {
  for (int m = 1; m <= run.mmax; ++m) {
    lens.x[m] = size_parameter(run.pii, lens.an[m + 1], lens.r[m], run.wl);
    lens.y[m] = size_parameter(run.pii, lens.an[m], lens.r[m], run.wl);
  }
}

// Shells given by their outer radii and indices (radii increasing, in
// microns), and the size parameters at their boundaries.
template <class R>
void set_layers(const run_values<R>& run, const double* radius, const double* index, lens_shells<R>& lens) {
  for (int m = 1; m <= run.mmax; ++m) {
    lens.r[m] = R(radius[m - 1]);
    lens.an[m] = R(index[m - 1]);
  }
  lens.an[run.mmax1] = R(1.0f);  // the surrounding medium
  size_parameters(run, lens);
}

// The sums cleared and the angular functions set to π₀ = 0, π₁ = 1 at angle n.
template <class R>
void clear_sums(int n, lens_state<R>& lens) {
  lens.srp[n] = lens.srm[n] = lens.sip[n] = lens.sim[n] = R(0.0f);
  lens.pix1[n] = R(0.0f);
  lens.pix2[n] = R(1.0f);
}

// The angle n of the grid in degrees, agi + (n-1)·agdel.
template <class R>
R grid_angle(const run_values<R>& run, int n) {
  return run.agi + (run.agdel * double(n - 1));
}

// Cosines of the nmax angles agi + (n-1)·agdel.
template <class R>
void angle_grid(const run_values<R>& run, lens_state<R>& lens) {
  using std::cos;
  for (int n = 1; n <= run.nmax; ++n) {
    const R th = (run.pii * (run.agi + run.agdel * double(n - 1))) / 180.0f;
    lens.cth[n] = cos(th);
    clear_sums(n, lens);
  }
}

// Cosines of angles given in degrees.
template <class R>
void angle_list(const run_values<R>& run, const double* degrees, lens_state<R>& lens) {
  using std::cos;
  for (int n = 1; n <= run.nmax; ++n) {
    const R th = (run.pii * R(degrees[n - 1])) / 180.0f;
    lens.cth[n] = cos(th);
    clear_sums(n, lens);
  }
}

struct series_limits {
  double qlmax;
  int lmax;
};

// lmax = X + 4.315·X^0.3333 + 2 for the size parameter X of the whole sphere,
// stored as a binary64, rounded to binary32, then truncated.  A length beyond
// the 32-bit range (only reached by input that is refused) reads as INT_MAX.
template <class R>
series_limits series_length(const R& X) {
  using std::pow;
  const double qlmax = working_real<R>::to_binary64((2.0f + X) + 4.315f * pow(X, 0.3333f));
  const float rounded = static_cast<float>(qlmax);
  const bool fits = rounded > -2147483648.0f && rounded < 2147483648.0f;
  const int lmax = fits ? static_cast<int>(rounded) : std::numeric_limits<int>::max();
  return {qlmax, lmax};
}

// The shells of the lens, their indices and size parameters.
template <class R>
void build_shells(const run_values<R>& run, lens_shells<R>& lens) {
  shell_radii(run, lens);
  shell_indices(run, lens);
  size_parameters(run, lens);
}

// The largest size parameter at any boundary, inside or outside (NaN if any
// is NaN), as a binary64.
template <class R>
double largest_size_parameter(int mmax, const lens_shells<R>& lens) {
  double largest = 0;
  for (int m = 1; m <= mmax; ++m)
    for (const R* z : {&lens.x[m], &lens.y[m]}) {
      const double v = working_real<R>::to_binary64(*z);
      if (std::isnan(v)) return v;
      largest = std::max(largest, v);
    }
  return largest;
}

// The smallest size parameter y(m) at the outside of shells 2 ... mmax (NaN
// if any is NaN), as a binary64, and its shell; shell 0 when mmax is 1.
struct smallest_shell_argument {
  int shell;
  double value;
};
template <class R>
smallest_shell_argument smallest_shell_size_parameter(int mmax, const lens_shells<R>& lens) {
  smallest_shell_argument smallest{0, 0};
  for (int m = 2; m <= mmax; ++m) {
    const double v = working_real<R>::to_binary64(lens.y[m]);
    if (std::isnan(v)) return {m, v};
    if (smallest.shell == 0 || v < smallest.value) smallest = {m, v};
  }
  return smallest;
}

// lmax from the outer size parameter and the start of the downward
// recurrence from the largest size parameter, once the shells are set.
template <class R>
void series_limits_of(int mmax, lens_state<R>& lens) {
  lens.lmax = series_length(lens.x[mmax]).lmax;
  lens.lstart = recurrence_start(lens.lmax, largest_size_parameter(mmax, lens), mmax, working_real<R>::unit_roundoff);
}

// The graded lens on the grid of angles, as the dialogue programs take it.
template <class R>
void build_lens_model(const run_values<R>& run, lens_state<R>& lens) {
  build_shells(run, lens);
  angle_grid(run, lens);
  series_limits_of(run.mmax, lens);
}

}  // namespace orbisca
