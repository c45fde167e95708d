// scatter() of an absorbing sphere in a medium, for any working real.
//
// The field in shell l (index m_l relative to the medium) is, for each order
// n, a combination of ψ_n and ξ_n = ψ_n - iχ_n of z = m_l·k·r (Bohren &
// Huffman 4.53ff).  In an absorbing shell, Im z = κ·k·r, ψ and χ grow like
// e^(Im z) and ξ falls like e^(-Im z): the real formulation's ratios leave
// every range at κ·x of a few hundred.  Here every quantity is kept in range:
//
//   ψ̂_n = ψ_n·e^(-y), ξ̂_n = ξ_n·e^(y), y = Im z,
//
// with ψ̂ from Miller's downward recurrence normalised to ψ̂_0 = sin z·e^(-y)
// (or ψ̂_1), 1/ξ̂ upward from 1/ξ̂_0 = i·e^(-ix) through the ratios of ξ's
// recurrence (ξ is the dominant solution upward: below the turning point
// ψ ± iχ keep a constant ratio of moduli from order to order, above it ξ
// grows with χ), and what a boundary needs of an argument formed as
//
//   A_n = ψ̂_n/ξ̂_n,  B_n = ψ̂_n'/ξ̂_n,  D_n = ξ_n'/ξ_n,
//
// A and B sharing a binary exponent apart (a tiny argument at a high order
// takes them far below the range of the binary64 exponent).  The field's
// logarithmic derivative at the outer radius of shell l, H = ψ-type'/ψ-type
// of the field (the recursion of Yang, Appl. Opt. 42, 1710 (2003), in the
// equivalent form that multiplies through by ψ/ξ at both radii), is carried
// as a pair h = (numerator, denominator): a pole of H, where the field's
// radial function vanishes at a boundary, is then no division by zero, and
// no 0/0 appears where ψ_n of an argument vanishes (a real argument near a
// multiple of π/2 costs no digits).  The factor e^(2(y1 - y2)) ≤ 1 between
// the radii of a shell is all that is left of the exponentials: a thick
// absorbing shell makes it 0, and the shell hides what lies inside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <type_traits>
#include <vector>

#include "orbisca/absorbing.hpp"

#include "lens/angle_input.hpp"
#include "lens/complex_arithmetic.hpp"
#include "lens/decimal_reading.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/input_limits.hpp"
#include "lens/lens_model.hpp"
#include "lens/on_threads.hpp"
#include "lens/physical_model.hpp"
#include "lens/recurrence_start.hpp"
#include "lens/shared_errors.hpp"

