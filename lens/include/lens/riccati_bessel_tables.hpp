// Logarithmic derivatives L_n = R_n'/R_n of the Riccati–Bessel functions
// ψ_n(z) = z·j_n(z) and χ_n(z) = -z·y_n(z) at both sides of every boundary,
// the ratio that carries ψ/χ across each shell, and ψ/χ at the surface.
//
// With R_{n-1}/R_n = L_n + n/z:
//   downward  L_{n-1} = n/z - 1/(L_n + n/z)   (ψ, stable downward)
//   upward    L_n = 1/(n/z - L_{n-1}) - n/z   (χ, stable upward)
//
// ψ'/ψ runs downward from lstart, so it is tabulated for every order before
// the sum over orders starts.  χ'/χ, the shell ratios and the surface ratio
// run upward: they are carried along with the sum up to the order it is at,
// and only the two latest orders are held.
//
// The recurrences of different shells are independent: each step over orders
// runs all shells of one order before the next, which keeps a row of a table
// in cache and lets the chains of neighbouring shells overlap.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "lens/dd_lanes.hpp"
#include "lens/each_lane.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/limits.hpp"
#include "lens/run_state.hpp"
#include "lens/shared_errors.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// L_{n-1} = al - 1/(L_n + al) with al = n/z, for N chains side by side: L
// holds L_n on entry and L_{n-1} on return.
template <int N, class R>
[[gnu::always_inline]] inline void downward_steps(R (&L)[N], const R (&al)[N]) {
  R t[N];
  ORBISCA_EACH_LANE(i, N) t[i] = L[i] + al[i];
  ORBISCA_EACH_LANE(i, N) t[i] = 1.0f / t[i];
  ORBISCA_EACH_LANE(i, N) L[i] = al[i] - t[i];
}

// L_n = -al + 1/(al - L_{n-1}) with al = n/z, for N chains side by side: L
// holds L_{n-1} on entry and L_n on return.
template <int N, class R>
[[gnu::always_inline]] inline void upward_steps(R (&L)[N], const R (&al)[N]) {
  R t[N];
  ORBISCA_EACH_LANE(i, N) t[i] = al[i] - L[i];
  ORBISCA_EACH_LANE(i, N) t[i] = 1.0f / t[i];
  ORBISCA_EACH_LANE(i, N) L[i] = -al[i] + t[i];
}

// The same, keeping the ratio χ_{n-1}/χ_n = 1/(al - L_{n-1}) it forms in q.
// Below the turning point (z well below n) L_n is about -n/z while the ratio
// is about z/(2n-1): al + L_n gives the ratio back only to an absolute error
// of a rounding of n/z, a relative one of about n(2n-1)/z² roundings.
template <int N, class R>
[[gnu::always_inline]] inline void upward_steps(R (&L)[N], const R (&al)[N], R (&q)[N]) {
  ORBISCA_EACH_LANE(i, N) q[i] = al[i] - L[i];
  ORBISCA_EACH_LANE(i, N) q[i] = 1.0f / q[i];
  ORBISCA_EACH_LANE(i, N) L[i] = -al[i] + q[i];
}

// The lanes of the S shells m ... m+S-1 side by side are lane 2i at x(m+i)
// and lane 2i+1 at y(m+i); al = l/z in each.
template <int S, class R>
[[gnu::always_inline]] inline void orders_over_arguments(int l, int m, const lens_state<R>& lens, R (&al)[2 * S]) {
  ORBISCA_EACH_LANE(i, S) {
    al[2 * i] = double(l) / lens.x[m + i];
    al[2 * i + 1] = double(l) / lens.y[m + i];
  }
}

// ψ'/ψ at order l-1 from order l, shells m ... m+S-1: read from row `from` of
// the tables, written to row `to`.
template <int S, class R>
[[gnu::always_inline]] inline void regular_step_down(int l, int m, int from, int to, lens_state<R>& lens) {
  R al[2 * S], L[2 * S];
  orders_over_arguments<S>(l, m, lens, al);
  ORBISCA_EACH_LANE(i, S) {
    L[2 * i] = lens.ex(from, m + i);
    L[2 * i + 1] = lens.ey(from, m + i);
  }
  downward_steps(L, al);
  ORBISCA_EACH_LANE(i, S) {
    lens.ex(to, m + i) = L[2 * i];
    lens.ey(to, m + i) = L[2 * i + 1];
  }
}

