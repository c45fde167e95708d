// near_field() for any working real: the regular solution of every order
// carried outward shell by shell, its exterior part giving the
// normalisation, and the series summed at each point.
//
// Fields.  In a shell of relative index m the field of order n is that of
// Bohren & Huffman 4.40-4.43 with the radial functions of both kinds: with
// ρ = m·k·r and u(ρ) = ρ·z_n(ρ) a combination of ψ_n and χ_n,
//
//   E = Σ E_n (M_o1n[u_TE] - i N_e1n[u_TM]),   H = -m Σ E_n (M_e1n[u_TM] + i N_o1n[u_TE]),
//   E_n = i^n (2n+1)/(n(n+1)),
//
// M, N the vector harmonics of 4.50 with z_n = u/ρ, [ρ z_n]'/ρ = u'/ρ.
// Outside, u_TE = ψ_n - b_n ξ_n and u_TM = ψ_n - a_n ξ_n (4.45; the ψ_n part
// is the incident wave, added in closed form instead).  In the core
// u_TE = c_n ψ_n, u_TM = d_n ψ_n (4.43).
//
// Interfaces.  Tangential E and H are continuous: with u and u' = du/dρ on
// either side, u_TE/m and u_TE' are continuous, and u_TM and u_TM'/m.
//
// The regular solution.  Each mode's field is the one solution regular at
// the centre, fixed up to a factor: U = ψ_n(m_1 k r) in the core, carried
// outward.  In shell l it is U = A·ψ_n(ρ) + B·χ_n(ρ), with (Wronskian
// ψχ' - ψ'χ = -1)
//
//   A = U'χ - Uχ',   B = ψ'U - ψU'   at the shell's inner boundary.
//
// This is the stable direction: above the turning point U grows outward as
// ψ does, B is small and formed with cancellation, but its error, carried by
// χ, which falls outward, weighs at every point of the shell (all outside the
// boundary where B was formed) at most as much as there; in the oscillating
// region all four functions are of one size.  Outside the sphere
// U = A·ψ + B·χ = (1/c)(ψ - a ξ), so that
//
//   a (or b) = B/(B + iA),   c (or d) = i/(B + iA),
//
// the exterior coefficients recovered without the pairwise product, a check
// of both.  The factors of the regular solution grow and fall far beyond
// the binary64 range over the shells and orders: they carry their own
// exponents (lens/scaled_real.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "orbisca/near_field.hpp"

#include "lens/complex_arithmetic.hpp"
#include "lens/decimal_reading.hpp"
#include "lens/exact_decimal.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/on_threads.hpp"
#include "lens/physical_model.hpp"
#include "lens/riccati_bessel_at.hpp"
#include "lens/scaled_real.hpp"
#include "lens/sphere_model.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