namespace orbisca {

namespace absorbing_method {

template <class R>
using C = complex_of<R>;

// The limits of an absorbing sphere beyond those of the real spheres
// (lens/input_limits.hpp).  The medium's index within the shells' range; κ
// up to 100 (far beyond metals at optical wavelengths, about 10); the
// imaginary part κ·k·r of every argument bounded with the real part by the
// inner size parameter's limit, 10^4, which the recurrence starts follow.
inline constexpr double max_kappa = 100;

inline void check_medium(double medium) {
  if (!(medium >= min_index && medium <= max_index))
    detail::refuse("index of the medium out of range: it must lie in " + detail::shown_limit(min_index) + " ... " +
                   detail::shown_limit(max_index) + " (read " + detail::shown(medium) + ")");
}

inline void check_kappa(int shell, double kappa) {
  if (!(kappa >= 0 && kappa <= max_kappa))
    detail::refuse("shell " + std::to_string(shell) + ": absorption index kappa out of range: it must lie in 0 ... " +
                   detail::shown_limit(max_kappa) + " (read " + detail::shown(kappa) + ")");
}

// The sphere in the working real: π, the wavenumber in the medium, each
// shell's relative index and the size parameter of its outer radius.
template <class R>
struct sphere_values {
  R pi, k, radius;
  std::vector<C<R>> m;  // shell l at l - 1
  std::vector<R> x;
};

// A step of the computation, for the rounding directions of a further run.
inline unsigned step_id(unsigned phase, unsigned item, unsigned n) { return (phase << 26) ^ (item << 11) ^ n; }

template <class R>
sphere_values<R> read_sphere(const absorbing_sphere& body) {
  using W = working_real<R>;
  check_wavelength(body.wavelength);
  check_medium(body.medium);
  check_shell_count(body.shells.size());
  sphere_values<R> v;
  v.pi = moved_by_its_error(W::pi(), 1);  // correctly rounded: twice its bound of half a unit
  rounding_step(step_id(1, 0, 0));
  const R medium = decimal_value<R>(body.medium);
  v.k = ((2.0f * v.pi) * medium) / decimal_value<R>(body.wavelength);
  double inner = 0;
  for (std::size_t l = 1; l <= body.shells.size(); ++l) {
    rounding_step(step_id(1, unsigned(l), 1));
    const absorbing_shell& s = body.shells[l - 1];
    check_shell(int(l), s.outer_radius, inner, s.n);
    check_kappa(int(l), s.kappa);
    inner = s.outer_radius;
    const R r = decimal_value<R>(s.outer_radius);
    // In a further run of an estimate each shell's size parameter and index
    // are moved by a unit of their own as well: each is the result of a few
    // roundings, which a directed run may round as the run to nearest did
    // (as for the real spheres, lens/sphere_model.hpp).
    v.x.push_back(moved_by_its_error(v.k * r, 1));
    v.m.push_back({moved_by_its_error(decimal_value<R>(s.n) / medium, 1),
                   moved_by_its_error(decimal_value<R>(s.kappa) / medium, 1)});
    v.radius = r;
  }
  return v;
}

// The orders summed: those asked for, or the converged series at the outer
// size parameter (lens/physical_model.hpp: above the turning point a
// coefficient is ψ_n(X)/ξ_n(X) times a ratio of order one whatever the
// interior, and absorption only damps the interior's resonances).
template <class R>
int orders_summed(const sphere_values<R>& v, const model& how) {
  const double X = working_real<R>::to_binary64(v.x.back());
  // The size parameter's limit is the real spheres' (the dialogue's series
  // length within its tables); the converged series then fits max_terms.
  check_size_parameter(X, series_length(v.x.back()).lmax);
  const int lmax = how.terms > 0 ? how.terms : converged_series_length(X, working_real<R>::unit_roundoff);
  check_terms(lmax);
  double largest = 0;
  for (std::size_t l = 0; l < v.m.size(); ++l) {
    const double x = working_real<R>::to_binary64(v.x[l]);
    const double m = std::hypot(working_real<R>::to_binary64(v.m[l].re), working_real<R>::to_binary64(v.m[l].im));
    largest = std::max(largest, m * x);
    if (l > 0) check_shell_size_parameter(int(l + 1), m * x, lmax);
  }
  check_inner_size_parameter(largest);
  return lmax;
}

// The start of Miller's recurrence at the argument z.  Started from 0 above
// order N, the recurrence gives ψ + c·χ with |c| ≈ |ψ_N/χ_N| ≈ ½·|exp(-2Φ)|,
// Φ(ν, z) = ν·arccosh(ν/z) - sqrt(ν² - z²) (Debye's forms, Abramowitz &
// Stegun 9.3.7, 9.3.8, which hold for complex z off the real axis as on it),
// and c·χ moves A_n, B_n and through them a coefficient by about 2|c|
// relative to their size (below the turning point |χ/ψ| is of order one
// whatever Im z; above it the move is 2|c| of the coefficient's bound, as
// for the real spheres: lens/recurrence_start.hpp).  The real rule at |z|
// (the leading behaviour (z/2N)^(2N) depends on |z| only), then raised
// until Re Φ at the complex z meets the same bound, with 2·(shells + 1)
// arguments adding their moves.
inline int miller_start(int lmax, std::complex<double> z, int shells, double u) {
  const double needed = 0.5 * std::log(8 * (shells + 1) / u);
  int n = recurrence_start(lmax, std::abs(z), shells + 1, u);
  const auto phi = [&](double nu) { return (nu * std::acosh(nu / z) - std::sqrt((nu - z) * (nu + z))).real(); };
  while (phi(n + 0.5) < needed) ++n;
  return n;
}

// A_n, B_n (a mantissa each and a binary exponent apart) and D_n at one
// argument, n = 0 ... lmax.
template <class R>
struct argument_functions {
  std::vector<C<R>> A, B, D;
  std::vector<int> exponent;
};

// Powers of two that keep a recurrence's values in range: beyond 2^400 its
// two carried values are scaled down together, exactly.
inline constexpr int rescale_at = 400;

template <class R>
void rescale_if_large(C<R>& a, C<R>& b, int& exponent) {
  if (size_of(a) < std::ldexp(1.0, rescale_at)) return;
  using W = working_real<R>;
  a = {W::scaled(a.re, -rescale_at), W::scaled(a.im, -rescale_at)};
  b = {W::scaled(b.re, -rescale_at), W::scaled(b.im, -rescale_at)};
  exponent += rescale_at;
}

template <class R>
C<R> scaled_by(const C<R>& v, int k) {
  using W = working_real<R>;
  if (k == 0) return v;
  if (k < -2 * W::exponent_limit - 200) return {R(0.0), R(0.0)};
  return {W::scaled(v.re, k), W::scaled(v.im, k)};
}

// sin z·e^(-y) and cos z·e^(-y) from sin x, cos x and w = e^(-2y):
// sin z = (e^(iz) - e^(-iz))/(2i), e^(iz)·e^(-y) = e^(ix)·w, e^(-iz)·e^(-y) = e^(-ix).
template <class R>
std::array<C<R>, 2> scaled_sine_cosine(const R& s, const R& c, const R& w) {
  const R plus = 1.0f + w, minus = 1.0f - w;
  return {C<R>{(s * plus) * 0.5f, (c * minus) * 0.5f}, C<R>{(c * plus) * 0.5f, -((s * minus) * 0.5f)}};
}

template <class R>
argument_functions<R> functions_at(const C<R>& z, const R& y, int lmax, int start, unsigned item) {
  using std::exp;
  argument_functions<R> f;
  f.A.resize(lmax + 1);
  f.B.resize(lmax + 1);
  f.D.resize(lmax + 1);
  f.exponent.resize(lmax + 1);
  const R w = working_real<R>::to_binary64(y) == 0 ? R(1.0f) : exp(-(2.0f * y));
  const R s = sine(z.re), c = cosine(z.re);
  const auto [sin_z, cos_z] = scaled_sine_cosine(s, c, w);
  const C<R> one_over_z = 1.0 / z;

  // 1/ξ̂ upward through the ratios r_n = ξ_{n-1}/ξ_n = 1/((2n-1)/z - r_{n-1}),
  // r_1 = ξ_0/ξ_1 = 1/(1/z - i): ξ's own recurrence, in the form that gives
  // D_n = r_n - n/z and 1/ξ̂_n = r_n/ξ̂_{n-1} with one quotient an order.
  // 1/ξ̂_0 = i·e^(-ix) = sin x + i·cos x.
  std::vector<C<R>> inverse_xi(lmax + 1);
  std::vector<int> inverse_exponent(lmax + 1, 0);
  inverse_xi[0] = {s, c};
  f.D[0] = {R(0.0), R(1.0f)};  // ξ_0'/ξ_0 = i
  C<R> ratio{R(0.0), R(0.0)};
  int ie = 0;
  for (int n = 1; n <= lmax; ++n) {
    rounding_step(step_id(2, item, unsigned(n)));
    ratio = n == 1 ? 1.0 / (one_over_z - C<R>{R(0.0), R(1.0f)}) : 1.0 / (one_over_z * double(2 * n - 1) - ratio);
    f.D[n] = ratio - one_over_z * double(n);
    inverse_xi[n] = inverse_xi[n - 1] * ratio;
    if (size_of(inverse_xi[n]) < 0x1p-400) {
      inverse_xi[n] = scaled_by(inverse_xi[n], 400);
      ie -= 400;
    }
    inverse_exponent[n] = ie;
  }

  // Miller's recurrence downward: p_{n-1} = (2n+1)/z·p_n - p_{n+1}.
  std::vector<C<R>> p(lmax + 1);
  std::vector<int> p_exponent(lmax + 1, 0);
  C<R> upper{R(0.0), R(0.0)}, current{R(1.0f), R(0.0)};  // p_{N+1}, p_N
  int pe = 0;
  for (int n = start; n >= 1; --n) {
    rounding_step(step_id(3, item, unsigned(n)));
    if (n <= lmax) {
      p[n] = current;
      p_exponent[n] = pe;
    }
    const C<R> lower = (one_over_z * double(2 * n + 1)) * current - upper;
    upper = current;
    current = lower;
    rescale_if_large(current, upper, pe);
  }
  p[0] = current;
  p_exponent[0] = pe;

  // Normalised to ψ̂_0 = sin z·e^(-y), or to ψ̂_1 = ψ̂_0/z - cos z·e^(-y) where
  // that is the larger: sin z·e^(-y) vanishes at multiples of π on the real
  // axis, ψ_1 at roots of tan z = z, never both; below |z| = 1 ψ_1 is the
  // difference of nearly equal terms and ψ_0 is used.
  const C<R> psi0 = sin_z, psi1 = (sin_z * one_over_z) - cos_z;
  const bool by_first = lmax >= 1 && std::abs(std::complex<double>(working_real<R>::to_binary64(z.re),
                                                                   working_real<R>::to_binary64(z.im))) >= 1 &&
                        size_of(psi1) > size_of(psi0);
  const int k = by_first ? 1 : 0;
  const C<R> scale = (by_first ? psi1 : psi0) / p[k];

  for (int n = 0; n <= lmax; ++n) {
    rounding_step(step_id(4, item, unsigned(n)));
    // ψ̂_n = p_n·scale·2^(p_exponent[n] - p_exponent[k]),
    // 1/ξ̂_n = inverse_xi[n]·2^(inverse_exponent[n]).
    const C<R> factor = scale * inverse_xi[n];
    f.A[n] = p[n] * factor;
    f.exponent[n] = p_exponent[n] - p_exponent[k] + inverse_exponent[n];
    if (n == 0) {
      // ψ_0' = cos z, which carries no exponent of p: brought to A's.
      f.B[0] = scaled_by(cos_z * inverse_xi[0], p_exponent[k] - p_exponent[0]);
      continue;
    }
    // ψ̂_n' = ψ̂_{n-1} - n/z·ψ̂_n, the lower order brought to this order's exponent.
    const C<R> lower = scaled_by(p[n - 1], p_exponent[n - 1] - p_exponent[n]);
    f.B[n] = (lower - (one_over_z * double(n)) * p[n]) * factor;
  }
  // A and B brought near 1 together where they have left [2^-200, 2^200],
  // their power of two into the exponent: the products of a boundary then
  // stay far inside the range.
  for (int n = 0; n <= lmax; ++n) {
    const double size = std::max(size_of(f.A[n]), size_of(f.B[n]));
    if (!(size > 0) || !std::isfinite(size) || (size >= 0x1p-200 && size <= 0x1p200)) continue;
    const int k2 = std::ilogb(size);
    f.A[n] = scaled_by(f.A[n], -k2);
    f.B[n] = scaled_by(f.B[n], -k2);
    f.exponent[n] += k2;
  }
  return f;
}

// The field's logarithmic derivative as a pair, numerator and denominator.
template <class R>
struct projective {
  C<R> num, den;
};

// The pair scaled by a power of two so that its larger part is near 1, once
// it has left [2^-200, 2^200].
template <class R>
projective<R> normalised(const projective<R>& h) {
  const double size = std::max(size_of(h.num), size_of(h.den));
  if (!(size > 0) || !std::isfinite(size) || (size >= 0x1p-200 && size <= 0x1p200)) return h;
  const int k = -std::ilogb(size);
  return {scaled_by(h.num, k), scaled_by(h.den, k)};
}

// Across shell l from its inner radius (argument z1 = m·x_{l-1}) to its outer
// (z2 = m·x_l).  The field inside is f = ψ + c·ξ, whose f'/f at z1 is the
// carried H = h_num/h_den times `ratio` (m/m_in for the electric mode,
// m_in/m for the magnetic), so c = ψ(z1)·(ratio·H - ψ'/ψ(z1)) / (ξ(z1)·
// (D(z1) - ratio·H)); H at z2 is (ψ'(z2) + c·ξ'(z2)) / (ψ(z2) + c·ξ(z2)).
// Multiplied through by h_den, by ξ(z2)·e^(-2·y2) and by the exponents'
// power of two, every term is a product of A, B, D and the pair, and no
// quantity is divided by ψ:
//
//   F = ratio·h_num·A1 - h_den·B1,   G = ratio·h_num - h_den·D1,
//   H(z2) = (G·B2 - E·F·D2) / (G·A2 - E·F),  E = e^(2(y1 - y2))·2^(e1 - e2),
//
// A, B, D of z1 with the index 1, of z2 with 2, e their exponents.
template <class R>
projective<R> across_shell(const projective<R>& h, const C<R>& ratio, const argument_functions<R>& inner,
                           const argument_functions<R>& outer, const R& damping, int n) {
  using W = working_real<R>;
  const C<R> F = (ratio * h.num) * inner.A[n] - h.den * inner.B[n];
  const C<R> G = ratio * h.num - h.den * inner.D[n];
  const int shift = inner.exponent[n] - outer.exponent[n];
  const R E = shift == 0 ? damping : shift < -2 * W::exponent_limit ? R(0.0) : W::scaled(damping, shift);
  const C<R> EF = E * F;
  return normalised<R>({G * outer.B[n] - EF * outer.D[n], G * outer.A[n] - EF});
}

// a_n and b_n from the field's H at the surface (Bohren & Huffman 4.53 with
// D1(mx) replaced by H): a_n = (h_num·A - m·h_den·B)/(h_num - m·h_den·D)·2^e,
// b_n = (m·h_num·A - h_den·B)/(m·h_num - h_den·D)·2^e.
template <class R>
C<R> electric_coefficient(const projective<R>& h, const C<R>& m, const argument_functions<R>& surface, int n) {
  const C<R> value = (h.num * surface.A[n] - (m * h.den) * surface.B[n]) / (h.num - (m * h.den) * surface.D[n]);
  return scaled_by(value, surface.exponent[n]);
}

template <class R>
C<R> magnetic_coefficient(const projective<R>& h, const C<R>& m, const argument_functions<R>& surface, int n) {
  const C<R> value = ((m * h.num) * surface.A[n] - h.den * surface.B[n]) / ((m * h.num) - h.den * surface.D[n]);
  return scaled_by(value, surface.exponent[n]);
}

template <class R>
double part_size(const R& v) {
  return double(working_real<R>::magnitude(v));
}

// a_n, b_n, n = 1 ... lmax, shell by shell from the centre.
template <class R>
void coefficients(const sphere_values<R>& v, int lmax, absorbing_scattering<R>& out) {
  const int shells = int(v.m.size());
  const double u = working_real<R>::unit_roundoff;
  const auto argument = [&](int l, const R& x) {  // m_l·x and its start
    const C<R> z = v.m[l] * C<R>{x, R(0.0)};
    const std::complex<double> zd(working_real<R>::to_binary64(z.re), working_real<R>::to_binary64(z.im));
    const int start = miller_start(lmax, zd, shells, u);
    out.lstart = std::max(out.lstart, start);
    return std::pair{z, start};
  };
  std::vector<projective<R>> ha(lmax + 1), hb(lmax + 1);
  {
    const auto [z, start] = argument(0, v.x[0]);
    const argument_functions<R> core = functions_at(z, z.im, lmax, start, 0);
    for (int n = 1; n <= lmax; ++n) ha[n] = hb[n] = normalised<R>({core.B[n], core.A[n]});  // D1 = ψ'/ψ
  }
  for (int l = 1; l < shells; ++l) {
    const auto [z1, start1] = argument(l, v.x[l - 1]);
    const auto [z2, start2] = argument(l, v.x[l]);
    const argument_functions<R> inner = functions_at(z1, z1.im, lmax, start1, unsigned(2 * l - 1));
    const argument_functions<R> outer = functions_at(z2, z2.im, lmax, start2, unsigned(2 * l));
    using std::exp;
    rounding_step(step_id(5, unsigned(l), 0));
    const R depth = z1.im - z2.im;  // -κ·k·(r_l - r_{l-1}) relative to the medium
    const R damping = working_real<R>::to_binary64(depth) == 0 ? R(1.0f) : exp(2.0f * depth);
    const C<R> electric_ratio = v.m[l] / v.m[l - 1], magnetic_ratio = v.m[l - 1] / v.m[l];
    for (int n = 1; n <= lmax; ++n) {
      rounding_step(step_id(6, unsigned(l), unsigned(n)));
      ha[n] = across_shell(ha[n], electric_ratio, inner, outer, damping, n);
      hb[n] = across_shell(hb[n], magnetic_ratio, inner, outer, damping, n);
    }
  }
  const C<R> X{v.x.back(), R(0.0)};
  const int surface_start = miller_start(lmax, working_real<R>::to_binary64(v.x.back()), shells, u);
  out.lstart = std::max(out.lstart, surface_start);
  const argument_functions<R> surface = functions_at(X, R(0.0), lmax, surface_start, unsigned(2 * shells));
  const C<R>& m = v.m.back();
  for (int n = 1; n <= lmax; ++n) {
    rounding_step(step_id(7, 0, unsigned(n)));
    out.a.push_back(electric_coefficient(ha[n], m, surface, n));
    out.b.push_back(magnetic_coefficient(hb[n], m, surface, n));
  }
}

// The efficiencies (Bohren & Huffman 4.61, 4.62, 4.82, 4.80) and the cross
// sections π·a²·Q.
template <class R>
absorbing_efficiencies<R> efficiencies_of(const sphere_values<R>& v, const absorbing_scattering<R>& r) {
  const R x = v.x.back();
  const R two_over_x2 = 2.0f / (x * x);
  R ext(0.0), sca(0.0), asym(0.0);
  C<R> back{R(0.0), R(0.0)};
  const int lmax = int(r.a.size());
  for (int n = 1; n <= lmax; ++n) {
    rounding_step(step_id(8, 0, unsigned(n)));
    const C<R>& a = r.a[n - 1];
    const C<R>& b = r.b[n - 1];
    const double weight = 2 * n + 1;
    ext = ext + (a.re + b.re) * weight;
    sca = sca + (squared_modulus(a) + squared_modulus(b)) * weight;
    const C<R> d = a - b;
    back = n % 2 ? back - d * weight : back + d * weight;
    // Every factor an integer, exact in binary64, and every quotient one of
    // the working real: a weight rounded to binary64 would err by 10^-16.
    asym = asym + (((a.re * b.re) + (a.im * b.im)) * weight) / (double(n) * double(n + 1));
    if (n < lmax) {
      const C<R>& a1 = r.a[n];
      const C<R>& b1 = r.b[n];
      asym = asym + ((((a.re * a1.re) + (a.im * a1.im)) + ((b.re * b1.re) + (b.im * b1.im))) *
                     (double(n) * double(n + 2))) / double(n + 1);
    }
  }
  absorbing_efficiencies<R> q;
  q.qext = two_over_x2 * ext;
  q.qsca = two_over_x2 * sca;
  q.qabs = q.qext - q.qsca;
  q.qback = squared_modulus(back) / (x * x);
  q.g = (2.0f * asym) / sca;  // (4/x²)Σ… over Qsca = (2/x²)Σ…
  q.qpr = q.qext - (q.g * q.qsca);
  const R area = v.pi * (v.radius * v.radius);
  q.cext = area * q.qext;
  q.csca = area * q.qsca;
  q.cabs = area * q.qabs;
  q.cback = area * q.qback;
  return q;
}

// S1, S2 at each angle (Bohren & Huffman 4.74) with π_n, τ_n by their
// recurrences (4.47), and the normalised intensities.
template <class R>
void amplitudes(const sphere_values<R>& v, const angles<R>& at, absorbing_scattering<R>& r) {
  using std::cos;
  r.angle = physical_degrees(at);
  const int lmax = int(r.a.size());
  for (std::size_t k = 0; k < r.angle.size(); ++k) {
    rounding_step(step_id(9, unsigned(k), 0));
    const R mu = cos((r.angle[k] * v.pi) / 180.0f);
    R pi_lower(0.0), pi_n(1.0f);
    C<R> s1{R(0.0), R(0.0)}, s2{R(0.0), R(0.0)};
    for (int n = 1; n <= lmax; ++n) {
      const R tau = (mu * double(n)) * pi_n - pi_lower * double(n + 1);
      // (2n+1)/(n(n+1)) and the recurrence's (2n+1)/n, (n+1)/n as quotients
      // of the working real: rounded to binary64 they would err by 10^-16.
      const R weight = R(double(2 * n + 1)) / (double(n) * double(n + 1));
      const C<R>& a = r.a[n - 1];
      const C<R>& b = r.b[n - 1];
      s1 = s1 + weight * (pi_n * a + tau * b);
      s2 = s2 + weight * (tau * a + pi_n * b);
      const R pi_upper = (((mu * pi_n) * double(2 * n + 1)) - (pi_lower * double(n + 1))) / double(n);
      pi_lower = pi_n;
      pi_n = pi_upper;
    }
    r.S1.push_back(s1);
    r.S2.push_back(s2);
  }
  const R first = squared_modulus(r.S1[0]);
  for (std::size_t k = 0; k < r.angle.size(); ++k) {
    r.intensity1.push_back((255.0f * squared_modulus(r.S1[k])) / first);
    r.intensity2.push_back((255.0f * squared_modulus(r.S2[k])) / first);
    r.mean.push_back((r.intensity1[k] + r.intensity2[k]) * 0.5f);
  }
}

inline void check_model(const model& how) {
  if (how.of == model::kind::dialogue)
    throw invalid_input("the dialogue's model has no absorbing spheres and no medium: use the physical model");
  check_terms(how.terms);
}

// The sphere at each set of angles in `sets` (one or two), the
// coefficients and efficiencies formed once for all.
template <class R>
std::vector<absorbing_scattering<R>> computed_at(const absorbing_sphere& body, const std::vector<angles<R>>& sets,
                                                 const model& how, std::optional<std::uint32_t> directed) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_model(how);
  // A grid of one angle is its first: the physical model forms no step.
  for (const angles<R>& at : sets) check_angles(at, 1);
  std::optional<directed_rounding_scope> rounding;
  if (directed) rounding.emplace(*directed);
  const sphere_values<R> v = read_sphere<R>(body);
  const int lmax = orders_summed(v, how);
  absorbing_scattering<R> r;
  r.size_parameter = working_real<R>::to_binary64(v.x.back());
  r.pi = v.pi;
  r.shells = int(v.m.size());
  r.lmax = lmax;
  coefficients(v, lmax, r);
  r.efficiency = efficiencies_of(v, r);
  std::vector<absorbing_scattering<R>> results(sets.size(), r);
  for (std::size_t k = 0; k < sets.size(); ++k) amplitudes(v, sets[k], results[k]);
  return results;
}

template <class R>
absorbing_scattering<R> computed(const absorbing_sphere& body, const angles<R>& at, const model& how,
                                 std::optional<std::uint32_t> directed) {
  return std::move(computed_at<R>(body, {at}, how, directed)[0]);
}

// The error of a value from the further runs: twice the largest distance,
// and at least a few roundings of the value itself.
template <class R>
double error_of(const R& value, const std::array<const R*, 3>& further) {
  double largest = 0;
  const to_nearest_scope nearest;
  for (const R* f : further) largest = std::max(largest, std::fabs(working_real<R>::to_binary64(*f - value)));
  return 2 * largest + 4 * working_real<R>::unit_roundoff * part_size(value);
}

template <class R>
complex_number<double> error_of(const C<R>& value, const std::array<const C<R>*, 3>& further) {
  return {error_of(value.re, {&further[0]->re, &further[1]->re, &further[2]->re}),
          error_of(value.im, {&further[0]->im, &further[1]->im, &further[2]->im})};
}

// The rounding walk of the angle sum at each angle: 4u·sqrt(lmax·Σ t_n²),
// t_n = (2n+1)/(n(n+1))·(|a_n| + |b_n|)·(|π_n| + |τ_n|) the size of term n
// (π_n, τ_n in binary64): each term's few roundings as a random walk,
// sqrt(Σ t_n²), and each π_n, τ_n carrying the walk of its recurrence,
// up to sqrt(n) roundings of its own.  The further runs show the roundings as a random
// walk too, but where their three distances vanish together (where the
// largest error's effect on S changes sign with the angle) they would claim
// no error at all; this is the size a sum of lmax such terms has by its own
// roundings, as the real spheres' estimate adds it.
template <class R>
std::vector<double> angle_sum_walks(const absorbing_scattering<R>& r, double u) {
  const int lmax = int(r.a.size());
  std::vector<double> size_a(lmax + 1), size_b(lmax + 1);
  for (int n = 1; n <= lmax; ++n) {
    size_a[n] = std::hypot(working_real<R>::to_binary64(r.a[n - 1].re), working_real<R>::to_binary64(r.a[n - 1].im));
    size_b[n] = std::hypot(working_real<R>::to_binary64(r.b[n - 1].re), working_real<R>::to_binary64(r.b[n - 1].im));
  }
  std::vector<double> walks;
  for (const R& degrees : r.angle) {
    const double mu = std::cos(working_real<R>::to_binary64(degrees) * (M_PI / 180));
    double pi_lower = 0, pi_n = 1, squares = 0;
    for (int n = 1; n <= lmax; ++n) {
      const double tau = n * mu * pi_n - (n + 1) * pi_lower;
      const double weight = double(2 * n + 1) / (double(n) * double(n + 1));
      const double term = weight * (size_a[n] + size_b[n]) * (std::fabs(pi_n) + std::fabs(tau));
      squares += term * term;
      const double pi_upper = ((2 * n + 1) * mu * pi_n - (n + 1) * pi_lower) / n;
      pi_lower = pi_n;
      pi_n = pi_upper;
    }
    walks.push_back(4 * u * std::sqrt(double(lmax) * squares));
  }
  return walks;
}

}  // namespace absorbing_method