// l/x(m) and l/y(m) at every shell, which the upward recurrence, the shell
// ratios and the surface ratio of order l all use: formed once per order when
// the working real keeps them, else formed where used (an extended division
// costs less than storing and loading its 80-bit result).
template <class R>
void orders_over_shells(int l, int mmax, lens_state<R>& lens) {
  if constexpr (schedule<R>::keeps_orders_over_shells) {
    for (int m = 1; m <= mmax; ++m) {
      lens.nx[m] = double(l) / lens.x[m];
      lens.ny[m] = double(l) / lens.y[m];
    }
  }
}
template <class R>
R order_over_x(int l, int m, const lens_state<R>& lens) {
  if constexpr (schedule<R>::keeps_orders_over_shells) return lens.nx[m];
  return double(l) / lens.x[m];
}
template <class R>
R order_over_y(int l, int m, const lens_state<R>& lens) {
  if constexpr (schedule<R>::keeps_orders_over_shells) return lens.ny[m];
  return double(l) / lens.y[m];
}

// χ'/χ at order l from order l-1, shells m ... m+S-1; with Kept the ratios
// χ_{l-1}/χ_l as well.
template <int S, bool Kept, class R>
[[gnu::always_inline]] inline void irregular_step_up(int l, int m, lens_state<R>& lens) {
  R al[2 * S], L[2 * S];
  ORBISCA_EACH_LANE(i, S) {
    al[2 * i] = order_over_x(l, m + i, lens);
    al[2 * i + 1] = order_over_y(l, m + i, lens);
  }
  ORBISCA_EACH_LANE(i, S) {
    L[2 * i] = std::as_const(lens).fx(l - 1, m + i);
    L[2 * i + 1] = std::as_const(lens).fy(l - 1, m + i);
  }
  if constexpr (Kept) {
    R q[2 * S];
    upward_steps(L, al, q);
    ORBISCA_EACH_LANE(i, S) {
      lens.fxq.written(l, m + i) = q[2 * i];
      lens.fyq.written(l, m + i) = q[2 * i + 1];
    }
  } else {
    upward_steps(L, al);
  }
  ORBISCA_EACH_LANE(i, S) {
    lens.fx.written(l, m + i) = L[2 * i];
    lens.fy.written(l, m + i) = L[2 * i + 1];
  }
}

// ψ'/ψ at x(m) and y(m), down from 0 at order lstart; shells in pairs.  The
// orders above the last row of the tables (a start above it serves the
// largest arguments) are carried through that row without being kept: only
// orders up to lmax are read later.
template <class R>
void regular_log_derivatives(int mmax, lens_state<R>& lens) {
  const int top = std::min(lens.lstart, max_orders);
  for (int m = 1; m <= mmax; ++m) lens.ex(top, m) = lens.ey(top, m) = R(0.0);
  for (int l = lens.lstart; l >= 2; --l) {
    rounding_step(unsigned(l));
    const int from = std::min(l, top), to = std::min(l - 1, top);
    int m = 1;
    // The double-double's four shells at a time in vector lanes, the same
    // bits (lens/dd_lanes.hpp).
    if constexpr (std::is_same_v<R, ddouble::dd>)
      if (dd_lanes::available())
        for (; m + 3 <= mmax; m += 4)
          dd_lanes::downward4(double(l), &lens.x[m], &lens.y[m], &lens.ex(from, m), &lens.ey(from, m),
                              &lens.ex(to, m), &lens.ey(to, m));
    for (; m + 1 <= mmax; m += 2) regular_step_down<2>(l, m, from, to, lens);
    if (m <= mmax) regular_step_down<1>(l, m, from, to, lens);
  }
}

// χ'/χ at x(m) and y(m) of order 1, up from χ₀'/χ₀ = -tan z.
template <class R>
void irregular_log_derivatives_of_order_1(int mmax, lens_state<R>& lens) {
  for (int m = 1; m <= mmax; ++m) {
    lens.fx0[m] = -tangent(lens.x[m]);
    lens.fy0[m] = -tangent(lens.y[m]);
    const R al[2] = {1.0f / lens.x[m], 1.0f / lens.y[m]};
    R L[2] = {lens.fx0[m], lens.fy0[m]};
    if (lens.keeps_irregular_ratios) {
      R q[2];
      upward_steps(L, al, q);
      lens.fxq.written(1, m) = q[0];
      lens.fyq.written(1, m) = q[1];
    } else {
      upward_steps(L, al);
    }
    lens.fx.written(1, m) = L[0];
    lens.fy.written(1, m) = L[1];
  }
}

