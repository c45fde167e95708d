// ψ_n(z), ψ_n'(z), χ_n(z), χ_n'(z) for n = 1 ... N at one real argument
// z > 0, each with an exponent of its own (lens/scaled_real.hpp):
//
//   ψ_n = z·j_n(z), χ_n = -z·y_n(z), ψ_0 = sin z, χ_0 = cos z,
//   R_{n+1} = (2n+1)/z·R_n - R_{n-1},  R_n' = R_{n-1} - (n/z)·R_n.
//
// χ runs upward: it is the dominant solution (growing with n above the
// turning point), and below it both solutions are of one size.  ψ runs
// downward from an order Ns far above N (Miller's method), from 1 and 0, and
// is then scaled to ψ_0 = sin z, or to ψ_1 = sin z/z - cos z where sin z is
// small (z near a multiple of π, z > 1: there |cos z| > 0.96 and ψ_1 has no
// cancellation; below 1, sin z ~ z is exact to its rounding).  Nothing
// divides by sin z or cos z, so arguments at or next to multiples of π/2 lose
// nothing.
//
// The start.  Started from 0 at Ns + 1, the recurrence gives ψ + c·χ with
// c = -ψ_{Ns+1}/χ_{Ns+1}, and the mixture's share at order n is
// |c·χ_n/ψ_n|.  With Debye's forms (lens/recurrence_start.hpp),
// |ψ_n/χ_n| ≈ ½·exp(-2Φ(n + ½, z)) above the turning point and of order one
// below it, so the share at the highest order N is about
// exp(-2(Φ(Ns + 3/2, z) - Φ(N + ½, z))), and less at every lower order.  Ns is
// the least order above N with Φ(Ns + 3/2, z) ≥ Φ(N + ½, z) + ½·ln(8/u): the
// start moves no value by more than an eighth of a rounding.
#pragma once

#include <cmath>
#include <vector>

#include "lens/riccati_bessel_complex.hpp"
#include "lens/scaled_real.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

template <class R>
struct riccati_bessel_values {
  // Index n = 0 ... N.
  std::vector<scaled_real<R>> psi, dpsi, chi, dchi;
};

template <class R>
void fill_psi(const R& z, int N, riccati_bessel_values<R>& v) {
  using std::cos;
  using std::sin;
  using W = working_real<R>;
  const int Ns = miller_start(N, std::complex<double>(W::to_binary64(z), 0.0), W::unit_roundoff);
  // 1/z once: the recurrence's coefficients (2n+1)/z are then (2n+1)·(1/z),
  // the same rounding of z's reciprocal at every order.
  const R inverse = 1.0 / z;
  std::vector<R> m(N + 1);
  std::vector<long> e(N + 1);
  R above(0.0), here(1.0);  // ψ_{n+1}, ψ_n, from n = Ns down
  long run = 0;
  for (int n = Ns; n >= 1; --n) {
    if (n <= N) m[n] = here, e[n] = run;
    const R below = (double(2 * n + 1) * inverse) * here - above;
    above = here;
    here = below;
    rescaled_run(here, above, run);
  }
  m[0] = here;
  e[0] = run;
  const R s = sin(z), c = cos(z);
  const bool by_psi1 = W::to_binary64(z) > 1 && std::fabs(W::to_binary64(s)) < 0.25;
  // The true ψ_n is m_n·2^(e_n - e_k)·(ψ_k / m_k), k = 0 or 1.
  const int k = by_psi1 ? 1 : 0;
  const R target = by_psi1 ? R(s / z - c) : s;
  const R factor = target / m[k];
  v.psi.resize(N + 1);
  v.dpsi.resize(N + 1);
  v.psi[0] = scaled_value(R(m[0] * factor), e[0] - e[k]);
  v.dpsi[0] = scaled_value(c);
  // ψ_n' = ψ_{n-1} - (n/z)·ψ_n, on the run's significands at ψ_n's exponent.
  for (int n = 1; n <= N; ++n) {
    v.psi[n] = scaled_value(R(m[n] * factor), e[n] - e[k]);
    const R d = times_power_of_two(m[n - 1], e[n - 1] - e[n]) - (double(n) * inverse) * m[n];
    v.dpsi[n] = scaled_value(R(d * factor), e[n] - e[k]);
  }
}

template <class R>
void fill_chi(const R& z, int N, riccati_bessel_values<R>& v) {
  using std::cos;
  using std::sin;
  const R s = sin(z), c = cos(z);
  const R inverse = 1.0 / z;
  v.chi.resize(N + 1);
  v.dchi.resize(N + 1);
  R below = c, here = c * inverse + s;  // χ_{n-1}, χ_n, both at 2^run
  long run = 0;
  v.chi[0] = scaled_value(c);
  v.dchi[0] = scaled_value(R(-s));
  // χ_n' = χ_{n-1} - (n/z)·χ_n, on the run's values.
  for (int n = 1; n <= N; ++n) {
    v.chi[n] = scaled_value(here, run);
    v.dchi[n] = scaled_value(R(below - (double(n) * inverse) * here), run);
    const R above = (double(2 * n + 1) * inverse) * here - below;
    below = here;
    here = above;
    rescaled_run(here, below, run);
  }
}

template <class R>
riccati_bessel_values<R> riccati_bessel_at(const R& z, int N) {
  riccati_bessel_values<R> v;
  fill_psi(z, N, v);
  fill_chi(z, N, v);
  return v;
}

}  // namespace orbisca
