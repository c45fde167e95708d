// An independent solution of the stepped sphere in binary128 (113-bit
// significand): Riccati–Bessel function values by three-term recurrences, not
// logarithmic derivatives, and the field carried shell by shell.
#pragma once

#include <cmath>
#include <vector>

#include "support/binary128.hpp"

namespace reference {

struct riccati_bessel {
  // ψ_n, ψ_n', χ_n, χ_n' for n = 0 ... order, with ψ₀ = sin z, χ₀ = cos z.
  std::vector<f128> psi, dpsi, chi, dchi;

  riccati_bessel(f128 z, int order) : psi(order + 1), dpsi(order + 1), chi(order + 1), dchi(order + 1) {
    // χ upward: χ₁ = cos z / z + sin z, R_{n+1} = (2n+1)/z · R_n - R_{n-1}.
    chi[0] = cosq(z);
    if (order >= 1) chi[1] = cosq(z) / z + sinq(z);
    for (int n = 1; n < order; ++n) chi[n + 1] = (2 * n + 1) / z * chi[n] - chi[n - 1];
    // ψ downward (Miller) from well above the order and the argument, scaled to
    // ψ₀ = sin z or ψ₁ = sin z / z - cos z, whichever is larger.
    const int start = order + 60 + static_cast<int>(z);
    std::vector<f128> p(start + 2, 0);
    p[start] = f128(1e-100);
    for (int n = start; n >= 1; --n) {
      p[n - 1] = (2 * n + 1) / z * p[n] - p[n + 1];
      if (fabsq(p[n - 1]) > f128(1e100)) {  // keep the unnormalised values in range
        for (int k = n - 1; k <= start; ++k) p[k] *= f128(1e-100);
      }
    }
    const f128 psi0 = sinq(z), psi1 = sinq(z) / z - cosq(z);
    const f128 scale = fabsq(psi0) > fabsq(psi1) ? psi0 / p[0] : psi1 / p[1];
    for (int n = 0; n <= order; ++n) psi[n] = p[n] * scale;
    // R_n' = R_{n-1} - n/z · R_n; ψ₀' = cos z, χ₀' = -sin z.
    dpsi[0] = cosq(z);
    dchi[0] = -sinq(z);
    for (int n = 1; n <= order; ++n) {
      dpsi[n] = psi[n - 1] - n / z * psi[n];
      dchi[n] = chi[n - 1] - n / z * chi[n];
    }
  }
};

struct coefficient {
  f128 re, im;
};

enum class family { a, b };

// The coefficient of order l of a sphere of shells with indices an[1..mmax]
// (an[mmax+1] = 1 outside), boundary size parameters y[m] (inside) and x[m]
// (outside).  In shell m the radial function is u = A·ψ(ρ) + B·χ(ρ); the core
// has A = 1, B = 0.  At each boundary an(m)·u_in = an(m+1)·u_out (a family) or
// u_in/an(m) = u_out/an(m+1) (b family), with equal ρ-derivatives; outside,
// the coefficient is B/(B + iA).
inline coefficient layered_coefficient(family fam, int l, int mmax, const std::vector<f128>& an,
                                       const std::vector<f128>& x, const std::vector<f128>& y) {
  f128 A = 1, B = 0;
  for (int m = 1; m <= mmax; ++m) {
    const riccati_bessel in(y[m], l), out(x[m], l);
    const f128 u = A * in.psi[l] + B * in.chi[l];
    const f128 du = A * in.dpsi[l] + B * in.dchi[l];
    const f128 c = fam == family::a ? an[m] / an[m + 1] : an[m + 1] / an[m];
    const f128 det = out.psi[l] * out.dchi[l] - out.chi[l] * out.dpsi[l];
    const f128 A2 = (c * u * out.dchi[l] - out.chi[l] * du) / det;
    const f128 B2 = (out.psi[l] * du - out.dpsi[l] * c * u) / det;
    A = A2;
    B = B2;
  }
  const f128 norm = A * A + B * B;
  return {B * B / norm, -A * B / norm};
}

// Textbook Mie coefficients of a homogeneous sphere of relative index n_rel and
// size parameter x, with ξ = ψ - iχ:
//   a = (n ψ(nx) ψ'(x) - ψ(x) ψ'(nx)) / (n ψ(nx) ξ'(x) - ξ(x) ψ'(nx))
//   b = (ψ(nx) ψ'(x) - n ψ(x) ψ'(nx)) / (ψ(nx) ξ'(x) - n ξ(x) ψ'(nx))
inline coefficient mie_coefficient(family fam, int l, f128 n_rel, f128 x) {
  const riccati_bessel out(x, l), in(n_rel * x, l);
  const f128 n1 = fam == family::a ? n_rel : 1, n2 = fam == family::a ? 1 : n_rel;
  const f128 num = n1 * in.psi[l] * out.dpsi[l] - n2 * out.psi[l] * in.dpsi[l];
  // Denominator n1 ψ(nx) (ψ' - iχ')(x) - n2 (ψ - iχ)(x) ψ'(nx).
  const f128 den_re = num;
  const f128 den_im = -(n1 * in.psi[l] * out.dchi[l] - n2 * out.chi[l] * in.dpsi[l]);
  const f128 norm = den_re * den_re + den_im * den_im;
  return {num * den_re / norm, -num * den_im / norm};
}

}  // namespace reference
