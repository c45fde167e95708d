// From the library's input to the run's values and the lens model, each
// value checked against its limit.
#pragma once

#include <memory>

#include "lens/input_limits.hpp"
#include "lens/lens_model.hpp"
#include "lens/physical_model.hpp"
#include "lens/run_state.hpp"
#include "lens/shared_errors.hpp"
#include "lens/working_real.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// π as the binary32 nearest to it.
template <class R>
R binary32_pi() {
  return R(3.1415927410125732f);
}

// The values of a run that the model of the graded lens needs.
template <class R>
void graded_lens_values(double a, double f, int mp, double wl, run_values<R>& run) {
  using W = working_real<R>;
  run.pii = binary32_pi<R>();
  run.a = a;
  run.a2 = W::square_of_typed(a);
  run.f = f;
  run.f2 = W::square_of_typed(f);
  run.f21 = run.f2 + 1.0f;
  run.mp = mp;
  run.mmax = 1 << mp;
  run.mmax1 = run.mmax + 1;
  run.ammax = R(double(run.mmax));
  run.wl = wl;
}

// The values of a run of shells given one by one.
template <class R>
void layered_values(int shells, double wl, run_values<R>& run) {
  run.pii = binary32_pi<R>();
  run.mmax = shells;
  run.mmax1 = shells + 1;
  run.wl = wl;
}

// The shells of the sphere, every value checked; the run's values set.
template <class R>
void sphere_shells(const sphere& body, run_values<R>& run, lens_shells<R>& shells) {
  check_wavelength(body.wavelength);
  if (body.shells.empty()) {
    check_radius(body.radius);
    check_focal_parameter(body.focal);
    check_mp(body.mp);
    graded_lens_values(body.radius, body.focal, body.mp, body.wavelength, run);
    build_shells(run, shells);
  } else {
    check_shell_count(body.shells.size());
    double radius[max_shells], index[max_shells], inner = 0;
    for (std::size_t m = 0; m < body.shells.size(); ++m) {
      check_shell(int(m) + 1, body.shells[m].outer_radius, inner, body.shells[m].index);
      radius[m] = inner = body.shells[m].outer_radius;
      index[m] = body.shells[m].index;
    }
    layered_values(int(body.shells.size()), body.wavelength, run);
    set_layers(run, radius, index, shells);
  }
  check_size_parameters(run.mmax, shells);
}

// The size parameters of the sphere against their limits; lmax is the
// dialogue's rule in both models (the physical series is longer by a number
// of orders that the tables leave room for).
template <class R>
void check_size_parameters(int mmax, const lens_shells<R>& shells) {
  const R& X = shells.x[mmax];
  const int lmax = series_length(X).lmax;
  check_size_parameter(working_real<R>::to_binary64(X), lmax);
  check_inner_size_parameter(largest_size_parameter(mmax, shells));
  const smallest_shell_argument smallest = smallest_shell_size_parameter(mmax, shells);
  check_shell_size_parameter(smallest.shell, smallest.value, lmax);
}

// The shells of the sphere in the physical model, every value checked; the
// model's values set.
template <class R>
void physical_sphere_shells(const sphere& body, physical_values<R>& v, lens_shells<R>& shells) {
  using W = working_real<R>;
  check_wavelength(body.wavelength);
  v.pi = moved_by_its_error(W::pi(), 1);  // correctly rounded: twice its bound of half a unit
  rounding_step(0x60000u);
  v.k = (2.0f * v.pi) / decimal_value<R>(body.wavelength);
  if (body.shells.empty()) {
    check_radius(body.radius);
    check_focal_parameter(body.focal);
    check_mp(body.mp);
    rounding_step(0x60001u);
    v.a = decimal_value<R>(body.radius);
    rounding_step(0x60002u);
    v.f = decimal_value<R>(body.focal);
    v.mmax = 1 << body.mp;
    physical_lens_shells(v, shells);
  } else {
    check_shell_count(body.shells.size());
    double inner = 0;
    v.mmax = int(body.shells.size());
    for (int m = 1; m <= v.mmax; ++m) {
      rounding_step(unsigned(m) + 0x70000u);
      const shell& s = body.shells[m - 1];
      check_shell(m, s.outer_radius, inner, s.index);
      inner = s.outer_radius;
      shells.r[m] = decimal_value<R>(s.outer_radius);
      shells.an[m] = decimal_value<R>(s.index);
    }
    shells.an[v.mmax + 1] = R(1.0f);  // the surrounding medium
  }
  physical_size_parameters(v, shells);
  check_size_parameters(v.mmax, shells);
}

// In a further run of an error estimate, each shell's index and the size
// parameters at both sides of each boundary moved by one unit, up or down:
// everything after them depends on them, and each is the result of a few
// roundings, one of which the directed run may well round as the run to
// nearest did (a correctly rounded operation rounded upward or downward
// gives one of the two neighbours of the exact result, the one to nearest
// half the time).  A lens of few shells at a large size parameter feels them
// X times as much as the rest.
template <class R>
void move_shell_values(int mmax, lens_shells<R>& shells) {
  if (!directed_rounding_steps) return;
  for (int m = 1; m <= mmax; ++m) {
    shells.an[m] = moved_by_its_error(shells.an[m], 1);
    shells.x[m] = moved_by_its_error(shells.x[m], 1);
    shells.y[m] = moved_by_its_error(shells.y[m], 1);
  }
}

// The size parameters of a sphere against their limits, before anything else
// is computed (the dialogue asks this once the wavelength is typed).
template <class R>
void check_sphere(const sphere& body, const model& how) {
  const auto shells = std::make_unique<lens_shells<R>>();
  if (how.of == model::kind::dialogue) {
    run_values<R> run;
    sphere_shells(body, run, *shells);
  } else {
    check_terms(how.terms);
    physical_values<R> v;
    physical_sphere_shells(body, v, *shells);
  }
}

// The angle step of a grid: (last - first)/(count - 1), the divisor a binary32.
template <class R>
void grid_values(double first, const R& last, int count, run_values<R>& run) {
  run.agi = first;
  run.agf = last;
  run.nmax = count;
  run.agdel = (run.agf - run.agi) / static_cast<float>(run.nmax - 1);
}

}  // namespace orbisca
