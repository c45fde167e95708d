// Logarithmic derivatives L_n = R_n'/R_n of the Riccati–Bessel functions
// ψ_n(z) = z·j_n(z) and χ_n(z) = -z·y_n(z) at both sides of every boundary,
// the ratio that carries ψ/χ across each shell, and ψ/χ at the surface.
//
// With R_{n-1}/R_n = L_n + n/z:
//   downward  L_{n-1} = n/z - 1/(L_n + n/z)   (ψ, stable downward)
//   upward    L_n = 1/(n/z - L_{n-1}) - n/z   (χ, stable upward)
//
// The recurrences of different shells are independent: each loop over orders
// runs all shells of one order before the next, which keeps a row of a table
// in cache and lets the chains of neighbouring shells overlap.
#pragma once

#include <cmath>

#include "lens/run_state.hpp"

namespace orbisca {

// L_{n-1} from L_n, with al = n/z.
template <class R>
R downward_step(const R& L, const R& al) {
  return al - 1.0f / (L + al);
}

// L_n from L_{n-1}, with al = n/z.
template <class R>
R upward_step(const R& L, const R& al) {
  return -al + 1.0f / (al - L);
}

// ψ'/ψ at x(m) and y(m), down from 0 at order lstart.
template <class R>
void regular_log_derivatives(int mmax, lens_state<R>& lens) {
  for (int m = 1; m <= mmax; ++m) lens.ex(lens.lstart, m) = lens.ey(lens.lstart, m) = R(0.0);
  for (int l = lens.lstart; l >= 2; --l) {
    for (int m = 1; m <= mmax; ++m) {
      const R alx = double(l) / lens.x[m];
      const R aly = double(l) / lens.y[m];
      lens.ex(l - 1, m) = downward_step(lens.ex(l, m), alx);
      lens.ey(l - 1, m) = downward_step(lens.ey(l, m), aly);
    }
  }
}

// χ'/χ at x(m) and y(m), up from χ₀'/χ₀ = -tan z.
template <class R>
void irregular_log_derivatives(int mmax, lens_state<R>& lens) {
  using std::tan;
  for (int m = 1; m <= mmax; ++m) {
    lens.fx0[m] = -tan(lens.x[m]);
    lens.fy0[m] = -tan(lens.y[m]);
    const R alx = 1.0f / lens.x[m];
    const R aly = 1.0f / lens.y[m];
    lens.fx(1, m) = upward_step(lens.fx0[m], alx);
    lens.fy(1, m) = upward_step(lens.fy0[m], aly);
  }
  for (int l = 2; l <= lens.lmax; ++l) {
    for (int m = 1; m <= mmax; ++m) {
      const R alx = double(l) / lens.x[m];
      const R aly = double(l) / lens.y[m];
      lens.fx(l, m) = upward_step(lens.fx(l - 1, m), alx);
      lens.fy(l, m) = upward_step(lens.fy(l - 1, m), aly);
    }
  }
}

// gg(n, m) = ψ_n(x(m-1))·χ_n(y(m)) / (χ_n(x(m-1))·ψ_n(y(m))) from gg(n-1, m),
// with alx = n/x(m-1), aly = n/y(m).
template <class R>
R carried_shell_ratio(const R& previous, const lens_state<R>& lens, int l, int m, const R& alx, const R& aly) {
  const R g = previous * ((alx + lens.fx(l, m - 1)) / (aly + lens.fy(l, m)));
  return g * ((aly + lens.ey(l, m)) / (alx + lens.ex(l, m - 1)));
}

// The ratio across every shell m = 2 ... mmax, from order 0 (tan x / tan y).
template <class R>
void shell_ratios(int mmax, lens_state<R>& lens) {
  using std::tan;
  for (int m = 2; m <= mmax; ++m) {
    const R gg0 = tan(lens.x[m - 1]) / tan(lens.y[m]);
    const R alx = 1.0f / lens.x[m - 1];
    const R aly = 1.0f / lens.y[m];
    lens.gg(1, m) = carried_shell_ratio(gg0, lens, 1, m, alx, aly);
  }
  for (int l = 2; l <= lens.lmax; ++l) {
    for (int m = 2; m <= mmax; ++m) {
      const R alx = double(l) / lens.x[m - 1];
      const R aly = double(l) / lens.y[m];
      lens.gg(l, m) = carried_shell_ratio(lens.gg(l - 1, m), lens, l, m, alx, aly);
    }
  }
}

// gx(n) = -ψ_n/χ_n at the surface x(mmax), from order 0 (-tan x).
template <class R>
void surface_ratio(int mmax, lens_state<R>& lens) {
  using std::tan;
  const R gx0 = -tan(lens.x[mmax]);
  R alx = 1.0f / lens.x[mmax];
  lens.gx[1] = gx0 * ((alx + lens.fx(1, mmax)) / (alx + lens.ex(1, mmax)));
  for (int l = 2; l <= lens.lmax; ++l) {
    alx = double(l) / lens.x[mmax];
    lens.gx[l] = lens.gx[l - 1] * ((alx + lens.fx(l, mmax)) / (alx + lens.ex(l, mmax)));
  }
}

template <class R>
void build_riccati_bessel_tables(int mmax, lens_state<R>& lens) {
  regular_log_derivatives(mmax, lens);
  irregular_log_derivatives(mmax, lens);
  shell_ratios(mmax, lens);
  surface_ratio(mmax, lens);
}

}  // namespace orbisca
