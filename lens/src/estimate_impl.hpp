// scatter_with_errors() for any working real: the run to nearest, two or
// three further runs of its coefficients (working_real<R>::further_runs) (every rounding directed, the shared
// errors moved: lens/fpu_mode.hpp, lens/shared_errors.hpp), each with its own
// directions, and the error of every value from them, formed in binary64:
// an error needs a few significant bits, not the working precision.
//
// Each value V is a sum over orders of the coefficients times known factors
// (S1, S2: Bohren & Huffman 4.74; the efficiencies: 4.61, 4.62, 4.82).  Its
// error has three parts:
//   - the coefficients' errors: each further run's coefficients minus the
//     first's, carried through the same sum with their signs, so that a
//     shift common to all orders (of the size parameter, say, whose
//     rounding moves every a_n by X times as much) is weighed as the sum
//     weighs it, not order by order in absolute value.  One such
//     difference is one draw of an error of random sign: at a given value
//     it may lie far below the error of the run to nearest, three draws
//     together rarely do (within a step a further run's roundings all go
//     one way, so that it errs by more than the run to nearest); the
//     largest of them times the working real's margin (as it is for the
//     double-double, whose directed runs err some three times as much as
//     its run to nearest; half as much again for quad, two and a half times
//     for the 80-bit format: lens/*_real.hpp), stands for it
//     (coefficient_part below);
//   - what the distance between the runs cannot show: the roundings of the
//     sum itself and of each term, and each coefficient's own rounding where
//     the two runs happen to agree, as a random walk over the terms;
//   - for S1, S2 the errors of the angular functions the working real
//     forms by their recurrence: the roundings of its constants, (2n+1)/n,
//     (n+1)/n and of the weight (2n+1)/(n(n+1)), the same at every angle and
//     carried with their signs, and of its operations, each weighed by the
//     recurrence's response to it (at 0 and 180 degrees, where π_n =
//     ±n(n+1)/2 is large and errors grow fastest, these are most of the
//     error); and the error of cos θ, through dS/dμ.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orbisca/error_estimate.hpp"

#include "lens/amplitude_bounds.hpp"
#include "lens/dd_lanes.hpp"

