// The order at which the downward recurrence of ψ'/ψ starts.
//
// Started from 0 at order N, the recurrence L_{n-1} = n/z - 1/(L_n + n/z)
// gives, in exact arithmetic, the logarithmic derivatives of
//
//   u_n = ψ_n + c·χ_n,   c = -ψ_N'/χ_N',
//
// the solution of the same three-term recurrence whose derivative vanishes
// at N: the start mixes a multiple c of χ into ψ at that argument, and the
// recurrence carries the mixture down unchanged.  A coefficient a_n or b_n
// is a ratio of the form ψ/(ψ - iχ) of the field outside; mixing c·χ into ψ
// at one argument moves it by about 2|c| at most (where the argument lies
// below the order, ψ/χ there is no larger than ψ/χ at the outer size
// parameter, which bounds the coefficient), and the errors of the 2·mmax
// arguments add.
//
// Above the turning point, n + ½ > z, ψ falls and χ rises with the order,
// and Debye's forms (Abramowitz & Stegun 9.3.7 and 9.3.8, with
// ψ_n = (πz/2)^½·J_{n+½} and χ_n = -(πz/2)^½·Y_{n+½}) give
//
//   |c| ≈ |ψ_N/χ_N| ≈ ½·exp(-2Φ),  Φ(ν, z) = ν·arccosh(ν/z) - sqrt(ν² - z²),
//
// with ν = N + ½.  Φ grows with ν and falls with z (∂Φ/∂z = -sqrt(ν² - z²)/z),
// so the largest argument z_max of the lens has the largest |c|.  Near the
// turning point the Airy form of the same ratio, Ai/Bi, is 1/√3 at z = ν
// rather than ½, well within the margin below.
//
// The rule: N is the least order from lmax + 15 up with
//
//   2·mmax · 2·½·exp(-2Φ(N + ½, z_max)) ≤ u/4,   that is   Φ ≥ ½·ln(8·mmax/u),
//
// u the unit roundoff of the working real: the start moves no coefficient by
// more than a quarter of the rounding of one operation, so the result is the
// one an infinitely high start would give, at the program's own precision.
// Where lmax + 15 meets it, that start is kept.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>

namespace orbisca {

// Φ(ν, z) of Debye's forms: the exponent by which ψ_n/χ_n at the argument z
// has fallen below ½ at the order n = ν - ½ (0 up to the turning point).
inline double debye_exponent(double nu, double z) {
  if (!(nu > z)) return 0;
  return nu * std::acosh(nu / z) - std::sqrt((nu - z) * (nu + z));
}

// The lowest start, which keeps every start of a lens whose arguments are
// well below lmax as it has always been.
inline constexpr int start_above_lmax = 15;

// The start order for orders up to lmax of a lens of mmax shells whose
// largest argument is z_max (finite), at the unit roundoff u.  No order
// below the turning point meets the rule: the search begins there.
inline int recurrence_start(int lmax, double z_max, int mmax, double u) {
  assert(std::isfinite(z_max) && z_max >= 0 && mmax >= 1);
  const double needed = 0.5 * std::log(8 * mmax / u);
  int n = std::max(lmax + start_above_lmax, static_cast<int>(z_max));
  while (debye_exponent(n + 0.5, z_max) < needed) ++n;
  return n;
}

}  // namespace orbisca