// χ'/χ at x(m) and y(m) of order l from order l-1; shells in pairs.
template <bool Kept, class R>
void irregular_log_derivatives_of_order(int l, int mmax, lens_state<R>& lens) {
  int m = 1;
  // The double-double's four shells at a time in vector lanes, the same
  // bits (lens/dd_lanes.hpp); it keeps n/z of every shell.
  if constexpr (std::is_same_v<R, ddouble::dd>) {
    static_assert(schedule<R>::keeps_orders_over_shells);
    if (dd_lanes::available())
      for (; m + 3 <= mmax; m += 4) {
        const ddouble::dd *lx = &std::as_const(lens).fx(l - 1, m), *ly = &std::as_const(lens).fy(l - 1, m);
        ddouble::dd *qx = nullptr, *qy = nullptr;
        if constexpr (Kept) {
          qx = &lens.fxq.written(l, m);
          qy = &lens.fyq.written(l, m);
        }
        dd_lanes::upward4(&lens.nx[m], &lens.ny[m], lx, ly, &lens.fx.written(l, m), &lens.fy.written(l, m), qx,
                          qy);
      }
  }
  for (; m + 1 <= mmax; m += 2) irregular_step_up<2, Kept>(l, m, lens);
  if (m <= mmax) irregular_step_up<1, Kept>(l, m, lens);
}

// χ_{n-1}/χ_n at x(m) (or y(m), with fyq and fy): as the upward recurrence
// formed it (Kept), or formed again as n/z + χ_n'/χ_n with al = n/z.
template <bool Kept, class R>
[[gnu::always_inline]] inline R chi_ratio(const two_order_rows<R>& kept, const two_order_rows<R>& log_derivative,
                                          int n, int m, const R& al) {
  if constexpr (Kept) return kept(n, m);
  return al + log_derivative(n, m);
}

// gg(n, m) = ψ_n(x(m-1))·χ_n(y(m)) / (χ_n(x(m-1))·ψ_n(y(m))) from gg(n-1, m):
//   gg(n, m) = (gg(n-1, m)·((alx + fx(n, m-1)) / (aly + fy(n, m))))
//              · ((aly + ey(n, m)) / (alx + ex(n, m-1)))
// with alx = n/x(m-1), aly = n/y(m), for the N shells m ... m+N-1 side by
// side: g holds gg(n-1, ·) on entry and gg(n, ·) on return.
//
// With Kept the first factor's χ ratios are read as the upward recurrence
// formed them (fxq, fyq) instead of formed again as alx + fx, aly + fy.
template <int N, bool Kept = false, class R>
[[gnu::always_inline]] inline void carry_shell_ratios(R (&g)[N], const lens_state<R>& lens, int l, int m,
                                                      const R (&alx)[N], const R (&aly)[N]) {
  R num1[N], den1[N], num2[N], den2[N];
  ORBISCA_EACH_LANE(i, N) num1[i] = chi_ratio<Kept>(lens.fxq, lens.fx, l, m + i - 1, alx[i]);
  ORBISCA_EACH_LANE(i, N) den1[i] = chi_ratio<Kept>(lens.fyq, lens.fy, l, m + i, aly[i]);
  ORBISCA_EACH_LANE(i, N) num2[i] = aly[i] + lens.ey(l, m + i);
  ORBISCA_EACH_LANE(i, N) den2[i] = alx[i] + lens.ex(l, m + i - 1);
  ORBISCA_EACH_LANE(i, N) num1[i] = num1[i] / den1[i];
  ORBISCA_EACH_LANE(i, N) num2[i] = num2[i] / den2[i];
  ORBISCA_EACH_LANE(i, N) g[i] = g[i] * num1[i];
  ORBISCA_EACH_LANE(i, N) g[i] = g[i] * num2[i];
}