namespace near {

// The orders the near field sums at a point whose largest optical argument
// is ρ (m_max·k·r inside, m_max·k·a at and outside the surface), for a
// working real of unit roundoff u.
//
// The far field's terms are a_n, b_n, of order ψ_n/ξ_n ≈ ½·exp(-2Φ(n+½, X))
// above the turning point (lens/physical_model.hpp).  Near the sphere the
// terms carry one factor of it, not two: outside, b_n·ξ_n(kr) with
// |ξ_n(kr)| <= |ξ_n(ka)| for n + ½ > kr >= ka, about ψ_n(X); inside, the
// regular solution normalised at the surface, which falls inward above the
// turning point at least as fast as ψ_n(m k r)/ψ_n(m k a) in a medium of the
// largest index m_max (a lower index farther out lets it fall faster), so
// that the term at r is at most about exp(-Φ(n+½, X) + Φ(n+½, m_max X) -
// Φ(n+½, m_max k r)) <= exp(-Φ(n+½, m_max k r)).  Every component's terms
// are bounded by (2n+1) times that (|π_n|, |τ_n| <= n(n+1)/2, E_n ~
// (2n+1)/n²), so with
//
//   t_n = (2n+1)·min(1, exp(-Φ(n + ½, ρ)))
//
// the series is cut at the least N whose tail Σ_{n>N} t_n is at most u/64 of
// the largest t_n, as the far field's is.  Below the turning point
// (n + ½ <= ρ) nothing is cut.  A resonance of the interior can lift single
// terms above t_n; it can only lift them, and the sums then carry larger
// values whose rounding covers the same tail.
inline int series_length(double rho, double u) {
  if (!(rho > 0)) return 1;  // the centre: order 1 alone
  return series_cut(rho, u, 1);
}

// The regular solution of one mode in one shell, U = A·ψ + B·χ, at every order.
template <class R>
struct shell_solution {
  std::vector<scaled_real<R>> A, B;
};

template <class R>
struct mode {
  std::vector<shell_solution<R>> shell;  // 1 ... L (index 0 unused)
  std::vector<scaled_complex<R>> normalisation;  // c_n or d_n
  std::vector<complex_number<R>> exterior;      // b_n or a_n
};

// What every sphere's near field shares: the shells' radii (exactly and in
// the working real), the wavenumber, the orders and the weights of E_n.
template <class R>
struct sphere_geometry {
  int L = 0, N = 0;
  R k, a;
  std::vector<R> radius;  // 1 ... L
  double largest_index = 1;  // the largest |m| of the shells, at least the medium's 1
  std::vector<R> weight;      // (2n+1)/(n(n+1)), n = 1 ... N
  std::vector<R> reciprocal;  // 1/(n-1), n = 2 ... N, for the recurrence of π_n
  // Boundary l is the sphere of radius (p/q)·a exactly, a a number of the
  // input: the shells' outer radii, or m/2^mp of the lens's radius.
  struct exact_radius {
    number a;
    std::uint32_t p = 1, q = 1;
  };
  std::vector<exact_radius> boundary;  // 1 ... L
};

template <class R>
struct sphere_solution : sphere_geometry<R> {
  std::vector<R> index;  // 1 ... L, index[L + 1] = 1
  mode<R> te, tm;
};

// The weights of E_n, formed once for all points.
template <class R>
void set_weights(sphere_geometry<R>& s) {
  s.weight.assign(s.N + 1, R(0.0));
  s.reciprocal.assign(s.N + 1, R(0.0));
  for (int n = 1; n <= s.N; ++n) s.weight[n] = R(double(2 * n + 1)) / R(double(n) * double(n + 1));
  for (int n = 2; n <= s.N; ++n) s.reciprocal[n] = 1.0 / R(double(n - 1));
}

template <class R>
scaled_real<R> combination(const scaled_real<R>& A, const scaled_real<R>& f, const scaled_real<R>& B,
                           const scaled_real<R>& g) {
  return A * f + B * g;
}

// B + iA brought to one exponent, and the exterior coefficient and the
// normalisation from it.
template <class R>
void exterior_of(const scaled_real<R>& A, const scaled_real<R>& B, complex_number<R>& coefficient,
                 scaled_complex<R>& normalisation) {
  using W = working_real<R>;
  const bool a_zero = W::magnitude(A.m) == 0, b_zero = W::magnitude(B.m) == 0;
  const long E = a_zero ? B.e : b_zero ? A.e : std::max(A.e, B.e);
  const R re = unscaled(scaled_real<R>{B.m, B.e - E}), im = unscaled(scaled_real<R>{A.m, A.e - E});
  const complex_number<R> d{re, im};
  coefficient = complex_number<R>{re, R(0.0)} / d;
  normalisation = {complex_number<R>{R(0.0), R(1.0)} / d, -E};
}

// One boundary: the mode's U, U' at the outer side of shell l from its (A, B)
// and the values at the inner side's argument y, the jump, and (A, B) of the
// shell outside from the values at its argument x.
template <class R>
void across(const riccati_bessel_values<R>& in, const riccati_bessel_values<R>& out, const R& ratio, bool te,
            int n, const scaled_real<R>& A, const scaled_real<R>& B, scaled_real<R>& A_out,
            scaled_real<R>& B_out) {
  scaled_real<R> U = combination(A, in.psi[n], B, in.chi[n]);
  scaled_real<R> dU = combination(A, in.dpsi[n], B, in.dchi[n]);
  if (te)
    U = U * scaled_value(ratio);
  else
    dU = dU * scaled_value(ratio);
  A_out = dU * out.chi[n] - U * out.dchi[n];
  B_out = out.dpsi[n] * U - out.psi[n] * dU;
}

template <class R>
void solve_modes(sphere_solution<R>& s) {
  const int L = s.L, N = s.N;
  for (mode<R>* m : {&s.te, &s.tm}) {
    m->shell.assign(L + 1, {});
    m->shell[1].A.assign(N + 1, scaled_value(R(1.0)));
    m->shell[1].B.assign(N + 1, scaled_value(R(0.0)));
    m->normalisation.assign(N + 1, {});
    m->exterior.assign(N + 1, {});
  }
  for (int l = 1; l <= L; ++l) {
    const riccati_bessel_values<R> in = riccati_bessel_at(R((s.k * s.index[l]) * s.radius[l]), N);
    const riccati_bessel_values<R> out = riccati_bessel_at(R((s.k * s.index[l + 1]) * s.radius[l]), N);
    const R ratio = s.index[l + 1] / s.index[l];
    for (mode<R>* m : {&s.te, &s.tm}) {
      const bool te = m == &s.te;
      shell_solution<R> next;
      next.A.resize(N + 1);
      next.B.resize(N + 1);
      for (int n = 1; n <= N; ++n)
        across(in, out, ratio, te, n, m->shell[l].A[n], m->shell[l].B[n], next.A[n], next.B[n]);
      if (l < L) {
        m->shell[l + 1] = std::move(next);
      } else {
        for (int n = 1; n <= N; ++n) exterior_of(next.A[n], next.B[n], m->exterior[n], m->normalisation[n]);
      }
    }
  }
}

template <class R>
[[gnu::always_inline]] inline complex_number<R> times_power_of_i(const complex_number<R>& z, int n) {
  switch (n & 3) {
    case 0: return z;
    case 1: return {-z.im, z.re};
    case 2: return {-z.re, -z.im};
    default: return {z.im, -z.re};
  }
}

template <class R>
[[gnu::always_inline]] inline complex_number<R> real_times(const R& s, const complex_number<R>& z) {
  return {s * z.re, s * z.im};
}

// c·v as a working-real complex number.
template <class R>
complex_number<R> normalised(const scaled_complex<R>& c, const scaled_real<R>& v) {
  return {unscaled(scaled_real<R>{c.m.re, c.e} * v), unscaled(scaled_real<R>{c.m.im, c.e} * v)};
}

// c·(A·f + B·g) as a working-real complex number: the two products summed
// at the larger exponent, the sum times c, and that brought into range once.
// Each significand lies in [1, 2), so every intermediate stays below 2^4.
template <class R>
[[gnu::always_inline]] inline complex_number<R> normalised_combination(const scaled_complex<R>& c,
                                                                      const scaled_real<R>& A, const scaled_real<R>& f,
                                                                      const scaled_real<R>& B, const scaled_real<R>& g) {
  using W = working_real<R>;
  const bool first = W::magnitude(A.m) != 0 && W::magnitude(f.m) != 0;
  const bool second = W::magnitude(B.m) != 0 && W::magnitude(g.m) != 0;
  if (!first && !second) return {R(0.0), R(0.0)};
  const long e1 = c.e + A.e + f.e, e2 = c.e + B.e + g.e;
  const long E = !second ? e1 : !first ? e2 : std::max(e1, e2);
  if (E < -1200) return {R(0.0), R(0.0)};
  R sum(0.0);
  if (first) sum = times_power_of_two(R(A.m * f.m), e1 - E);
  if (second) sum = sum + times_power_of_two(R(B.m * g.m), e2 - E);
  return {times_power_of_two(R(c.m.re * sum), E), times_power_of_two(R(c.m.im * sum), E)};
}

// The radial functions of both modes at one point of one order: u and u'.
template <class R>
struct radial {
  complex_number<R> te, dte, tm, dtm;
};

template <class R>
radial<R> inside(const sphere_solution<R>& s, int l, int n, const riccati_bessel_values<R>& f) {
  const auto mode_at = [&](const mode<R>& m, complex_number<R>& u, complex_number<R>& du) {
    const scaled_real<R>& A = m.shell[l].A[n];
    const scaled_real<R>& B = m.shell[l].B[n];
    u = normalised_combination(m.normalisation[n], A, f.psi[n], B, f.chi[n]);
    du = normalised_combination(m.normalisation[n], A, f.dpsi[n], B, f.dchi[n]);
  };
  radial<R> r;
  mode_at(s.te, r.te, r.dte);
  mode_at(s.tm, r.tm, r.dtm);
  return r;
}

// The scattered part outside: -b ξ and -a ξ, ξ = ψ - iχ.
template <class R>
radial<R> outside(const std::vector<complex_number<R>>& b, const std::vector<complex_number<R>>& a, int n,
                  const riccati_bessel_values<R>& f) {
  const complex_number<R> xi{unscaled(f.psi[n]), -unscaled(f.chi[n])};
  const complex_number<R> dxi{unscaled(f.dpsi[n]), -unscaled(f.dchi[n])};
  return {-(b[n] * xi), -(b[n] * dxi), -(a[n] * xi), -(a[n] * dxi)};
}

template <class R>
struct spherical_sums {
  complex_number<R> Er{}, Etheta{}, Ephi{}, Hr{}, Htheta{}, Hphi{};
};

template <class R>
[[gnu::always_inline]] inline void add(complex_number<R>& sum, const complex_number<R>& term) {
  sum = sum + term;
}

template <class R>
[[gnu::always_inline]] inline complex_number<R> minus_i(const complex_number<R>& z) {
  return {z.im, -z.re};
}

// The order-n terms of the six spherical sums (the angular factors cos φ,
// sin φ, sin θ and the radial 1/ρ, 1/ρ² applied after the sum), w the
// weight (2n+1)/(n(n+1)) of E_n.  The sums that the point's sin φ (or
// cos φ) multiplies are left out where it is zero: in the xz-plane E_φ, H_r
// and H_θ vanish, in the yz-plane E_r, E_θ and H_φ.
template <class R>
[[gnu::always_inline]] inline void add_order(int n, const R& w, const R& pi_n, const R& tau_n, const radial<R>& u,
                                             bool by_cos_phi, bool by_sin_phi, spherical_sums<R>& S) {
  const auto f = [&](const complex_number<R>& z) { return times_power_of_i(real_times(w, z), n); };
  const R q = R(double(n) * double(n + 1)) * pi_n;
  if (by_cos_phi) {
    add(S.Er, f(minus_i(real_times(q, u.tm))));
    add(S.Etheta, f(real_times(pi_n, u.te) - times_i(real_times(tau_n, u.dtm))));
    add(S.Hphi, f(real_times(tau_n, u.tm) - times_i(real_times(pi_n, u.dte))));
  }
  if (by_sin_phi) {
    add(S.Ephi, f(real_times(tau_n, u.te) - times_i(real_times(pi_n, u.dtm))));
    add(S.Hr, f(times_i(real_times(q, u.te))));
    add(S.Htheta, f(real_times(pi_n, u.tm) - times_i(real_times(tau_n, u.dte))));
  }
}

template <class R>
struct point_in_sphere {
  R x, y, z, r;
  int shell;  // 1 ... L, or L + 1 outside
};

template <class R>
void spherical_to_cartesian(const complex_number<R>& vr, const complex_number<R>& vt, const complex_number<R>& vp,
                            const R& st, const R& ct, const R& sp, const R& cp, field_vector<R>& out) {
  out[0] = real_times(R(st * cp), vr) + real_times(R(ct * cp), vt) - real_times(sp, vp);
  out[1] = real_times(R(st * sp), vr) + real_times(R(ct * sp), vt) + real_times(cp, vp);
  out[2] = real_times(ct, vr) - real_times(st, vt);
}

// cos θ, sin θ, cos φ, sin φ of a point (not the centre); on the z axis φ = 0.
template <class R>
struct point_angles {
  R ct, st, cp, sp;
  bool by_cos_phi, by_sin_phi;
};

template <class R>
point_angles<R> angles_of(const point_in_sphere<R>& p) {
  using std::sqrt;
  using W = working_real<R>;
  point_angles<R> a;
  a.ct = p.z / p.r;
  const R rxy = sqrt(R(p.x * p.x) + R(p.y * p.y));
  a.st = rxy / p.r;
  const bool on_axis = W::magnitude(rxy) == 0;
  a.cp = on_axis ? R(1.0) : R(p.x / rxy);
  a.sp = on_axis ? R(0.0) : R(p.y / rxy);
  a.by_cos_phi = W::magnitude(a.cp) != 0;
  a.by_sin_phi = W::magnitude(a.sp) != 0;
  return a;
}

// The six spherical sums over n = 1 ... N, radial(n) the radial functions of
// order n; π_n, τ_n by their upward recurrences (Bohren & Huffman 4.47).
template <class R, class Radial>
spherical_sums<R> summed(const sphere_geometry<R>& s, const point_angles<R>& a, int N, Radial&& radial) {
  spherical_sums<R> S;
  R pi_prev(0.0), pi_n(1.0);
  for (int n = 1; n <= N; ++n) {
    if (n > 1) {
      const R next = ((R(double(2 * n - 1)) * a.ct) * pi_n - R(double(n)) * pi_prev) * s.reciprocal[n];
      pi_prev = pi_n;
      pi_n = next;
    }
    const R tau_n = (R(double(n)) * a.ct) * pi_n - R(double(n + 1)) * pi_prev;
    add_order(n, s.weight[n], pi_n, tau_n, radial(n), a.by_cos_phi, a.by_sin_phi, S);
  }
  return S;
}

// E and H from the sums at a real argument ρ, in a medium of real index m.
template <class R>
void assembled(const spherical_sums<R>& S, const point_angles<R>& a, const R& rho, const R& m, field_vector<R>& E,
               field_vector<R>& H) {
  const R rho2 = rho * rho;
  const complex_number<R> Er = real_times(R((a.cp * a.st) / rho2), S.Er);
  const complex_number<R> Et = real_times(R(a.cp / rho), S.Etheta);
  const complex_number<R> Ep = real_times(R(-a.sp / rho), S.Ephi);
  const complex_number<R> Hr = real_times(R(-((m * a.sp) * a.st) / rho2), S.Hr);
  const complex_number<R> Ht = real_times(R((m * a.sp) / rho), S.Htheta);
  const complex_number<R> Hp = real_times(R((m * a.cp) / rho), S.Hphi);
  spherical_to_cartesian(Er, Et, Ep, a.st, a.ct, a.sp, a.cp, E);
  spherical_to_cartesian(Hr, Ht, Hp, a.st, a.ct, a.sp, a.cp, H);
}

// Outside the sphere: the sums of the scattered field of the exterior
// coefficients b (TE) and a (TM) at ρ = k·r, and E, H from them with the
// incident wave in closed form.
template <class R>
spherical_sums<R> sums_outside(const sphere_geometry<R>& s, const std::vector<complex_number<R>>& b,
                               const std::vector<complex_number<R>>& a, const point_in_sphere<R>& p, int N) {
  const riccati_bessel_values<R> f = riccati_bessel_at(R(s.k * p.r), N);
  return summed(s, angles_of(p), N, [&](int n) { return outside(b, a, n, f); });
}

template <class R>
void field_outside(const sphere_geometry<R>& s, const spherical_sums<R>& S, const point_in_sphere<R>& p,
                   field_vector<R>& E, field_vector<R>& H) {
  using std::cos;
  using std::sin;
  assembled(S, angles_of(p), R(s.k * p.r), R(1.0), E, H);
  const R phase = s.k * p.z;
  const complex_number<R> incident{cos(phase), sin(phase)};
  E[0] = E[0] + incident;
  H[1] = H[1] + incident;
}

// At the centre only order 1 survives: ψ_1(ρ)/ρ² -> 1/3, ψ_1'(ρ)/ρ -> 2/3,
// and N_e11 -> (2/3)x̂, N_o11 -> (2/3)ŷ, so E = d_1·x̂ and H = m·c_1·ŷ for
// the core's fields d_1·ψ_1 and c_1·ψ_1.
template <class R>
void field_at_centre(const complex_number<R>& d1, const complex_number<R>& m_c1, field_vector<R>& E,
                     field_vector<R>& H) {
  const complex_number<R> zero{R(0.0), R(0.0)};
  E = {d1, zero, zero};
  H = {zero, m_c1, zero};
}

// The sums of a point (none at the centre), and E and H from them.  The
// sums depend on the point through r, cos θ, sin θ and which of cos φ, sin φ
// vanish, not through the signs of x and y: mirror images share them.
template <class R>
spherical_sums<R> sums_at(const sphere_solution<R>& s, const point_in_sphere<R>& p, int N) {
  if (p.shell > s.L) return sums_outside(s, s.te.exterior, s.tm.exterior, p, N);
  if (working_real<R>::magnitude(p.r) == 0) return {};
  const riccati_bessel_values<R> f = riccati_bessel_at(R((s.k * s.index[p.shell]) * p.r), N);
  return summed(s, angles_of(p), N, [&](int n) { return inside(s, p.shell, n, f); });
}

template <class R>
void field_from(const sphere_solution<R>& s, const point_in_sphere<R>& p, const spherical_sums<R>& S,
                field_vector<R>& E, field_vector<R>& H) {
  if (p.shell > s.L) return field_outside(s, S, p, E, H);
  const R m = s.index[p.shell];
  if (working_real<R>::magnitude(p.r) == 0)
    return field_at_centre(normalised(s.tm.normalisation[1], scaled_value(R(1.0))),
                           real_times(m, normalised(s.te.normalisation[1], scaled_value(R(1.0)))), E, H);
  assembled(S, angles_of(p), R((s.k * m) * p.r), m, E, H);
}

template <class R>
std::unique_ptr<sphere_solution<R>> solution_of(const sphere& body, const model& how) {
  using W = working_real<R>;
  if (how.of == model::kind::dialogue)
    throw invalid_input("the near field is computed in the physical model only");
  check_terms(how.terms);
  auto shells = std::make_unique<lens_shells<R>>();
  physical_values<R> v;
  physical_sphere_shells(body, v, *shells);
  auto s = std::make_unique<sphere_solution<R>>();
  s->L = v.mmax;
  s->k = v.k;
  s->radius.assign(s->L + 2, R(0.0));
  s->index.assign(s->L + 2, R(1.0));
  for (int l = 1; l <= s->L; ++l) {
    s->radius[l] = shells->r[l];
    s->index[l] = shells->an[l];
    s->largest_index = std::max(s->largest_index, W::to_binary64(shells->an[l]));
  }
  s->a = s->radius[s->L];
  s->boundary.resize(s->L + 1);
  for (int l = 1; l <= s->L; ++l)
    s->boundary[l] = body.shells.empty()
                         ? typename sphere_geometry<R>::exact_radius{body.radius, std::uint32_t(l), std::uint32_t(s->L)}
                         : typename sphere_geometry<R>::exact_radius{body.shells[l - 1].outer_radius, 1, 1};
  const double X = W::to_binary64(s->k * s->a);
  s->N = how.terms > 0 ? how.terms : series_length(s->largest_index * X, W::unit_roundoff);
  set_weights(*s);
  solve_modes(*s);
  return s;
}

template <class R>
point_in_sphere<R> placed(const sphere_geometry<R>& s, const point& q) {
  using std::sqrt;
  using W = working_real<R>;
  point_in_sphere<R> p;
  p.x = read_decimal<R>(q.x);
  p.y = read_decimal<R>(q.y);
  p.z = read_decimal<R>(q.z);
  p.r = sqrt(R(R(p.x * p.x) + R(p.y * p.y)) + R(p.z * p.z));
  const double r = W::to_binary64(p.r), a = W::to_binary64(s.a);
  if (!(r <= near_field_limits::radii * a) || !(W::to_binary64(s.k) * r <= near_field_limits::phase))
    throw invalid_input("a point lies farther from the centre than the near field is computed (at most " +
                        std::to_string(int(near_field_limits::radii)) + " radii and k·r at most " +
                        std::to_string(int(near_field_limits::phase)) + ")");
  // The shell: the first whose outer radius is not below r.  Where r lies
  // within 2^-80 of a boundary, the rounding of r (a few units of 2^-106,
  // or 2^-64 in the 80-bit format's reading) could put it on either side:
  // there the typed numbers decide, exactly.
  p.shell = s.L + 1;
  for (int l = 1; l <= s.L; ++l) {
    const double rl = W::to_binary64(s.radius[l]);
    const bool inside = std::fabs(r - rl) <= 0x1p-80 * rl
                            ? exact::side_of(q.x, q.y, q.z, s.boundary[l].p, s.boundary[l].q, s.boundary[l].a) <= 0
                            : !(s.radius[l] < p.r);
    if (inside) {
      p.shell = l;
      break;
    }
  }
  return p;
}

template <class R>
int orders_at(const sphere_geometry<R>& s, const point_in_sphere<R>& p, const model& how) {
  using W = working_real<R>;
  if (how.terms > 0) return how.terms;
  const double r = std::min(W::to_binary64(p.r), W::to_binary64(s.a));
  return std::min(s.N, series_length(s.largest_index * W::to_binary64(s.k) * r, W::unit_roundoff));
}

}  // namespace near

