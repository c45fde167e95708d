// near_field() of an absorbing sphere in a medium, for any working real.
//
// The fields are those of lens/src/near_field_impl.hpp, with complex
// relative indices m_l = (n_l + iκ_l)/N, the wavenumber k = 2πN/wl of the
// medium and complex arguments z = m_l·k·r.  In an absorbing shell ψ_n and χ_n
// both grow like e^(Im z), so a combination A·ψ + B·χ of the field would
// cancel by up to e^(2·Im z).  The regular solution is carried instead as
//
//   U(z) = e^(Γ_l)·[Â·e^(y - y_l)·ψ̂_n(z) + B̂·e^(y_l - y)·ξ̂_n(z)],   y = Im z,
//
// ψ̂ = ψ·e^(-y), ξ̂ = ξ·e^(y) (lens/riccati_bessel_complex.hpp), y_l the
// Im z of the shell's inner boundary (0 for the core, where Â = 1, B̂ = 0) and
// Γ_l the growth e^(Δ) of the shells within it, Δ the rise of Im z across
// each.  ψ is the part that grows outward, ξ (ξ = z·h_n^(1)) the part that
// falls; with the Wronskian ψξ' - ψ'ξ = i,
//
//   Â = (U·ξ̂' - U'·ξ̂)/i,   B̂ = (ψ̂·U' - ψ̂'·U)/i   at the inner boundary,
//
// U here without its factor e^(Γ).  B̂, formed with cancellation where U is
// mostly the growing part, multiplies e^(y_l - y)·ξ̂, which falls outward:
// its error weighs at every point of the shell at most as much as at the
// boundary where it was formed, the stable direction as for the real
// spheres.  Outside, U = e^(Γ)·(Â·ψ + B̂·ξ) = (ψ - a·ξ)/c gives
// a = -B̂/Â and c = e^(-Γ)/Â; at a point of shell l the factor
// e^(Γ_l + y - y_l - Γ) <= 1 is the damping between the point and the
// surface, and a thick absorbing shell makes it zero: the shell hides what
// lies inside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "orbisca/absorbing.hpp"

#include "absorbing_impl.hpp"
#include "near_field_impl.hpp"

#include "lens/riccati_bessel_complex.hpp"

