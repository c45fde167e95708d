// scatter() for any working real; instantiated once per working real (a
// program links only the one it uses).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

#include "lens/angle_input.hpp"
#include "lens/computation.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/on_threads.hpp"
#include "lens/sphere_model.hpp"

namespace orbisca {

namespace {

template <class R>
int angle_count_of(const angles<R>& at) {
  return at.list.empty() ? at.count : int(at.list.size());
}

// The dialogue's angles: their cosines, the sums cleared and run.nmax set;
// the angles in degrees as the programs' table prints them.
template <class R>
std::vector<R> dialogue_angles(const angles<R>& at, run_values<R>& run, lens_state<R>& lens) {
  std::vector<R> degrees;
  if (at.list.empty()) {
    grid_values(at.first, at.last, at.count, run);
    angle_grid(run, lens);
    for (int n = 1; n <= run.nmax; ++n) degrees.push_back(grid_angle(run, n));
  } else {
    run.nmax = int(at.list.size());
    std::vector<double> list(at.list.begin(), at.list.end());
    angle_list(run, list.data(), lens);
    for (const double v : list) degrees.push_back(R(v));
  }
  return degrees;
}

// The dialogue's model: the shells, the angles and their cosines, the series
// limits.
template <class R>
std::vector<R> dialogue_model(const sphere& body, const angles<R>& at, run_values<R>& run, lens_state<R>& lens) {
  sphere_shells(body, run, lens);
  std::vector<R> degrees = dialogue_angles(at, run, lens);
  series_limits_of(run.mmax, lens);
  lens.quarter_turn_window = dialogue_quarter_turn_window;
  return degrees;
}

// The physical model's angles in degrees, read from the typed numbers, and
// their cosines with the model's π, the sums cleared.
template <class R>
std::vector<R> physical_angles(const angles<R>& at, const R& pi, lens_state<R>& lens) {
  std::vector<R> degrees = physical_degrees(at);
  physical_angle_cosines(pi, degrees, lens);
  return degrees;
}

// The physical model: the same, from the typed numbers, with π correctly
// rounded and the converged series (or the orders asked for).
template <class R>
std::vector<R> physical_model(const sphere& body, const angles<R>& at, const model& how, run_values<R>& run,
                              lens_state<R>& lens) {
  check_terms(how.terms);
  physical_values<R> v;
  physical_sphere_shells(body, v, lens);
  std::vector<R> degrees = physical_angles(at, v.pi, lens);
  run.pii = v.pi;
  run.mmax = v.mmax;
  run.mmax1 = v.mmax + 1;
  run.nmax = int(degrees.size());
  const double X = working_real<R>::to_binary64(lens.x[v.mmax]);
  lens.lmax = how.terms > 0 ? how.terms : converged_series_length(X, working_real<R>::unit_roundoff);
  lens.lstart = recurrence_start(lens.lmax, largest_size_parameter(v.mmax, lens), v.mmax,
                                 working_real<R>::unit_roundoff);
  // ψ₁/χ₁ from sine and cosine at every argument above 1: the ratios carried
  // from order 0 lose the accumulated error of the downward recurrence at
  // large arguments, not only near multiples of π/2.
  lens.quarter_turn_window = std::numeric_limits<double>::infinity();
  lens.keeps_irregular_ratios = true;
  return degrees;
}

template <class R>
complex_number<R> complex_of(const R& re, const R& im) {
  return {re, im};
}

// The sphere's model, by `how`: its shells, the angles and their cosines, the
// series limits; the angles in degrees.
template <class R>
std::vector<R> sphere_model(const sphere& body, const angles<R>& at, const model& how, run_values<R>& run,
                            lens_state<R>& lens) {
  return how.of == model::kind::dialogue ? dialogue_model(body, at, run, lens) : physical_model(body, at, how, run, lens);
}

// Other angles for a run whose model is set, as its model sets them: their
// cosines, the sums cleared, run.nmax; the angles in degrees.
template <class R>
std::vector<R> model_angles(const angles<R>& at, const model& how, run_values<R>& run, lens_state<R>& lens) {
  if (how.of == model::kind::dialogue) return dialogue_angles(at, run, lens);
  std::vector<R> degrees = physical_angles(at, run.pii, lens);
  run.nmax = int(degrees.size());
  return degrees;
}

// The coefficients of every order, kept in lens.ab, and their sums at the
// run's angles.
template <class R>
void coefficients_and_sums(const run_values<R>& run, lens_state<R>& lens,
                           const std::function<void(const pair_trace<R>&)>& trace) {
  move_shell_values(run.mmax, lens);
  pair_observer<R> observe;
  if (trace)
    observe = [&trace](const pair_record<R>& p) {
      trace({p.l, p.j, p.k, p.result.m, p.inner.d, p.outer.m, p.inner.m, p.outer.p});
    };
  sum_over_orders(run.mmax, run.nmax, lens, trace ? &observe : nullptr);
}

// The sums at the run's angles from the coefficients kept in lens.ab: the
// terms sum_over_orders adds, in the same order at every angle, so that each
// angle's sums are bit for bit those of a run at these angles alone.  For
// the run to nearest only: a directed run's rounding steps interleave the
// sums with the coefficients.
template <class R>
void sums_of_kept_coefficients(int nmax, lens_state<R>& lens) {
  sum_in_blocks(nmax, lens, [&](int l) -> const mie_coefficients<R>& { return lens.ab[l]; });
}

// What a run gives at its angles once the sums are formed: the coefficients,
// the amplitudes and intensities at each angle (in degrees), the
// efficiencies.
template <class R>
scattering<R> results_at(const run_values<R>& run, lens_state<R>& lens, const std::vector<R>& degrees) {
  intensities(run.nmax, lens);
  normalise_intensities(run.nmax, lens);
  scattering<R> out;
  out.size_parameter = working_real<R>::to_binary64(lens.x[run.mmax]);
  out.pi = run.pii;
  out.shells = run.mmax;
  out.lmax = lens.lmax;
  out.lstart = lens.lstart;
  for (int l = 1; l <= lens.lmax; ++l) {
    const mie_coefficients<R>& c = lens.ab[l];
    out.a.push_back(complex_of(c.ar, c.ai));
    out.b.push_back(complex_of(c.br, c.bi));
  }
  for (int n = 1; n <= run.nmax; ++n) {
    const amplitudes<R> s = amplitudes_at(n, lens);
    out.angle.push_back(degrees[n - 1]);
    out.S1.push_back(complex_of(s.s1r, s.s1i));
    out.S2.push_back(complex_of(s.s2r, s.s2i));
    out.intensity1.push_back(lens.pt1[n]);
    out.intensity2.push_back(lens.pt2[n]);
    out.mean.push_back(lens.pt3[n]);
  }
  const efficiency_values<R> q = efficiencies_of(lens.x[run.mmax], lens.lmax, lens);
  out.efficiency = {q.qext, q.qsca, q.qback, q.g, q.qabs};
  return out;
}

}  // namespace


template <class R>
R working_value(const number& v) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  return decimal_value<R>(v);
}

