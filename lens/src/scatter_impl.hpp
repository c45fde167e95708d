// scatter() for any working real; instantiated once per working real (a
// program links only the one it uses).
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

#include "lens/computation.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/sphere_model.hpp"

namespace orbisca {

namespace {

template <class R>
int angle_count_of(const angles<R>& at) {
  return at.list.empty() ? at.count : int(at.list.size());
}

template <class R>
void check_angles(const angles<R>& at) {
  if (at.list.empty()) {
    check_angle_count(at.count, 2);
    check_angle("initial angle", at.first);
    check_last_angle(at.last);
  } else {
    check_angle_count(static_cast<long long>(at.list.size()), 1);
    for (const number& degrees : at.list) check_angle("angle", degrees);
  }
}

// The dialogue's model: the shells, the angles and their cosines, the series
// limits; the angles in degrees as the programs' table prints them.
template <class R>
std::vector<R> dialogue_model(const sphere& body, const angles<R>& at, run_values<R>& run, lens_state<R>& lens) {
  sphere_shells(body, run, lens);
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
  series_limits_of(run.mmax, lens);
  lens.quarter_turn_window = dialogue_quarter_turn_window;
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
  std::vector<R> degrees;
  if (at.list.empty()) {
    const R first = decimal_value<R>(at.first);
    for (int n = 1; n <= at.count; ++n) degrees.push_back(physical_grid_angle(first, at.last, at.count, n));
  } else {
    for (const number& d : at.list) degrees.push_back(decimal_value<R>(d));
  }
  physical_angle_cosines(v.pi, degrees, lens);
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

}  // namespace

// A working real compiled for a particular processor says so before it runs.
template <class R>
void check_processor() {
  if constexpr (requires { working_real<R>::check_processor(); }) working_real<R>::check_processor();
}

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

// The computation, its roundings to nearest or (`directed`, the second run
// of an error estimate) upward and downward from step to step.
template <class R>
scattering<R> computed(const sphere& body, const angles<R>& at, const model& how,
                       const std::function<void(const pair_trace<R>&)>& trace, bool directed) {
  check_processor<R>();
  const x87_evaluation_scope mode;
  check_angles(at);
  run_values<R> run;
  auto lens = make_lens_state<R>(angle_count_of(at));
  std::optional<directed_rounding_scope> rounding;
  if (directed) rounding.emplace();
  const std::vector<R> degrees = how.of == model::kind::dialogue ? dialogue_model(body, at, run, *lens)
                                                                  : physical_model(body, at, how, run, *lens);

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
  out.pi = run.pii;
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
    out.angle.push_back(degrees[n - 1]);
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

// Error estimates (lens/include/orbisca/error_estimate.hpp), formed in
// binary64: they need a few significant bits, not the working precision.

// |v| as a binary64.
template <class R>
double size_of(const R& v) {
  return double(working_real<R>::magnitude(v));
}

template <class R>
double modulus(const complex_number<R>& z) {
  return std::hypot(size_of(z.re), size_of(z.im));
}

// The error of the real and the imaginary part of each coefficient: the
// distance between the two computations, and four roundings of the part
// itself.  The computation with directed roundings errs by more than the one
// rounded to nearest (within a step its roundings all go one way): the
// distance between them is at least the latter's error but where the two
// happen to agree, which the roundings of the part itself cover.  The parts are apart: for a lossless
// sphere Re a_n = |a_n|² is far smaller than Im a_n wherever |a_n| is small,
// and so is its error.
template <class R>
std::vector<complex_number<double>> coefficient_errors(const std::vector<complex_number<R>>& nearest,
                                                       const std::vector<complex_number<R>>& directed) {
  const double u = working_real<R>::unit_roundoff;
  std::vector<complex_number<double>> e(nearest.size());
  for (std::size_t k = 0; k < nearest.size(); ++k) {
    const R& re = nearest[k].re;
    const R& im = nearest[k].im;
    // An order the other run did not sum counts as wholly in error.
    const double dre = k < directed.size() ? size_of(R(re - directed[k].re)) : size_of(re);
    const double dim = k < directed.size() ? size_of(R(im - directed[k].im)) : size_of(im);
    e[k] = {dre + 4 * u * size_of(re), dim + 4 * u * size_of(im)};
  }
  return e;
}

// The rounding of a sum of the working real over orders: an operation errs
// by about u (the double-word bounds, 3u for a sum and 5u for a product, are
// rarely reached), the errors of N terms added one after another grow as a
// random walk, sqrt(N), and an angular function of order n, formed by its
// recurrence, carries about sqrt(n) of its own.
template <class R>
double summing_error(int n, int terms) {
  return working_real<R>::unit_roundoff * (std::sqrt(double(n)) + std::sqrt(double(terms)));
}

// The error bounds of the real and imaginary parts of S1 and S2 at the
// angle θ (degrees): the coefficients' errors carried through |π_n|, |τ_n|
// (Bohren & Huffman 4.74), the rounding of the sums, and the error δ of
// μ = cos θ in the working real carried through dπ_n/dμ and dτ_n/dμ (the
// derivatives of the recurrences 4.47: π_n' = ((2n-1)(π_{n-1} + μπ_{n-1}')
// - nπ_{n-2}')/(n-1), τ_n' = n(π_n + μπ_n') - (n+1)π_{n-1}').  μ errs by the
// rounding of its cosine and of θ in radians, 2u·(|μ| + θ|sin θ|), but not at
// 0 and 180 degrees, where it is ±1 exactly.
template <class R>
std::array<complex_number<double>, 2> amplitude_error_at(double degrees, const scattering<R>& r,
                                                         const std::vector<complex_number<double>>& ea,
                                                         const std::vector<complex_number<double>>& eb) {
  const double theta = degrees * 3.14159265358979323846 / 180, mu = std::cos(theta);
  const double u = working_real<R>::unit_roundoff;
  const double delta = degrees == 0 || degrees == 180 ? 0 : 2 * u * (std::fabs(mu) + std::fabs(theta * std::sin(theta)));
  const int N = int(r.a.size());
  double pi_prev = 0, pi = 1, dpi_prev = 0, dpi = 0;
  complex_number<double> e1{0, 0}, e2{0, 0};
  for (int n = 1; n <= N; ++n) {
    const double tau = std::fabs(n * mu * pi - (n + 1) * pi_prev), p = std::fabs(pi);
    const double dtau = std::fabs(n * (pi + mu * dpi) - (n + 1) * dpi_prev), dp = std::fabs(dpi);
    const double w = (2.0 * n + 1) / (double(n) * (n + 1)), rounding = summing_error<R>(n, N);
    const complex_number<R>& a = r.a[n - 1];
    const complex_number<R>& b = r.b[n - 1];
    const auto part = [&](double ea_part, double eb_part, double a_part, double b_part, double f, double g, double df,
                          double dg) {
      return w * (ea_part * f + eb_part * g + rounding * (a_part * f + b_part * g) + delta * (a_part * df + b_part * dg));
    };
    e1.re += part(ea[n - 1].re, eb[n - 1].re, size_of(a.re), size_of(b.re), p, tau, dp, dtau);
    e1.im += part(ea[n - 1].im, eb[n - 1].im, size_of(a.im), size_of(b.im), p, tau, dp, dtau);
    e2.re += part(ea[n - 1].re, eb[n - 1].re, size_of(a.re), size_of(b.re), tau, p, dtau, dp);
    e2.im += part(ea[n - 1].im, eb[n - 1].im, size_of(a.im), size_of(b.im), tau, p, dtau, dp);
    const double next = ((2.0 * n + 1) * mu * pi - (n + 1) * pi_prev) / n;
    const double dnext = ((2.0 * n + 1) * (pi + mu * dpi) - (n + 1) * dpi_prev) / n;
    pi_prev = pi;
    pi = next;
    dpi_prev = dpi;
    dpi = dnext;
  }
  return {e1, e2};
}

// The error of |z|² = re² + im² from those of its parts.
template <class R>
double square_error(const complex_number<R>& z, const complex_number<double>& e) {
  const double re = size_of(z.re), im = size_of(z.im);
  return 2 * re * e.re + e.re * e.re + 2 * im * e.im + e.im * e.im + 4 * working_real<R>::unit_roundoff * (re * re + im * im);
}

template <class R>
efficiencies<double> efficiency_errors(const scattering<R>& r, const std::vector<complex_number<double>>& ea,
                                       const std::vector<complex_number<double>>& eb) {
  const double u = working_real<R>::unit_roundoff;
  const int N = int(r.a.size());
  const double walk = summing_error<R>(1, N);
  double ext = 0, ext_size = 0, sca = 0, sca_size = 0, asym = 0, asym_size = 0;
  double back_re = 0, back_im = 0, back_size = 0, sum_re = 0, sum_im = 0;
  for (int n = 1; n <= N; ++n) {
    const double w = 2.0 * n + 1;
    const complex_number<double>& da = ea[n - 1];
    const complex_number<double>& db = eb[n - 1];
    const double ar = size_of(r.a[n - 1].re), ai = size_of(r.a[n - 1].im), br = size_of(r.b[n - 1].re),
                 bi = size_of(r.b[n - 1].im);
    ext += w * (da.re + db.re);
    ext_size += w * (ar + br);
    sca += w * (2 * ar * da.re + 2 * ai * da.im + 2 * br * db.re + 2 * bi * db.im);
    sca_size += w * (ar * ar + ai * ai + br * br + bi * bi);
    back_re += w * (da.re + db.re);
    back_im += w * (da.im + db.im);
    back_size += w * (ar + ai + br + bi);
    const double sign = n % 2 == 0 ? w : -w;
    sum_re += sign * (double(working_real<R>::to_binary64(r.a[n - 1].re)) - working_real<R>::to_binary64(r.b[n - 1].re));
    sum_im += sign * (double(working_real<R>::to_binary64(r.a[n - 1].im)) - working_real<R>::to_binary64(r.b[n - 1].im));
    if (n < N) {
      const double c = double(n) * (n + 2) / (n + 1);
      const double ar1 = size_of(r.a[n].re), ai1 = size_of(r.a[n].im), br1 = size_of(r.b[n].re), bi1 = size_of(r.b[n].im);
      asym += c * (da.re * ar1 + ar * ea[n].re + da.im * ai1 + ai * ea[n].im + db.re * br1 + br * eb[n].re +
                   db.im * bi1 + bi * eb[n].im);
      asym_size += c * (ar * ar1 + ai * ai1 + br * br1 + bi * bi1);
    }
    const double c = w / (double(n) * (n + 1));
    asym += c * (da.re * br + ar * db.re + da.im * bi + ai * db.im);
    asym_size += c * (ar * br + ai * bi);
  }
  const double x2 = r.size_parameter * r.size_parameter;
  const efficiencies<R>& q = r.efficiency;
  efficiencies<double> e;
  e.qext = 2 * (ext + walk * ext_size) / x2 + 4 * u * size_of(q.qext);
  e.qsca = 2 * (sca + walk * sca_size) / x2 + 4 * u * size_of(q.qsca);
  const double ere = back_re + walk * back_size, eim = back_im + walk * back_size;
  e.qback = (2 * std::fabs(sum_re) * ere + ere * ere + 2 * std::fabs(sum_im) * eim + eim * eim) / x2 +
            4 * u * size_of(q.qback);
  const double g = size_of(q.g), qsca = size_of(q.qsca), sasym = g * x2 * qsca / 4;
  e.g = g * ((asym + walk * asym_size) / std::max(sasym, 1e-300) + e.qsca / std::max(qsca, 1e-300)) + 4 * u * g;
  e.qabs = e.qext + e.qsca + 4 * u * size_of(q.qext);
  return e;
}

template <class R>
estimated_scattering<R> scatter_with_errors(const sphere& body, const angles<R>& at, const model& how) {
  estimated_scattering<R> out{computed<R>(body, at, how, {}, false), {}};
  const x87_evaluation_scope mode;
  const scattering<R>& r = out.value;
  const scattering<R> directed = computed<R>(body, at, how, {}, true);
  const auto ea = coefficient_errors(r.a, directed.a), eb = coefficient_errors(r.b, directed.b);
  const double u = working_real<R>::unit_roundoff;
  scattering_errors& e = out.error;
  const std::size_t angles = r.angle.size();
  std::vector<double> e1sq(angles), e2sq(angles), s1sq(angles), s2sq(angles);
  for (std::size_t k = 0; k < angles; ++k) {
    const auto [s1, s2] = amplitude_error_at(double(working_real<R>::to_binary64(r.angle[k])), r, ea, eb);
    e.S1.push_back(s1);
    e.S2.push_back(s2);
    s1sq[k] = modulus(r.S1[k]) * modulus(r.S1[k]);
    s2sq[k] = modulus(r.S2[k]) * modulus(r.S2[k]);
    e1sq[k] = square_error(r.S1[k], s1);
    e2sq[k] = square_error(r.S2[k], s2);
  }
  // The intensities are |S|² over |S1|² at the first angle, times 255:
  // their relative errors add.
  const double first = e1sq[0] / std::max(s1sq[0], 1e-300);
  for (std::size_t k = 0; k < angles; ++k) {
    const double i1 = size_of(r.intensity1[k]), i2 = size_of(r.intensity2[k]);
    e.intensity1.push_back(i1 * (e1sq[k] / std::max(s1sq[k], 1e-300) + first) + 8 * u * i1);
    e.intensity2.push_back(i2 * (e2sq[k] / std::max(s2sq[k], 1e-300) + first) + 8 * u * i2);
    e.mean.push_back((e.intensity1[k] + e.intensity2[k]) / 2 + 8 * u * size_of(r.mean[k]));
  }
  e.efficiency = efficiency_errors(r, ea, eb);
  e.a = ea;
  e.b = eb;
  return out;
}

template <class R>
estimated_point<R> scatter_point_with_errors(const sphere& body, const std::vector<number>& at, const model& how) {
  const estimated_scattering<R> r = scatter_with_errors<R>(body, point_angles<R>(at), how);
  estimated_point<R> p{point_of(r.value, at.size()), {}};
  p.error.efficiency = r.error.efficiency;
  for (std::size_t k = 0; k < at.size(); ++k) {
    p.error.S1sq.push_back(square_error(r.value.S1[k], r.error.S1[k]));
    p.error.S2sq.push_back(square_error(r.value.S2[k], r.error.S2[k]));
  }
  return p;
}

}  // namespace orbisca