namespace orbisca {

namespace near {

template <class R>
struct absorbing_mode {
  std::vector<std::vector<scaled_complex<R>>> A, B;  // shell 1 ... L, order 0 ... N
  std::vector<scaled_complex<R>> normalisation;      // 1/Â of the outside (times e^(-Γ) at each point)
  std::vector<complex_number<R>> exterior;           // b_n or a_n
};

template <class R>
struct absorbing_solution : sphere_geometry<R> {
  std::vector<complex_number<R>> index;  // m_l relative to the medium, 1 ... L; index[L + 1] = 1
  std::vector<R> inner_y;                // Im z at the inner boundary of shell l (0 for the core)
  std::vector<R> growth;                 // Γ_l; growth[L + 1] that of the whole sphere
  absorbing_mode<R> te, tm;
};

template <class R>
complex_number<R> argument(const absorbing_solution<R>& s, int l, const R& r) {
  const complex_number<R>& m = s.index[l];
  return {(s.k * m.re) * r, (s.k * m.im) * r};
}

template <class R>
scaled_complex<R> scaled_by_real(const scaled_complex<R>& v, const R& f) {
  return scaled_value(complex_number<R>{v.m.re * f, v.m.im * f}, v.e);
}

template <class R>
scaled_complex<R> divided_by_i(const scaled_complex<R>& v) {
  return {{v.m.im, -v.m.re}, v.e};
}

template <class R>
void solve_absorbing_modes(absorbing_solution<R>& s) {
  using std::exp;
  const int L = s.L, N = s.N;
  const scaled_complex<R> one = scaled_value(complex_number<R>{R(1.0), R(0.0)});
  for (absorbing_mode<R>* m : {&s.te, &s.tm}) {
    m->A.assign(L + 1, {});
    m->B.assign(L + 1, {});
    m->A[1].assign(N + 1, one);
    m->B[1].assign(N + 1, scaled_complex<R>{});
    m->normalisation.assign(N + 1, {});
    m->exterior.assign(N + 1, {});
  }
  s.inner_y.assign(L + 2, R(0.0));
  s.growth.assign(L + 2, R(0.0));
  for (int l = 1; l <= L; ++l) {
    const complex_number<R> z_in = argument(s, l, s.radius[l]), z_out = argument(s, l + 1, s.radius[l]);
    const complex_riccati_values<R> in = riccati_bessel_at(z_in, N), out = riccati_bessel_at(z_out, N);
    const R rise = z_in.im - s.inner_y[l];
    const R damping = working_real<R>::magnitude(rise) == 0 ? R(1.0) : exp(-(2.0f * rise));
    s.growth[l + 1] = s.growth[l] + rise;
    s.inner_y[l + 1] = z_out.im;
    const complex_number<R> ratio = s.index[l + 1] / s.index[l];
    for (absorbing_mode<R>* m : {&s.te, &s.tm}) {
      const bool te = m == &s.te;
      std::vector<scaled_complex<R>> A(N + 1), B(N + 1);
      for (int n = 1; n <= N; ++n) {
        const scaled_complex<R> Bd = scaled_by_real(m->B[l][n], damping);
        scaled_complex<R> U = m->A[l][n] * in.psi[n] + Bd * in.xi[n];
        scaled_complex<R> dU = m->A[l][n] * in.dpsi[n] + Bd * in.dxi[n];
        if (te)
          U = U * scaled_value(ratio);
        else
          dU = dU * scaled_value(ratio);
        A[n] = divided_by_i(U * out.dxi[n] - dU * out.xi[n]);
        B[n] = divided_by_i(out.psi[n] * dU - out.dpsi[n] * U);
      }
      if (l < L) {
        m->A[l + 1] = std::move(A);
        m->B[l + 1] = std::move(B);
        continue;
      }
      for (int n = 1; n <= N; ++n) {
        // a = -B̂/Â, c = e^(-Γ)/Â (the e^(-Γ) at each point).
        const complex_number<R> inverse = 1.0 / A[n].m;
        m->normalisation[n] = scaled_value(inverse, -A[n].e);
        m->exterior[n] = unscaled(scaled_complex<R>{{-(B[n].m.re), -(B[n].m.im)}, B[n].e} *
                                  scaled_complex<R>{inverse, -A[n].e});
      }
    }
  }
}

template <class R>
std::unique_ptr<absorbing_solution<R>> solution_of(const absorbing_sphere& body, const model& how) {
  using W = working_real<R>;
  absorbing_method::check_model(how);
  const absorbing_method::sphere_values<R> v = absorbing_method::read_sphere<R>(body);
  absorbing_method::orders_summed(v, how);  // the limits of the sphere's size parameters
  auto s = std::make_unique<absorbing_solution<R>>();
  s->L = int(body.shells.size());
  s->k = v.k;
  s->radius.assign(s->L + 2, R(0.0));
  s->index.assign(s->L + 2, complex_number<R>{R(1.0), R(0.0)});
  s->boundary.resize(s->L + 1);
  for (int l = 1; l <= s->L; ++l) {
    s->radius[l] = decimal_value<R>(body.shells[l - 1].outer_radius);
    s->index[l] = v.m[l - 1];
    s->boundary[l] = {body.shells[l - 1].outer_radius, 1, 1};
    s->largest_index =
        std::max(s->largest_index, std::hypot(W::to_binary64(v.m[l - 1].re), W::to_binary64(v.m[l - 1].im)));
  }
  s->a = s->radius[s->L];
  const double X = W::to_binary64(s->k * s->a);
  s->N = how.terms > 0 ? how.terms : series_length(s->largest_index * X, W::unit_roundoff);
  set_weights(*s);
  solve_absorbing_modes(*s);
  return s;
}

// ĉ·e^(Γ_l + y - y_l - Γ)·(Â·f + B̂·e^(-2(y - y_l))·g) as a working-real number.
template <class R>
complex_number<R> field_part(const scaled_complex<R>& c, const R& damping_to_surface, const scaled_complex<R>& A,
                             const scaled_complex<R>& f, const scaled_complex<R>& B, const R& damping,
                             const scaled_complex<R>& g) {
  const scaled_complex<R> sum = A * f + scaled_by_real(B, damping) * g;
  return unscaled(scaled_by_real(c * sum, damping_to_surface));
}

// E and H from the sums at a complex argument ρ, in a shell of complex index m.
template <class R>
void assembled(const spherical_sums<R>& S, const point_angles<R>& a, const complex_number<R>& rho,
               const complex_number<R>& m, field_vector<R>& E, field_vector<R>& H) {
  const complex_number<R> inverse = 1.0 / rho;
  const complex_number<R> inverse2 = inverse * inverse;
  const complex_number<R> Er = real_times(R(a.cp * a.st), S.Er * inverse2);
  const complex_number<R> Et = real_times(a.cp, S.Etheta * inverse);
  const complex_number<R> Ep = real_times(R(-a.sp), S.Ephi * inverse);
  const complex_number<R> Hr = real_times(R(-(a.sp * a.st)), (m * S.Hr) * inverse2);
  const complex_number<R> Ht = real_times(a.sp, (m * S.Htheta) * inverse);
  const complex_number<R> Hp = real_times(a.cp, (m * S.Hphi) * inverse);
  spherical_to_cartesian(Er, Et, Ep, a.st, a.ct, a.sp, a.cp, E);
  spherical_to_cartesian(Hr, Ht, Hp, a.st, a.ct, a.sp, a.cp, H);
}

template <class R>
spherical_sums<R> sums_at(const absorbing_solution<R>& s, const point_in_sphere<R>& p, int N) {
  using std::exp;
  if (p.shell > s.L) return sums_outside(s, s.te.exterior, s.tm.exterior, p, N);
  if (working_real<R>::magnitude(p.r) == 0) return {};
  const int l = p.shell;
  const complex_number<R> z = argument(s, l, p.r);
  const R rise = z.im - s.inner_y[l];
  const R to_surface = exp((s.growth[l] + rise) - s.growth[s.L + 1]);
  const R damping = working_real<R>::magnitude(rise) == 0 ? R(1.0) : exp(-(2.0f * rise));
  const complex_riccati_values<R> f = riccati_bessel_at(z, N);
  const auto radial_functions = [&](int n) {
    const auto part = [&](const absorbing_mode<R>& mode, bool derivative) {
      return field_part(mode.normalisation[n], to_surface, mode.A[l][n], derivative ? f.dpsi[n] : f.psi[n],
                        mode.B[l][n], damping, derivative ? f.dxi[n] : f.xi[n]);
    };
    return radial<R>{part(s.te, false), part(s.te, true), part(s.tm, false), part(s.tm, true)};
  };
  return summed(s, angles_of(p), N, radial_functions);
}

template <class R>
void field_from(const absorbing_solution<R>& s, const point_in_sphere<R>& p, const spherical_sums<R>& S,
                field_vector<R>& E, field_vector<R>& H) {
  using std::exp;
  if (p.shell > s.L) return field_outside(s, S, p, E, H);
  const complex_number<R>& m = s.index[p.shell];
  if (working_real<R>::magnitude(p.r) == 0) {
    const R to_surface = exp(-s.growth[s.L + 1]);
    const complex_number<R> d1 = unscaled(scaled_by_real(s.tm.normalisation[1], to_surface));
    const complex_number<R> c1 = unscaled(scaled_by_real(s.te.normalisation[1], to_surface));
    return field_at_centre(d1, m * c1, E, H);
  }
  assembled(S, angles_of(p), argument(s, p.shell, p.r), m, E, H);
}

}  // namespace near

template <class R>
near_field_values<R> near_field(const absorbing_sphere& body, const std::vector<point>& points, const model& how,
                                unsigned threads) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  return near::fields_at_points<R>(*near::solution_of<R>(body, how), points, how, threads);
}

}  // namespace orbisca