template <class R>
absorbing_scattering<R> scatter(const absorbing_sphere& body, const angles<R>& at, const model& how) {
  return absorbing_method::computed(body, at, how, std::nullopt);
}

template <class R>
void check_input(const absorbing_sphere& body, const model& how) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  absorbing_method::check_model(how);
  absorbing_method::orders_summed(absorbing_method::read_sphere<R>(body), how);
}

// The further runs compute everything the first does, their roundings
// directed step by step and the numbers read moved by their bounds
// (orbisca/error_estimate.hpp): the distances carry the roundings of the
// coefficients and of the sums alike.
namespace absorbing_method {

// The errors of the run `r` from the further runs `further` of the same
// angles (orbisca/error_estimate.hpp).
template <class R>
absorbing_errors errors_of(const absorbing_scattering<R>& r, const std::array<absorbing_scattering<R>, 3>& further) {
  const x87_evaluation_scope mode;
  absorbing_errors e;
  const auto each = [&](auto member, std::size_t k) {
    using T = std::remove_cvref_t<decltype((further[0].*member)[k])>;
    return std::array<const T*, 3>{&(further[0].*member)[k], &(further[1].*member)[k], &(further[2].*member)[k]};
  };
  // Every run shares the starts of Miller's recurrences, which move a
  // coefficient by up to u/4 of its bound, 1 (miller_start): the
  // coefficients far below 1, above the size parameter, feel it.
  const double start = working_real<R>::unit_roundoff / 4;
  for (std::size_t n = 0; n < r.a.size(); ++n) {
    const complex_number<double> ea = error_of(r.a[n], each(&absorbing_scattering<R>::a, n));
    const complex_number<double> eb = error_of(r.b[n], each(&absorbing_scattering<R>::b, n));
    e.a.push_back({ea.re + start, ea.im + start});
    e.b.push_back({eb.re + start, eb.im + start});
  }
  const std::vector<double> walks = angle_sum_walks(r, working_real<R>::unit_roundoff);
  const auto size = [](const C<R>& z) {
    return std::hypot(working_real<R>::to_binary64(z.re), working_real<R>::to_binary64(z.im));
  };
  // |S|²'s relative error from the walk alone: 2·walk/|S| (and as much of
  // the first angle's, by which the intensities are normalised).
  const auto relative = [&](const C<R>& z, double walk) { return size(z) > 0 ? 2 * walk / size(z) : 0.0; };
  const double first = r.angle.empty() ? 0.0 : relative(r.S1[0], walks[0]);
  for (std::size_t k = 0; k < r.angle.size(); ++k) {
    complex_number<double> s1 = error_of(r.S1[k], each(&absorbing_scattering<R>::S1, k));
    complex_number<double> s2 = error_of(r.S2[k], each(&absorbing_scattering<R>::S2, k));
    e.S1.push_back({s1.re + walks[k], s1.im + walks[k]});
    e.S2.push_back({s2.re + walks[k], s2.im + walks[k]});
    const double i1 = std::fabs(working_real<R>::to_binary64(r.intensity1[k]));
    const double i2 = std::fabs(working_real<R>::to_binary64(r.intensity2[k]));
    const double walk1 = i1 * ((k == 0 ? 0.0 : relative(r.S1[k], walks[k])) + first);
    const double walk2 = i2 * (relative(r.S2[k], walks[k]) + first);
    e.intensity1.push_back(error_of(r.intensity1[k], each(&absorbing_scattering<R>::intensity1, k)) + walk1);
    e.intensity2.push_back(error_of(r.intensity2[k], each(&absorbing_scattering<R>::intensity2, k)) + walk2);
    e.mean.push_back(error_of(r.mean[k], each(&absorbing_scattering<R>::mean, k)) + (walk1 + walk2) / 2);
  }
  const auto efficiency = [&](auto member) {
    return error_of(r.efficiency.*member, {&(further[0].efficiency.*member), &(further[1].efficiency.*member),
                                           &(further[2].efficiency.*member)});
  };
  using Q = absorbing_efficiencies<R>;
  e.efficiency = {efficiency(&Q::qext), efficiency(&Q::qsca), efficiency(&Q::qabs), efficiency(&Q::qback),
                  efficiency(&Q::qpr),  efficiency(&Q::g),    efficiency(&Q::cext), efficiency(&Q::csca),
                  efficiency(&Q::cabs), efficiency(&Q::cback)};
  return e;
}

// The runs of an estimate at each set of angles: the run to nearest and
// three further runs, the coefficients formed once per run for every set.
template <class R>
std::vector<estimated_absorbing<R>> estimated_at(const absorbing_sphere& body, const std::vector<angles<R>>& sets,
                                                 const model& how, unsigned threads = 1) {
  // The run to nearest and the three further runs, independent of one
  // another.
  std::vector<absorbing_scattering<R>> nearest;
  std::array<std::vector<absorbing_scattering<R>>, 3> further;
  on_threads(4, threads, [&](std::size_t run) {
    if (run == 0) nearest = computed_at<R>(body, sets, how, std::nullopt);
    else further[run - 1] = computed_at<R>(body, sets, how, std::uint32_t(run));
  });
  std::vector<estimated_absorbing<R>> out;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::array<absorbing_scattering<R>, 3> runs{std::move(further[0][k]), std::move(further[1][k]),
                                                      std::move(further[2][k])};
    absorbing_errors e = errors_of(nearest[k], runs);
    out.push_back({std::move(nearest[k]), std::move(e)});
  }
  return out;
}

}  // namespace absorbing_method

template <class R>
estimated_absorbing<R> scatter_with_errors(const absorbing_sphere& body, const angles<R>& at, const model& how,
                                           unsigned threads) {
  if (threads == 0) threads = available_cores();
  return std::move(absorbing_method::estimated_at<R>(body, {at}, how, threads)[0]);
}

template <class R>
estimated_absorbing_point_and_table<R> scatter_point_with_table(const absorbing_sphere& body,
                                                                const std::vector<number>& at,
                                                                const angles<R>& table, const model& how) {
  angles<R> point;
  point.list = at.empty() ? std::vector<number>{number(0.0)} : at;  // the coefficients need one angle
  auto both = absorbing_method::estimated_at<R>(body, {point, table}, how);
  return {std::move(both[0]), std::move(both[1])};
}

}  // namespace orbisca