template <class R>
R pi_of(const model& how) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  return how.of == model::kind::dialogue ? binary32_pi<R>() : working_real<R>::pi();
}

template <class R>
void check_input(const sphere& body, const model& how) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_sphere<R>(body, how);
}

// The computation, its roundings to nearest or (`directed`, one of the
// second runs of an error estimate, the seed naming it) upward and downward
// from step to step.
template <class R>
scattering<R> computed(const sphere& body, const angles<R>& at, const model& how,
                       const std::function<void(const pair_trace<R>&)>& trace, bool directed,
                       std::uint32_t seed = 0) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_angles(at);
  run_values<R> run;
  auto lens = make_lens_state<R>(angle_count_of(at));
  std::optional<directed_rounding_scope> rounding;
  if (directed) rounding.emplace(seed);
  const std::vector<R> degrees = sphere_model(body, at, how, run, *lens);
  coefficients_and_sums(run, *lens, trace);
  return results_at(run, *lens, degrees);
}

// The run to nearest as computed() forms it, bit for bit, on up to `threads`
// threads: its coefficients first, `beside` (independent work, an
// estimate's further runs) on the other threads meanwhile, then its sums at
// the angles in fixed blocks of angles, each angle's sums its own chain.  The
// blocks follow the other pieces in one queue: a thread that runs out of
// further runs takes up the sums as soon as the coefficients are there.
template <class R>
scattering<R> computed_on_threads(const sphere& body, const angles<R>& at, const model& how, unsigned threads,
                                  const std::vector<std::function<void()>>& beside) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_angles(at);
  run_values<R> run;
  auto lens = make_lens_state<R>(angle_count_of(at));
  std::vector<R> degrees;
  std::atomic<bool> coefficients_done{false}, coefficients_failed{false};
  constexpr int block = 64;  // angles: enough to keep the lanes of a group busy
  const std::size_t blocks = std::size_t((angle_count_of(at) + block - 1) / block);
  on_threads(1 + beside.size() + blocks, threads, [&](std::size_t k) {
    if (k == 0) {
      // Whatever happens, the sums' pieces must not wait in vain.
      struct announce {
        std::atomic<bool>& done;
        ~announce() {
          done = true;
          done.notify_all();
        }
      } when_finished{coefficients_done};
      try {
        degrees = sphere_model(body, at, how, run, *lens);
        move_shell_values(run.mmax, *lens);
        coefficients_of_every_order(run.mmax, *lens);
      } catch (...) {
        coefficients_failed = true;
        throw;
      }
      return;
    }
    if (k <= beside.size()) return beside[k - 1]();
    coefficients_done.wait(false);
    if (coefficients_failed) return;  // its exception is the one rethrown
    const int first = 1 + int(k - 1 - beside.size()) * block, last = std::min(run.nmax, first + block - 1);
    if (first <= last)
      sum_in_blocks(last, *lens, [&](int l) -> const mie_coefficients<R>& { return lens->ab[l]; }, first);
  });
  return results_at(run, *lens, degrees);
}

