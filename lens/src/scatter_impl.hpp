// scatter() for any working real; instantiated once per working real (a
// program links only the one it uses).
#pragma once

#include "orbisca/scattering.hpp"

#include "lens/computation.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/sphere_model.hpp"

namespace orbisca {

namespace {

// The angles of the run and their cosines, every value checked; nmax set.
template <class R>
void set_angles(const angles<R>& at, run_values<R>& run, lens_state<R>& lens) {
  if (at.list.empty()) {
    grid_values(at.first, at.last, at.count, run);
    angle_grid(run, lens);
  } else {
    run.nmax = int(at.list.size());
    angle_list(run, at.list.data(), lens);
  }
}

template <class R>
void check_angles(const angles<R>& at) {
  if (at.list.empty()) {
    check_angle_count(at.count, 2);
    check_angle("initial angle", at.first);
    check_last_angle(at.last);
  } else {
    check_angle_count(static_cast<long long>(at.list.size()), 1);
    for (const double degrees : at.list) check_angle("angle", degrees);
  }
}

// The angle n in degrees, as the table of the programs prints it.
template <class R>
R angle_in_degrees(const angles<R>& at, const run_values<R>& run, int n) {
  return at.list.empty() ? grid_angle(run, n) : R(at.list[n - 1]);
}

template <class R>
complex_number<R> complex_of(const R& re, const R& im) {
  return {re, im};
}

}  // namespace

// A working real compiled for a particular processor says so before it runs.
template <class R>
void check_processor() {
  if constexpr (requires { working_real<R>::check_processor(); }) working_real<R>::check_processor();
}

template <class R>
void check_input(const sphere& body) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_sphere<R>(body);
}

template <class R>
scattering<R> scatter(const sphere& body, const angles<R>& at, const std::function<void(const pair_trace<R>&)>& trace) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_angles(at);
  run_values<R> run;
  const int nmax = at.list.empty() ? at.count : int(at.list.size());
  auto lens = make_lens_state<R>(nmax);
  sphere_shells(body, run, *lens);
  set_angles(at, run, *lens);
  series_limits_of(run.mmax, *lens);

  pair_observer<R> observe;
  if (trace)
    observe = [&trace](const pair_record<R>& p) {
      trace({p.l, p.j, p.k, p.result.m, p.inner.d, p.outer.m, p.inner.m, p.outer.p});
    };
  sum_over_orders(run.mmax, run.nmax, *lens, trace ? &observe : nullptr);
  intensities(run.nmax, *lens);
  normalise_intensities(run.nmax, *lens);

  scattering<R> out;
  out.size_parameter = working_real<R>::to_binary64(lens->x[run.mmax]);
  out.shells = run.mmax;
  out.lmax = lens->lmax;
  out.lstart = lens->lstart;
  for (int l = 1; l <= lens->lmax; ++l) {
    const mie_coefficients<R>& c = lens->ab[l];
    out.a.push_back(complex_of(c.ar, c.ai));
    out.b.push_back(complex_of(c.br, c.bi));
  }
  for (int n = 1; n <= run.nmax; ++n) {
    const amplitudes<R> s = amplitudes_at(n, *lens);
    out.angle.push_back(angle_in_degrees(at, run, n));
    out.S1.push_back(complex_of(s.s1r, s.s1i));
    out.S2.push_back(complex_of(s.s2r, s.s2i));
    out.intensity1.push_back(lens->pt1[n]);
    out.intensity2.push_back(lens->pt2[n]);
    out.mean.push_back(lens->pt3[n]);
  }
  const efficiency_values<R> q = efficiencies_of(lens->x[run.mmax], lens->lmax, *lens);
  out.efficiency = {q.qext, q.qsca, q.qback, q.g, q.qabs};
  return out;
}

template <class R>
point_values<R> scatter_point(const sphere& body, const std::vector<double>& at) {
  angles<R> points;
  points.list = at.empty() ? std::vector<double>{0.0} : at;  // the coefficients need one angle
  const scattering<R> r = scatter<R>(body, points);
  point_values<R> p{r.size_parameter, r.lmax, r.lstart, r.efficiency, {}, {}};
  for (std::size_t k = 0; k < at.size(); ++k) {
    p.S1sq.push_back((r.S1[k].re * r.S1[k].re) + (r.S1[k].im * r.S1[k].im));
    p.S2sq.push_back((r.S2[k].re * r.S2[k].re) + (r.S2[k].im * r.S2[k].im));
  }
  return p;
}

}  // namespace orbisca