namespace near {

// For each point, the first point with the same sums: the same shell,
// x², y² and z (so the same r, θ and zeros of cos φ, sin φ), the working
// real's bits compared.  A grid symmetric about an axis computes half its
// sums.
template <class R>
std::vector<std::size_t> first_with_the_same_sums(const std::vector<point_in_sphere<R>>& points) {
  static_assert(sizeof(R) == 2 * sizeof(double) && std::is_trivially_copyable_v<R>);
  using key = std::array<std::uint64_t, 7>;
  std::map<key, std::size_t> first;
  std::vector<std::size_t> same(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const point_in_sphere<R>& p = points[i];
    const std::array<R, 3> parts{R(p.x * p.x), R(p.y * p.y), p.z};
    key k{};
    std::memcpy(k.data(), parts.data(), sizeof parts);
    k[6] = std::uint64_t(p.shell);
    same[i] = first.try_emplace(k, i).first->second;
  }
  return same;
}

// The field of a solved sphere at every point, in blocks of points, each
// point's values its own: the same bits whatever the threads, and whether a
// point's sums are its own or its mirror image's (they are the same bits).
// A point outside the limits refuses the call; the first such point's
// message is the one rethrown (lens/on_threads.hpp).
template <class R, class Solution>
near_field_values<R> fields_at_points(const Solution& s, const std::vector<point>& points, const model& how,
                                      unsigned threads) {
  if (threads == 0) threads = available_cores();
  near_field_values<R> out;
  out.size_parameter = working_real<R>::to_binary64(s.k * s.a);
  out.E.resize(points.size());
  out.H.resize(points.size());
  out.terms.resize(points.size());
  constexpr std::size_t block = 16;
  const std::size_t blocks = (points.size() + block - 1) / block;
  const auto each = [&](std::size_t b, const auto& step) {
    for (std::size_t i = b * block; i < std::min(points.size(), (b + 1) * block); ++i) step(i);
  };
  std::vector<point_in_sphere<R>> placed_points(points.size());
  on_threads(blocks, threads, [&](std::size_t b) {
    each(b, [&](std::size_t i) {
      placed_points[i] = placed(s, points[i]);
      out.terms[i] = orders_at(s, placed_points[i], how);
    });
  });
  const std::vector<std::size_t> same = first_with_the_same_sums(placed_points);
  std::vector<spherical_sums<R>> sums(points.size());
  on_threads(blocks, threads, [&](std::size_t b) {
    each(b, [&](std::size_t i) {
      if (same[i] == i) sums[i] = sums_at(s, placed_points[i], out.terms[i]);
    });
  });
  on_threads(blocks, threads, [&](std::size_t b) {
    each(b, [&](std::size_t i) { field_from(s, placed_points[i], sums[same[i]], out.E[i], out.H[i]); });
  });
  for (int t : out.terms) out.orders = std::max(out.orders, t);
  out.a.assign(s.tm.exterior.begin() + 1, s.tm.exterior.end());
  out.b.assign(s.te.exterior.begin() + 1, s.te.exterior.end());
  return out;
}

}  // namespace near

template <class R>
near_field_values<R> near_field(const sphere& body, const std::vector<point>& points, const model& how,
                                unsigned threads) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  return near::fields_at_points<R>(*near::solution_of<R>(body, how), points, how, threads);
}

}  // namespace orbisca