namespace orbisca {

// |v| and v as binary64.
template <class R>
double size_of(const R& v) {
  return double(working_real<R>::magnitude(v));
}

template <class R>
double value_of(const R& v) {
  return working_real<R>::to_binary64(v);
}

template <class R>
double modulus(const complex_number<R>& z) {
  return std::hypot(size_of(z.re), size_of(z.im));
}

namespace {

using namespace amplitude_bounds;

// The further runs of an estimate in the working real R (lens/*_real.hpp).
template <class R>
constexpr int further_runs = working_real<R>::further_runs;

// (q - num/den)/(num/den) for the working real's quotient q of the integers
// num and den (below 2^28): its products with den formed exactly, in binary64
// parts (a double-word) or in binary128 (the 80-bit format, 64 + 28 bits).
template <class R>
double quotient_error(double num, double den, const R& q) {
  if constexpr (requires { q.hi; q.lo; }) {
    const double p1 = q.hi * den, e1 = std::fma(q.hi, den, -p1);
    const double p2 = q.lo * den, e2 = std::fma(q.lo, den, -p2);
    return (((p1 - num) + p2) + (e1 + e2)) / num;
  } else {
#if ORBISCA_HAVE_X87
    return double((__float128(q) * den - num) / num);
#else
    static_assert(sizeof(R) == 0, "a working real of one part exists only with the x87 unit");
    return 0;
#endif
  }
}

template <class R>
complex_double difference(const std::vector<complex_number<R>>& second, const std::vector<complex_number<R>>& first,
                          std::size_t k) {
  const auto part = [&](const R complex_number<R>::*p) {
    if (k < first.size() && k < second.size()) return value_of(R(second[k].*p - first[k].*p));
    return k < second.size() ? value_of(second[k].*p) : -value_of(first[k].*p);
  };
  return {part(&complex_number<R>::re), part(&complex_number<R>::im)};
}

template <class R>
using runs_of = std::array<scattering<R>, further_runs<R>>;

template <class R>
using orders_of = std::vector<order_of_runs<further_runs<R>>>;

template <class R>
orders_of<R> orders_of_runs(const scattering<R>& first, const runs_of<R>& further) {
  std::size_t N = first.a.size();
  for (const scattering<R>& r : further) N = std::max(N, r.a.size());
  orders_of<R> orders(N);
  for (std::size_t k = 0; k < N; ++k) {
    if (k < first.a.size()) {
      orders[k].a = {value_of(first.a[k].re), value_of(first.a[k].im)};
      orders[k].b = {value_of(first.b[k].re), value_of(first.b[k].im)};
    }
    for (int j = 0; j < further_runs<R>; ++j) {
      orders[k].da[j] = difference(further[j].a, first.a, k);
      orders[k].db[j] = difference(further[j].b, first.b, k);
    }
    const double n = double(k + 1);
    orders[k].w = (2 * n + 1) / (n * (n + 1));
    orders[k].c21 = (2 * n + 1) / n;
    orders[k].c11 = (n + 1) / n;
    orders[k].c11_next = (n + 2) / (n + 1);
    orders[k].w_next = k + 1 < N ? (n + 2) * ((2 * n + 3) / ((n + 1) * (n + 2))) : 0;
    const order_constants<R> c = constants_of_order<R>(int(k + 1));
    orders[k].e21 = quotient_error(2 * n + 1, n, c.qq1);
    orders[k].e11 = quotient_error(n + 1, n, c.qq2);
    orders[k].eweight = quotient_error(2 * n + 1, n * (n + 1), c.qq3);
  }
  return orders;
}

// The sizes of the further runs' coefficient differences in their real and
// imaginary parts, weighted as the sums weigh them: sqrt(Σ_j Σ_n w_n²
// (δa_nj² + δb_nj²)) of each part.
template <int N>
complex_double error_parts(const std::vector<order_of_runs<N>>& orders) {
  double re = 0, im = 0;
  for (const order_of_runs<N>& o : orders)
    for (int j = 0; j < N; ++j) {
      const double w2 = o.w * o.w;
      re += w2 * (o.da[j].re * o.da[j].re + o.db[j].re * o.db[j].re);
      im += w2 * (o.da[j].im * o.da[j].im + o.db[j].im * o.db[j].im);
    }
  return {std::sqrt(re), std::sqrt(im)};
}

// The coefficients' part of the error of a complex amplitude V from the
// further runs' differences d_j: the margin times the largest |d_j| of each
// part (working_real<R>::further_run_margin), and for each part at least the
// other's times the ratio of their sizes, up to one.  A part's difference, a
// sum of terms of either sign, passes through zero from angle to angle where
// that part's error need not; an error of the coefficients goes into both
// parts of V, in proportion to them at most where one part is the smaller
// throughout (the real part of a small lossless sphere's amplitude, of
// order X^6 against X^3, errs as much less), but not where a part is small
// only at this angle: there the coefficients' errors, turned by the phases
// of the orders' terms, go into it as into the other part, and the runs'
// differences may pass through zero together (one error, the size
// parameter's say, outweighing the rest, moved in every run).  The ratio is
// therefore the larger of the parts' ratio at this angle and the ratio of
// the sizes of the coefficients' errors in the two parts, over every order
// and run, `scale` (error_parts): for a small sphere δa_n = i(2a_n - 1)·δφ_n
// of a phase error lies nearly along the imaginary axis, as a_n itself
// does, and the ratio stays small; where the orders' errors point every
// way, as in a large lens, it is near one.  Measured on the accuracy grid
// (tools/physical-check --grid): without the factor and the other part, 9,
// 19 and 35 of 1.4 million values (dd, quad, 80-bit) lay beyond their
// printed digits; with the ratio at this angle alone 0, 1 and 1 (S1 of the
// 512-shell lens at f = 0.2 at 51.7°, whose imaginary part is a quarter of
// its real part there and errs 2.5 times what that ratio allowed, while all
// three runs' differences of it nearly vanish); with a ratio of one always,
// none, but on the random spheres (--random 30, seeds 1 to 12) the small
// spheres' real parts printed a tenth of all values more than 2 digits
// short.
template <std::size_t N>
complex_double coefficient_part(const std::array<complex_double, N>& d, complex_double value, complex_double scale,
                                double margin);

// The largest size of the further runs' signed sums.
template <class T, std::size_t N, class Size>
double largest(const std::array<T, N>& sums, Size size) {
  double m = 0;
  for (const T& v : sums) m = std::max(m, size(v));
  return m;
}
template <std::size_t N>
double largest(const std::array<double, N>& sums) {
  return largest(sums, [](double v) { return std::fabs(v); });
}

template <std::size_t N>
complex_double coefficient_part(const std::array<complex_double, N>& d, complex_double value, complex_double scale,
                                double margin) {
  const double re = largest(d, [](complex_double z) { return std::fabs(z.re); });
  const double im = largest(d, [](complex_double z) { return std::fabs(z.im); });
  const auto ratio = [](double v, double w, double sv, double sw) {
    return std::min(1.0, std::max(v / std::max(w, 1e-300), sv / std::max(sw, 1e-300)));
  };
  const double vr = std::fabs(value.re), vi = std::fabs(value.im);
  return {margin * std::max(re, im * ratio(vr, vi, scale.re, scale.im)),
          margin * std::max(im, re * ratio(vi, vr, scale.im, scale.re))};
}

// The size parameter's relative error, in units: the radius and wavelength
// as read (a few roundings each), π, and the three products and the quotient
// that form X; the efficiencies' 1/X² carries it twice.
constexpr double size_parameter_units = 2 * 4 + 0.5 + 4;

// The error of μ = cos θ in the working real at θ degrees: θ in radians errs
// by the reading of the angle (a few roundings), π and two roundings, cos by
// its own bounds (lens/working_real.hpp) and one rounding; none at 0 and 180
// degrees, where μ is ±1 exactly.
template <class R>
double cosine_error(double degrees) {
  if (degrees == 0 || degrees == 180 || degrees == -180) return 0;
  using W = working_real<R>;
  const double theta = degrees * 3.14159265358979323846 / 180;
  return W::unit_roundoff * (W::table_error_units(theta) + (W::function_value_units + 1) * std::fabs(std::cos(theta)) +
                             (4 + 2.5 + W::function_argument_units) * std::fabs(theta * std::sin(theta)));
}

// The error bounds of the real and imaginary parts of S1 and S2 at the angle
// θ (degrees), from the coefficients of the runs: the binary64 sums of
// lens/amplitude_bounds.hpp (the mathematics is there), then the coefficients'
// part, the random walks and the error of cos θ.
template <class R>
std::array<complex_double, 2> amplitude_errors_from(double degrees, const dd_lanes::bound_sums& s,
                                                    complex_double scale) {
  const double u = working_real<R>::unit_roundoff;
  const double delta = cosine_error<R>(degrees);
  const auto bound = [&](const double (&d_re)[3], const double (&d_im)[3], complex_double value,
                         complex_double slope, complex_double fixed, double tau_re, double tau_im,
                         double steps_re, double steps_im) {
    const auto random = [&](double sums, double t, double steps) { return std::sqrt(sums / 4 + t + steps) * 4 * u; };
    const std::array<complex_double, 3> d{complex_double{d_re[0], d_im[0]}, complex_double{d_re[1], d_im[1]},
                                          complex_double{d_re[2], d_im[2]}};
    const complex_double shift = coefficient_part(d, value, scale, working_real<R>::further_run_margin);
    return complex_double{
        shift.re + random(s.walk_re, tau_re, steps_re) + delta * std::fabs(slope.re) + std::fabs(fixed.re),
        shift.im + random(s.walk_im, tau_im, steps_im) + delta * std::fabs(slope.im) + std::fabs(fixed.im)};
  };
  const complex_double plus{s.plus_re, s.plus_im}, minus{s.minus_re, s.minus_im};
  const complex_double s1 = 0.5 * (plus + minus), s2 = 0.5 * (plus - minus);
  return {bound(s.d1_re, s.d1_im, s1, {s.slope1_re, s.slope1_im}, {s.fixed1_re, s.fixed1_im}, s.tau1_re, s.tau1_im,
                s.steps1_re, s.steps1_im),
          bound(s.d2_re, s.d2_im, s2, {s.slope2_re, s.slope2_im}, {s.fixed2_re, s.fixed2_im}, s.tau2_re, s.tau2_im,
                s.steps2_re, s.steps2_im)};
}

// cos θ of θ degrees, in binary64: the bounds need a few digits.
double bound_cosine(double degrees) { return std::cos(degrees * 3.14159265358979323846 / 180); }

template <class R>
std::array<complex_double, 2> amplitude_errors_at(double degrees, const orders_of<R>& orders, complex_double scale,
                                                  std::vector<double>& pi, std::vector<double>& step) {
  return amplitude_errors_from<R>(degrees, bound_sums_at(bound_cosine(degrees), orders, pi, step), scale);
}

// The orders as the lanes read them.
template <class R>
std::vector<dd_lanes::bound_order> bound_orders_of(const orders_of<R>& orders) {
  std::vector<dd_lanes::bound_order> out(orders.size());
  for (std::size_t k = 0; k < orders.size(); ++k) {
    const auto& o = orders[k];
    dd_lanes::bound_order& b = out[k];
    b.a_re = o.a.re, b.a_im = o.a.im, b.b_re = o.b.re, b.b_im = o.b.im;
    for (int j = 0; j < 3; ++j) {
      b.da_re[j] = o.da[j].re, b.da_im[j] = o.da[j].im, b.db_re[j] = o.db[j].re, b.db_im[j] = o.db[j].im;
    }
    b.e21 = o.e21, b.e11 = o.e11, b.eweight = o.eweight, b.w = o.w, b.c21 = o.c21, b.c11 = o.c11,
    b.c11_next = o.c11_next, b.w_next = o.w_next;
  }
  return out;
}

// The error of |z|² = re² + im² from the bounds e of its parts.
template <class R>
double square_error(const complex_number<R>& z, complex_double e) {
  const double re = size_of(z.re), im = size_of(z.im);
  return 2 * re * e.re + e.re * e.re + 2 * im * e.im + e.im * e.im + 4 * working_real<R>::unit_roundoff * (re * re + im * im);
}

template <class R>
efficiencies<double> efficiency_errors(const scattering<R>& r, const orders_of<R>& orders) {
  const double u = working_real<R>::unit_roundoff;
  const double x2 = r.size_parameter * r.size_parameter;
  using sums = std::array<double, further_runs<R>>;
  sums ext{}, sca{}, asym{};
  std::array<complex_double, further_runs<R>> back{};
  double ext_sum = 0, sca_sum = 0, asym_sum = 0;
  complex_double back_sum{0, 0};
  rounding_walk ext_walk, sca_walk, back_walk, asym_walk;
  const double units = coefficient_units + 2;
  for (std::size_t k = 0; k < orders.size(); ++k) {
    const int n = int(k) + 1;
    const double w = 2.0 * n + 1, sign = n % 2 == 0 ? w : -w;
    const auto& o = orders[k];
    const auto* p = k + 1 < orders.size() ? &orders[k + 1] : nullptr;
    const double c1 = double(n) * (n + 2) / (n + 1), c2 = w / (double(n) * (n + 1));
    for (int j = 0; j < further_runs<R>; ++j) {
      const complex_double da = o.da[j], db = o.db[j];
      // Qext: Σ (2n+1) Re(a_n + b_n).
      ext[j] += w * (da.re + db.re);
      // Qsca: Σ (2n+1)(|a_n|² + |b_n|²), its change to second order.
      sca[j] += w * (2 * real_product(o.a, da) + real_product(da, da) + 2 * real_product(o.b, db) +
                     real_product(db, db));
      // Qback: |Σ (-1)^n (2n+1)(a_n - b_n)|².
      back[j] = back[j] + sign * (da - db);
      // g·Qsca·X²/4: Σ n(n+2)/(n+1) Re(a_n a*_{n+1} + b_n b*_{n+1})
      //              + Σ (2n+1)/(n(n+1)) Re(a_n b*_n).
      if (p != nullptr)
        asym[j] += c1 * (real_product(da, p->a) + real_product(o.a, p->da[j]) + real_product(db, p->b) +
                         real_product(o.b, p->db[j]));
      asym[j] += c2 * (real_product(da, o.b) + real_product(o.a, db));
    }
    ext_sum += w * (o.a.re + o.b.re);
    ext_walk.add(w * (std::fabs(o.a.re) + std::fabs(o.b.re)), units, std::fabs(ext_sum));
    sca_sum += w * (real_product(o.a, o.a) + real_product(o.b, o.b));
    sca_walk.add(w * (real_product(o.a, o.a) + real_product(o.b, o.b)), units, sca_sum);
    back_sum = back_sum + sign * (o.a - o.b);
    back_walk.add(w * (modulus(o.a) + modulus(o.b)), units, modulus(back_sum));
    double term = c2 * real_product(o.a, o.b);
    if (p != nullptr) term += c1 * (real_product(o.a, p->a) + real_product(o.b, p->b));
    asym_sum += term;
    asym_walk.add(std::fabs(term), units, std::fabs(asym_sum));
  }
  const efficiencies<R>& q = r.efficiency;
  const double own = (4 + 2 * size_parameter_units) * u;  // the final products and 1/X²
  efficiencies<double> e;
  e.qext = 2 * (largest(ext) + ext_walk.bound(u)) / x2 + own * size_of(q.qext);
  e.qsca = 2 * (largest(sca) + sca_walk.bound(u)) / x2 + own * size_of(q.qsca);
  const double eb = largest(back, [](complex_double z) { return modulus(z); }) + back_walk.bound(u);
  const double B = modulus(back_sum);
  e.qback = (2 * B * eb + eb * eb) / x2 + own * size_of(q.qback);
  // g = 4A/(X²·Qsca) for the sum A above: dg = 4(dA - A·dQsca/Qsca)/(X²·Qsca).
  const double qsca = std::max(size_of(q.qsca), 1e-300), g = size_of(q.g);
  sums dg{};
  for (int j = 0; j < further_runs<R>; ++j) dg[j] = asym[j] - asym_sum * (sca[j] * 2 / x2) / qsca;
  e.g = 4 * (largest(dg) + asym_walk.bound(u)) / (x2 * qsca) + g * (sca_walk.bound(u) * 2 / x2) / qsca + 4 * u * g;
  e.qabs = e.qext + e.qsca + 4 * u * size_of(q.qext);
  return e;
}

// The error of the real and the imaginary part of each coefficient: the
// distance between the runs, the part's own roundings, and the start of the
// downward recurrence, which every run shares: it moves a coefficient by up
// to u/4 (lens/recurrence_start.hpp), an absolute bound that only the
// coefficients above the size parameter, far below 1, feel (Re a_n = |a_n|²
// of a sphere at X = 100 is 10^-65 at n = 154 and errs there by 4·10^-92,
// alike in every run and in both double-doubles).
template <int N>
std::vector<complex_double> coefficient_errors(const std::vector<order_of_runs<N>>& orders, std::size_t count,
                                               double u) {
  const double start = u / 4;
  std::vector<complex_double> e(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto& d = orders[k].da;
    e[k] = {largest(d, [](complex_double z) { return std::fabs(z.re); }) +
                coefficient_units * u * std::fabs(orders[k].a.re) + start,
            largest(d, [](complex_double z) { return std::fabs(z.im); }) +
                coefficient_units * u * std::fabs(orders[k].a.im) + start};
  }
  return e;
}

template <int N>
std::vector<order_of_runs<N>> b_as_a(std::vector<order_of_runs<N>> orders) {
  for (order_of_runs<N>& o : orders) {
    std::swap(o.a, o.b);
    std::swap(o.da, o.db);
  }
  return orders;
}

// Further run j of an estimate: its coefficients only, at one angle.
template <class R>
scattering<R> further_run(const sphere& body, const model& how, int j) {
  angles<R> one;
  one.list = {number(0.0)};
  return computed<R>(body, one, how, {}, true, std::uint32_t(j + 1));
}

// The further runs of an estimate, one after another.
template <class R>
runs_of<R> further_runs_of(const sphere& body, const model& how) {
  runs_of<R> further;
  for (int j = 0; j < further_runs<R>; ++j) further[j] = further_run<R>(body, how, j);
  return further;
}

// The error bounds of a sweep point from the run to nearest r at its angles
// (the first `angles` of r's) and the orders of the runs.
template <class R>
point_errors point_errors_of(const scattering<R>& r, std::size_t angles, const orders_of<R>& orders) {
  point_errors e;
  e.efficiency = efficiency_errors(r, orders);
  std::vector<double> pi, step;
  const complex_double scale = error_parts(orders);
  for (std::size_t k = 0; k < angles; ++k) {
    const auto [s1, s2] = amplitude_errors_at<R>(value_of(r.angle[k]), orders, scale, pi, step);
    e.S1sq.push_back(square_error(r.S1[k], s1));
    e.S2sq.push_back(square_error(r.S2[k], s2));
  }
  return e;
}

// A sweep point with its errors, from the run to nearest r at its angles;
// the further runs are made here.
template <class R>
estimated_point<R> estimated_point_of(const scattering<R>& r, std::size_t angles, const sphere& body,
                                      const model& how) {
  const runs_of<R> further = further_runs_of<R>(body, how);
  const x87_evaluation_scope mode;
  return {point_of(r, angles), point_errors_of(r, angles, orders_of_runs(r, further))};
}

}  // namespace

// The run to nearest and the further runs, on up to `threads` threads.
template <class R>
std::pair<scattering<R>, runs_of<R>> runs_on_threads(const sphere& body, const angles<R>& at, const model& how,
                                                    unsigned threads) {
  if (threads <= 1) return {computed<R>(body, at, how, {}, false), further_runs_of<R>(body, how)};
  runs_of<R> further;
  std::vector<std::function<void()>> beside;
  for (int j = 0; j < further_runs<R>; ++j) beside.push_back([&, j] { further[j] = further_run<R>(body, how, j); });
  scattering<R> nearest = computed_on_threads<R>(body, at, how, threads, beside);
  return {std::move(nearest), std::move(further)};
}

template <class R>
estimated_scattering<R> scatter_with_errors(const sphere& body, const angles<R>& at, const model& how,
                                            unsigned threads) {
  if (threads == 0) threads = available_cores();
  auto [nearest, further] = runs_on_threads(body, at, how, threads);
  estimated_scattering<R> out{std::move(nearest), {}};
  const x87_evaluation_scope mode;
  const scattering<R>& r = out.value;
  const orders_of<R> orders = orders_of_runs(r, further);
  const double u = working_real<R>::unit_roundoff;
  scattering_errors& e = out.error;
  const std::size_t angles = r.angle.size();
  std::vector<double> e1sq(angles), e2sq(angles), s1sq(angles), s2sq(angles);
  e.S1.resize(angles);
  e.S2.resize(angles);
  // Each angle's bounds on their own (the recurrence's scratch per block),
  // in fixed blocks of angles.
  // Four angles at a time in vector lanes where the processor has them
  // (lens/dd_lanes.hpp), the same bits.
  constexpr std::size_t block = 64;
  const bool lanes = dd_lanes::available();
  const std::vector<dd_lanes::bound_order> plain_orders = lanes ? bound_orders_of<R>(orders) : decltype(plain_orders){};
  const complex_double scale = error_parts(orders);
  on_threads((angles + block - 1) / block, threads, [&](std::size_t b) {
    std::vector<double> pi, step, scratch(lanes ? 4 * (2 * orders.size() + 3) : 0);
    const std::size_t end = std::min(angles, b * block + block);
    std::size_t first = b * block;
    std::array<complex_double, 2> in_lanes[block];
    if (lanes)
      for (; first + 4 <= end; first += 4) {
        double degrees[4], mu[4];
        for (int i = 0; i < 4; ++i) {
          degrees[i] = value_of(r.angle[first + i]);
          mu[i] = bound_cosine(degrees[i]);
        }
        dd_lanes::bound_sums sums[4];
        dd_lanes::bound_sums4(mu, plain_orders.data(), int(orders.size()), coefficient_units + 2, scratch.data(),
                              sums);
        for (int i = 0; i < 4; ++i) in_lanes[first + i - b * block] = amplitude_errors_from<R>(degrees[i], sums[i], scale);
      }
    for (std::size_t k = b * block; k < end; ++k) {
      const auto [s1, s2] = k < first ? in_lanes[k - b * block]
                                      : amplitude_errors_at<R>(value_of(r.angle[k]), orders, scale, pi, step);
      e.S1[k] = s1;
      e.S2[k] = s2;
      s1sq[k] = modulus(r.S1[k]) * modulus(r.S1[k]);
      s2sq[k] = modulus(r.S2[k]) * modulus(r.S2[k]);
      e1sq[k] = square_error(r.S1[k], s1);
      e2sq[k] = square_error(r.S2[k], s2);
    }
  });
  // The intensities are |S|² over |S1|² at the first angle, times 255:
  // their relative errors add, but for the first angle's own, which is 255
  // but for the rounding of the quotient.
  const double first = e1sq[0] / std::max(s1sq[0], 1e-300);
  for (std::size_t k = 0; k < angles; ++k) {
    const double i1 = size_of(r.intensity1[k]), i2 = size_of(r.intensity2[k]);
    const double own1 = k == 0 ? 0 : e1sq[k] / std::max(s1sq[k], 1e-300) + first;
    e.intensity1.push_back(i1 * own1 + 8 * u * i1);
    e.intensity2.push_back(i2 * (e2sq[k] / std::max(s2sq[k], 1e-300) + first) + 8 * u * i2);
    e.mean.push_back((e.intensity1[k] + e.intensity2[k]) / 2 + 8 * u * size_of(r.mean[k]));
  }
  e.efficiency = efficiency_errors(r, orders);
  e.a = coefficient_errors(orders, r.a.size(), u);
  e.b = coefficient_errors(b_as_a(orders), r.b.size(), u);
  return out;
}

template <class R>
estimated_point<R> scatter_point_with_errors(const sphere& body, const std::vector<number>& at, const model& how) {
  return estimated_point_of(computed<R>(body, point_angles<R>(at), how, {}, false), at.size(), body, how);
}

template <class R>
estimated_point_and_table<R> scatter_point_with_table(const sphere& body, const std::vector<number>& at,
                                                      const angles<R>& table, const model& how) {
  auto [table_run, point_run] = computed_at_both<R>(body, table, point_angles<R>(at), how);
  return {estimated_point_of(point_run, at.size(), body, how), std::move(table_run)};
}

}  // namespace orbisca