// The run to nearest at two sets of angles, the coefficients formed once:
// the results at each set bit for bit those of computed() at that set alone
// (the coefficients do not depend on the angles).
template <class R>
std::array<scattering<R>, 2> computed_at_both(const sphere& body, const angles<R>& first, const angles<R>& second,
                                              const model& how) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_angles(first);
  check_angles(second);
  run_values<R> run;
  auto lens = make_lens_state<R>(std::max(angle_count_of(first), angle_count_of(second)));
  const std::vector<R> first_degrees = sphere_model(body, first, how, run, *lens);
  coefficients_and_sums(run, *lens, {});
  scattering<R> at_first = results_at(run, *lens, first_degrees);
  const std::vector<R> second_degrees = model_angles(second, how, run, *lens);
  sums_of_kept_coefficients(run.nmax, *lens);
  return {std::move(at_first), results_at(run, *lens, second_degrees)};
}

template <class R>
scattering<R> scatter(const sphere& body, const angles<R>& at, const model& how,
                      const std::function<void(const pair_trace<R>&)>& trace) {
  return computed(body, at, how, trace, false);
}

// A point of a sweep from the run at its angles.
template <class R>
point_values<R> point_of(const scattering<R>& r, std::size_t angles) {
  point_values<R> p{r.size_parameter, r.lmax, r.lstart, r.efficiency, {}, {}};
  for (std::size_t k = 0; k < angles; ++k) {
    p.S1sq.push_back((r.S1[k].re * r.S1[k].re) + (r.S1[k].im * r.S1[k].im));
    p.S2sq.push_back((r.S2[k].re * r.S2[k].re) + (r.S2[k].im * r.S2[k].im));
  }
  return p;
}

template <class R>
angles<R> point_angles(const std::vector<number>& at) {
  angles<R> points;
  points.list = at.empty() ? std::vector<number>{number(0.0)} : at;  // the coefficients need one angle
  return points;
}

template <class R>
point_values<R> scatter_point(const sphere& body, const std::vector<number>& at, const model& how) {
  return point_of(scatter<R>(body, point_angles<R>(at), how), at.size());
}

}  // namespace orbisca

#include "estimate_impl.hpp"
