// ψ_n and ξ_n = ψ_n - iχ_n and their derivatives for n = 0 ... N at one
// complex argument z = x + iy, y >= 0 (an absorbing shell: Im z = κ·k·r),
// with the exponential factors taken out,
//
//   ψ̂_n = ψ_n·e^(-y),   ξ̂_n = ξ_n·e^(y),
//
// and each value with an exponent of its own (lens/scaled_real.hpp).  In an
// absorbing shell ψ (like χ) grows like e^(y) and ξ falls like e^(-y): ψ is
// the field that grows outward, ξ the one that falls, and the near field
// combines them without the cancellation of ψ and χ, which share the
// growing part.
//
// ξ̂ runs upward from ξ̂_0 = -i·e^(ix) = sin x - i·cos x and
// ξ̂_0' = e^(ix): ξ is the dominant solution upward (below the turning point
// ψ ± iχ keep their moduli from order to order, above it ξ grows with χ).
// ψ̂ runs downward from an order far above N (Miller's method) and is scaled
// to ψ̂_0 = sin z·e^(-y) or ψ̂_1 = ψ̂_0/z - cos z·e^(-y), the larger (sin z
// vanishes at multiples of π on the real axis, ψ_1 at roots of tan z = z,
// never both; below |z| = 1 ψ_0 is used, ψ_1 being a difference of nearly
// equal terms there), with sin z·e^(-y) = (sin x·(1 + w) + i·cos x·(1 - w))/2,
// cos z·e^(-y) = (cos x·(1 + w) - i·sin x·(1 - w))/2, w = e^(-2y).
//
// The start: Debye's forms hold for complex z off the real axis as on it,
// |ψ_n/χ_n| ≈ ½·|exp(-2Φ(n + ½, z))|, so the rule of the real argument
// (lens/riccati_bessel_at.hpp) holds with Re Φ: Ns is the least order above
// N with Re Φ(Ns + 3/2, z) >= Re Φ(N + ½, z) + ½·ln(8/u).
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "lens/complex_arithmetic.hpp"
#include "lens/recurrence_start.hpp"
#include "lens/scaled_real.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

template <class R>
struct complex_riccati_values {
  // Index n = 0 ... N.
  std::vector<scaled_complex<R>> psi, dpsi, xi, dxi;
};

// Re Φ(ν, z); on the real axis Φ of the real argument (lens/recurrence_start.hpp).
inline double real_debye_exponent(double nu, std::complex<double> z) {
  if (z.imag() == 0) return debye_exponent(nu, z.real());
  return (nu * std::acosh(nu / z) - std::sqrt((nu - z) * (nu + z))).real();
}

inline int miller_start(int N, std::complex<double> z, double u) {
  const double needed = std::max(0.0, real_debye_exponent(N + 0.5, z)) + 0.5 * std::log(8 / u);
  int n = N + 1;
  while (real_debye_exponent(n + 1.5, z) < needed) ++n;
  return n;
}

// The values of one recurrence are kept as a significand and the exponent
// the run had reached when it was formed: a run is brought back by 2^-400
// whenever it passes 2^400, far inside the range, so that the next step's
// products stay finite.
inline constexpr int recurrence_rescale = 400;

template <class R>
void rescaled_run(R& newer, R& older, long& run) {
  using W = working_real<R>;
  if (W::binary_exponent(newer) <= recurrence_rescale) return;
  newer = W::scaled(newer, -recurrence_rescale);
  older = W::scaled(older, -recurrence_rescale);
  run += recurrence_rescale;
}

template <class R>
void rescaled_run(complex_number<R>& newer, complex_number<R>& older, long& run) {
  using W = working_real<R>;
  if (!(size_of(newer) > 0x1p400)) return;
  newer = {W::scaled(newer.re, -recurrence_rescale), W::scaled(newer.im, -recurrence_rescale)};
  older = {W::scaled(older.re, -recurrence_rescale), W::scaled(older.im, -recurrence_rescale)};
  run += recurrence_rescale;
}

template <class R>
complex_riccati_values<R> riccati_bessel_at(const complex_number<R>& z, int N) {
  using std::cos;
  using std::exp;
  using std::sin;
  using W = working_real<R>;
  using C = complex_number<R>;
  complex_riccati_values<R> v;
  const R s = sin(z.re), c = cos(z.re);
  const R w = W::magnitude(z.im) == 0 ? R(1.0) : exp(-(2.0f * z.im));
  const R plus = 1.0f + w, minus = 1.0f - w;
  const C sin_z{(s * plus) * 0.5f, (c * minus) * 0.5f}, cos_z{(c * plus) * 0.5f, -((s * minus) * 0.5f)};
  const C one_over_z = 1.0 / z;
  const auto times = [](const C& a, double d) { return C{a.re * d, a.im * d}; };

  // ξ̂ upward, every value at the run's exponent.
  v.xi.resize(N + 1);
  v.dxi.resize(N + 1);
  C below{s, -c}, here = C{s, -c} * one_over_z - C{c, s};  // ξ̂_0, ξ̂_1
  long run = 0;
  v.xi[0] = scaled_value(below);
  v.dxi[0] = scaled_value(C{c, s});
  for (int n = 1; n <= N; ++n) {
    v.xi[n] = scaled_value(here, run);
    v.dxi[n] = scaled_value(C(below - times(one_over_z, double(n)) * here), run);
    const C above = times(one_over_z, double(2 * n + 1)) * here - below;
    below = here;
    here = above;
    rescaled_run(here, below, run);
  }

  // ψ̂ downward, each value with the run's exponent when it was formed.
  const std::complex<double> zd(W::to_binary64(z.re), W::to_binary64(z.im));
  const int Ns = miller_start(N, zd, W::unit_roundoff);
  std::vector<C> m(N + 1);
  std::vector<long> e(N + 1);
  C above{R(0.0), R(0.0)}, current{R(1.0), R(0.0)};
  long level = 0;
  for (int n = Ns; n >= 1; --n) {
    if (n <= N) m[n] = current, e[n] = level;
    const C lower = times(one_over_z, double(2 * n + 1)) * current - above;
    above = current;
    current = lower;
    rescaled_run(current, above, level);
  }
  m[0] = current;
  e[0] = level;
  const C psi0 = sin_z, psi1 = (sin_z * one_over_z) - cos_z;
  const bool by_psi1 = N >= 1 && std::abs(zd) >= 1 && size_of(psi1) > size_of(psi0);
  const int k = by_psi1 ? 1 : 0;
  const C factor = (by_psi1 ? psi1 : psi0) / m[k];
  v.psi.resize(N + 1);
  v.dpsi.resize(N + 1);
  v.psi[0] = scaled_value(C(m[0] * factor), e[0] - e[k]);
  v.dpsi[0] = scaled_value(cos_z);
  // ψ̂_n' = ψ̂_{n-1} - (n/z)·ψ̂_n, on the run's values at ψ̂_n's exponent.
  for (int n = 1; n <= N; ++n) {
    v.psi[n] = scaled_value(C(m[n] * factor), e[n] - e[k]);
    const C lower{times_power_of_two(m[n - 1].re, e[n - 1] - e[n]), times_power_of_two(m[n - 1].im, e[n - 1] - e[n])};
    v.dpsi[n] = scaled_value(C((lower - times(one_over_z, double(n)) * m[n]) * factor), e[n] - e[k]);
  }
  return v;
}

}  // namespace orbisca