// The ratios of N shells m ... m+N-1 at order l from those at order l-1.
template <int N, bool Kept, class R>
[[gnu::always_inline]] inline void shell_ratios_at_order(int l, int m, lens_state<R>& lens) {
  R alx[N], aly[N], g[N];
  ORBISCA_EACH_LANE(i, N) alx[i] = order_over_x(l, m + i - 1, lens);
  ORBISCA_EACH_LANE(i, N) aly[i] = order_over_y(l, m + i, lens);
  ORBISCA_EACH_LANE(i, N) g[i] = std::as_const(lens).gg(l - 1, m + i);
  carry_shell_ratios<N, Kept>(g, lens, l, m, alx, aly);
  ORBISCA_EACH_LANE(i, N) lens.gg.written(l, m + i) = g[i];
}

// ψ₁ and χ₁ themselves, from the sine and cosine of z (z·j₁ and -z·y₁,
// Abramowitz & Stegun 10.1.11):
//   ψ₁ = sin z / z - cos z,   χ₁ = cos z / z + sin z.
template <class R>
struct order_1_functions {
  R psi, chi;
};

template <class R>
order_1_functions<R> riccati_bessel_of_order_1(const R& z) {
  const R s = sine(z), c = cosine(z);
  return {(s / z) - c, (c / z) + s};
}

// Whether ψ₁/χ₁ at z must come from sine and cosine rather than from order 0,
// t = tan z.  Near a multiple kπ/2 (k ≥ 1) the ratios carried up from order 0
// are 0/0 forms: near kπ tan z and ψ₀/ψ₁ = 1/z + ψ₁'/ψ₁ both vanish, near
// (k+½)π tan z grows as χ₀/χ₁ = 1/z + χ₁'/χ₁ vanishes.  tan z comes from the
// working real's tangent, ψ'/ψ from the downward recurrence: their errors are
// independent, and each is an absolute error of about u (u·z for the
// argument reduction of the tangent) in a quantity of size d = min(|tan z|,
// 1/|tan z|), so the ratio loses a factor of about 1/d.  ψ₁ and χ₁ formed
// from one sine and cosine of z are the functions at an argument within the
// rounding of z: no loss beyond the conditioning of ψ₁/χ₁ itself, whatever d.
// Below z = 1 (k = 0) ψ₁ = sin z/z - cos z cancels to z²/3, while the ratios
// carried from order 0 have no 0/0 form there: those are kept.
template <class R>
bool near_quarter_turn(const R& z, const R& t, double window) {
  using W = working_real<R>;
  const double d = std::fabs(W::to_binary64(t));
  return W::to_binary64(z) > 1 && (d < window || d > 1 / window);
}

// The ratio across every shell m = 2 ... mmax at order 1, from order 0
// (tan x / tan y), or from ψ₁ and χ₁ where either argument lies near a
// multiple of π/2.
template <class R>
void shell_ratios_of_order_1(int mmax, double window, lens_state<R>& lens) {
  for (int m = 2; m <= mmax; ++m) {
    const R& x = lens.x[m - 1];
    const R& y = lens.y[m];
    const R tx = tangent(x), ty = tangent(y);
    if (near_quarter_turn(x, tx, window) || near_quarter_turn(y, ty, window)) [[unlikely]] {
      const order_1_functions<R> fx = riccati_bessel_of_order_1(x), fy = riccati_bessel_of_order_1(y);
      lens.gg.written(1, m) = (fx.psi * fy.chi) / (fx.chi * fy.psi);
      continue;
    }
    R g[1] = {tx / ty};
    const R alx[1] = {1.0f / x};
    const R aly[1] = {1.0f / y};
    if (lens.keeps_irregular_ratios)
      carry_shell_ratios<1, true>(g, lens, 1, m, alx, aly);
    else
      carry_shell_ratios<1, false>(g, lens, 1, m, alx, aly);
    lens.gg.written(1, m) = g[0];
  }
}

// The ratio across every shell at order l from order l-1; shells in pairs.
template <bool Kept, class R>
void shell_ratios_of_order(int l, int mmax, lens_state<R>& lens) {
  int m = 2;
  // The double-double's four shells at a time in vector lanes, the same
  // bits (lens/dd_lanes.hpp).
  if constexpr (std::is_same_v<R, ddouble::dd>)
    if (dd_lanes::available())
      for (; m + 3 <= mmax; m += 4) {
        const lens_state<R>& held = lens;
        const ddouble::dd* x_ratio = Kept ? &held.fxq(l, m - 1) : &held.fx(l, m - 1);
        const ddouble::dd* y_ratio = Kept ? &held.fyq(l, m) : &held.fy(l, m);
        dd_lanes::shell_ratios4(&held.nx[m - 1], &held.ny[m], &held.gg(l - 1, m), x_ratio, y_ratio, Kept,
                                &held.ey(l, m), &held.ex(l, m - 1), &lens.gg.written(l, m));
      }
  for (; m + 1 <= mmax; m += 2) shell_ratios_at_order<2, Kept>(l, m, lens);
  if (m <= mmax) shell_ratios_at_order<1, Kept>(l, m, lens);
}

// gx(1) = -ψ_1/χ_1 at the surface x(mmax), from order 0 (-tan x), or from
// ψ₁ and χ₁ near a multiple of π/2.
template <class R>
void surface_ratio_of_order_1(int mmax, double window, lens_state<R>& lens) {
  const R& x = lens.x[mmax];
  const R t = tangent(x);
  if (near_quarter_turn(x, t, window)) [[unlikely]] {
    const order_1_functions<R> f = riccati_bessel_of_order_1(x);
    lens.gx[1] = -(f.psi / f.chi);
    return;
  }
  const R gx0 = -t;
  const R alx = 1.0f / x;
  const R chi = lens.keeps_irregular_ratios ? chi_ratio<true>(lens.fxq, lens.fx, 1, mmax, alx)
                                            : chi_ratio<false>(lens.fxq, lens.fx, 1, mmax, alx);
  lens.gx[1] = gx0 * (chi / (alx + lens.ex(1, mmax)));
}

// gx(l) from gx(l-1).
template <bool Kept, class R>
void surface_ratio_of_order(int l, int mmax, lens_state<R>& lens) {
  const R alx = order_over_x(l, mmax, lens);
  lens.gx[l] = lens.gx[l - 1] * (chi_ratio<Kept>(lens.fxq, lens.fx, l, mmax, alx) / (alx + lens.ex(l, mmax)));
}

// ψ'/ψ at every order down from lstart, and the upward quantities at order 1.
template <class R>
void build_riccati_bessel_tables(int mmax, lens_state<R>& lens) {
  lens.ex.set_shells(mmax);
  lens.ey.set_shells(mmax);
  regular_log_derivatives(mmax, lens);
  irregular_log_derivatives_of_order_1(mmax, lens);
  shell_ratios_of_order_1(mmax, lens.quarter_turn_window, lens);
  surface_ratio_of_order_1(mmax, lens.quarter_turn_window, lens);
  lens.upward_order = 1;
}

// χ'/χ, the shell ratios and the surface ratio carried up to order l, one
// order at a time (each order from the one below, as the recurrences run).
template <class R>
void advance_upward_tables(int l, int mmax, lens_state<R>& lens) {
  while (lens.upward_order < l) {
    const int n = ++lens.upward_order;
    // The step of order n rounds as the downward recurrence's step from
    // order n did: both form n/z + ψ_n'/ψ_n from the same ψ_n'/ψ_n (there
    // for ψ_{n-1}'/ψ_{n-1}, here for the shell ratio), and to nearest both
    // round it alike.  Near a zero of ψ_n that sum cancels, the ratio of
    // order n - 1 is its large reciprocal, and the shell ratio carried up
    // multiplies the two: the roundings cancel where they agree.  A further
    // run that rounded the two steps different ways would show an error of
    // the run to nearest's that it does not have (10^4 times its error, in
    // S1 of the weak lens a = 24, f = 3, 512 shells, at a zero of ψ_222).
    rounding_step(unsigned(n));
    orders_over_shells(n, mmax, lens);
    if (lens.keeps_irregular_ratios) {
      irregular_log_derivatives_of_order<true>(n, mmax, lens);
      shell_ratios_of_order<true>(n, mmax, lens);
      surface_ratio_of_order<true>(n, mmax, lens);
    } else {
      irregular_log_derivatives_of_order<false>(n, mmax, lens);
      shell_ratios_of_order<false>(n, mmax, lens);
      surface_ratio_of_order<false>(n, mmax, lens);
    }
  }
}

}  // namespace orbisca
