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
//     largest of them, half as much again (as much for the double-double,
//     whose directed runs err some three times as much as its run to
//     nearest: lens/ddouble_real.hpp), stands for it (coefficient_part
//     below);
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

using complex_double = complex_number<double>;

complex_double operator+(complex_double x, complex_double y) { return {x.re + y.re, x.im + y.im}; }
complex_double operator-(complex_double x, complex_double y) { return {x.re - y.re, x.im - y.im}; }
complex_double operator*(double w, complex_double x) { return {w * x.re, w * x.im}; }
double modulus(complex_double z) { return std::hypot(z.re, z.im); }
// Re(x·conj(y)).
double real_product(complex_double x, complex_double y) { return x.re * y.re + x.im * y.im; }

// The further runs of an estimate in the working real R (lens/*_real.hpp).
template <class R>
constexpr int further_runs = working_real<R>::further_runs;

// One order as the runs give it: the first run's a_n, b_n and each further
// run's minus the first's (an order only one run summed counts as zero in
// the other), and the relative errors of the order's constants as the
// working real holds them: (2n+1)/n, (n+1)/n, (2n+1)/(n(n+1)).
template <int N>
struct order_of_runs {
  complex_double a, b;
  std::array<complex_double, N> da, db;
  double e21 = 0, e11 = 0, eweight = 0;
  // In binary64, the same at every angle: w_n = (2n+1)/(n(n+1)), (2n+1)/n,
  // (n+1)/n, (n+2)/(n+1) (the next order's (n+1)/n) and (n+2)·w_{n+1}.
  double w = 0, c21 = 0, c11 = 0, c11_next = 0, w_next = 0;
};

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

// The coefficients' part of the error of a complex amplitude V from the
// further runs' differences d_j: the margin times the largest |d_j| of each
// part (working_real<R>::further_run_margin), and for each part at least the other's times the ratio of their
// sizes, up to one.  A part's difference, a sum of terms of either sign,
// passes through zero from angle to angle where that part's error need not;
// an error of the coefficients goes into both parts of V, in proportion to
// them at most (the real part of a small lossless sphere's amplitude, of
// order X^6 against X^3, errs as much less).  Measured on the accuracy grid
// (tools/physical-check --grid): without the factor and the other part,
// 9, 19 and 35 of 1.4 million values (dd, quad, 80-bit) lay beyond their
// printed digits, with both 0, 0 and 2.
template <std::size_t N>
complex_double coefficient_part(const std::array<complex_double, N>& d, complex_double value, double margin);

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
complex_double coefficient_part(const std::array<complex_double, N>& d, complex_double value, double margin) {
  const double re = largest(d, [](complex_double z) { return std::fabs(z.re); });
  const double im = largest(d, [](complex_double z) { return std::fabs(z.im); });
  const double vr = std::fabs(value.re), vi = std::fabs(value.im);
  return {margin * std::max(re, im * std::min(1.0, vr / std::max(vi, 1e-300))),
          margin * std::max(im, re * std::min(1.0, vi / std::max(vr, 1e-300)))};
}

// The roundings of a sum formed term by term in the working real: each
// addition errs by about u of the partial sum it forms, each term by a few u
// of itself (its products, and the coefficients' own roundings, which the
// distance between the runs misses where they happen to agree), the N errors
// adding as a random walk; four standard deviations bound it.
class rounding_walk {
 public:
  // A term of size `term` (its error `units` roundings of it) and the sum so
  // far, `partial`.
  void add(double term, double units, double partial) {
    squares_ += (units * term) * (units * term) + partial * partial;
  }
  double bound(double u) const { return 4 * u * std::sqrt(squares_); }
  double squares() const { return squares_; }

 private:
  double squares_ = 0;
};

// The roundings a coefficient carries besides those of the sum: the four of
// its own part (a product and a quotient), which the runs may share.
constexpr double coefficient_units = 4;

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
// θ (degrees), from the coefficients of the runs.
//
// S1 = Σ w_n(a_n π_n + b_n τ_n), S2 = Σ w_n(a_n τ_n + b_n π_n), w_n =
// (2n+1)/(n(n+1)), with the angular functions of Bohren & Huffman 4.47 as the
// working real forms them: τ_n = (nμ)π_n - (n+1)π_{n-1} and π_{n+1} =
// ((2n+1)/n·μ)π_n - ((n+1)/n)π_{n-1}.  An error of π_n reaches S through τ_n,
// τ_{n+1} and every later π; the adjoint λ_n = dS/dπ_n, carried down from the
// last order, weighs each step's error as S feels it:
//   λ_n = c_n + A_n λ_{n+1} - B_{n+1} λ_{n+2},
//   c_n = ∂S/∂π_n = w_n(a_n + nμ b_n) - (n+2)w_{n+1}b_{n+1}  (S1; a, b swapped for S2),
//   A_n = (2n+1)μ/n, B_n = (n+1)/n.
// The step to π_{n+1} errs by the roundings of its constants A_n/μ and B_n
// (the same for every angle, carried with their signs) and of its three
// operations (a random walk); τ_n by those of its own three.  The error of μ
// itself is carried through dS/dμ (the derivatives of the recurrences:
// π_n' = ((2n-1)(π_{n-1} + μπ_{n-1}') - nπ_{n-2}')/(n-1), τ_n' = n(π_n +
// μπ_n') - (n+1)π_{n-1}').  Everything here is binary64: the functions are
// needed to a few digits only.
template <class R>
std::array<complex_double, 2> amplitude_errors_at(double degrees, const orders_of<R>& orders,
                                                  std::vector<double>& pi, std::vector<double>& step) {
  const double u = working_real<R>::unit_roundoff;
  const double mu = std::cos(degrees * 3.14159265358979323846 / 180);
  const std::size_t N = orders.size();
  // π_0 ... π_{N+1}, and the size of the roundings of the step to π_{n+1}.
  pi.resize(N + 2);
  step.resize(N + 1);
  pi[0] = 0;
  pi[1] = 1;
  std::array<complex_double, further_runs<R>> d1{}, d2{};
  complex_double slope1{0, 0}, slope2{0, 0}, plus{0, 0}, minus{0, 0}, fixed1{0, 0}, fixed2{0, 0};
  rounding_walk walk_re, walk_im, tau1_re, tau1_im, tau2_re, tau2_im;
  double dpi_prev = 0, dpi = 0;
  for (std::size_t k = 0; k < N; ++k) {
    const int n = int(k) + 1;
    const auto& o = orders[k];
    const double p = pi[n], p_prev = pi[n - 1];
    const double tau = n * mu * p - (n + 1) * p_prev, dtau = n * (p + mu * dpi) - (n + 1) * dpi_prev;
    const double w = o.w;
    for (int j = 0; j < further_runs<R>; ++j) {
      d1[j] = d1[j] + w * (p * o.da[j] + tau * o.db[j]);
      d2[j] = d2[j] + w * (tau * o.da[j] + p * o.db[j]);
    }
    slope1 = slope1 + w * (dpi * o.a + dtau * o.b);
    slope2 = slope2 + w * (dtau * o.a + dpi * o.b);
    // The weight w_n as rounded, with its sign.
    fixed1 = fixed1 + (o.eweight * w) * (p * o.a + tau * o.b);
    fixed2 = fixed2 + (o.eweight * w) * (tau * o.a + p * o.b);
    // τ_n's own roundings, felt through w_n b_n (S1) and w_n a_n (S2).
    const double tau_rounding = 2 * std::fabs(n * mu * p) + std::fabs((n + 1) * p_prev) + std::fabs(tau);
    tau1_re.add(w * std::fabs(o.b.re), tau_rounding, 0);
    tau1_im.add(w * std::fabs(o.b.im), tau_rounding, 0);
    tau2_re.add(w * std::fabs(o.a.re), tau_rounding, 0);
    tau2_im.add(w * std::fabs(o.a.im), tau_rounding, 0);
    // The sums as the working real forms them, (a ± b)(π ± τ), their terms
    // and partial sums.
    const complex_double tp = w * (p + tau) * (o.a + o.b), tm = w * (p - tau) * (o.a - o.b);
    plus = plus + tp;
    minus = minus + tm;
    walk_re.add(std::fabs(tp.re), coefficient_units + 2, std::fabs(plus.re));
    walk_re.add(std::fabs(tm.re), coefficient_units + 2, std::fabs(minus.re));
    walk_im.add(std::fabs(tp.im), coefficient_units + 2, std::fabs(plus.im));
    walk_im.add(std::fabs(tm.im), coefficient_units + 2, std::fabs(minus.im));
    const double A = o.c21 * mu, B = o.c11;
    pi[n + 1] = A * p - B * p_prev;
    step[n] = 2 * std::fabs(A * p) + std::fabs(B * p_prev) + std::fabs(pi[n + 1]);
    const double dnext = o.c21 * (p + mu * dpi) - B * dpi_prev;
    dpi_prev = dpi;
    dpi = dnext;
  }
  // The adjoints, down from λ_{N+1} = λ_{N+2} = 0; the step to π_{n+1} errs
  // by its constants' roundings, s_n, and by the random walk of its own.
  complex_double l1{0, 0}, l1_next{0, 0}, l2{0, 0}, l2_next{0, 0};
  rounding_walk steps1_re, steps1_im, steps2_re, steps2_im;
  for (std::size_t k = N; k-- > 0;) {
    const int n = int(k) + 1;
    const auto& o = orders[k];
    // λ_{n+1} is l1 here: the error of π_{n+1}, formed at step n, reaches S so.
    const double A = o.c21 * mu;
    if (n + 1 <= int(N)) {
      const double s = o.e21 * A * pi[n] - o.e11 * o.c11 * pi[n - 1];
      fixed1 = fixed1 + s * l1;
      fixed2 = fixed2 + s * l2;
      steps1_re.add(std::fabs(l1.re), step[n], 0);
      steps1_im.add(std::fabs(l1.im), step[n], 0);
      steps2_re.add(std::fabs(l2.re), step[n], 0);
      steps2_im.add(std::fabs(l2.im), step[n], 0);
    }
    // λ_n from λ_{n+1}, λ_{n+2}.
    complex_double c1 = o.w * (o.a + (n * mu) * o.b), c2 = o.w * (o.b + (n * mu) * o.a);
    if (k + 1 < N) {
      c1 = c1 - o.w_next * orders[k + 1].b;
      c2 = c2 - o.w_next * orders[k + 1].a;
    }
    const double B1 = o.c11_next;
    const complex_double l1_new = c1 + A * l1 - B1 * l1_next, l2_new = c2 + A * l2 - B1 * l2_next;
    l1_next = l1;
    l1 = l1_new;
    l2_next = l2;
    l2 = l2_new;
  }
  const double delta = cosine_error<R>(degrees);
  const auto bound = [&](const std::array<complex_double, further_runs<R>>& d, complex_double value,
                         complex_double slope, complex_double fixed,
                         const rounding_walk& tau_re, const rounding_walk& tau_im, const rounding_walk& steps_re,
                         const rounding_walk& steps_im) {
    const auto random = [&](const rounding_walk& sums, const rounding_walk& t, const rounding_walk& s) {
      return std::sqrt(sums.squares() / 4 + t.squares() + s.squares()) * 4 * u;
    };
    const complex_double shift = coefficient_part(d, value, working_real<R>::further_run_margin);
    return complex_double{shift.re + random(walk_re, tau_re, steps_re) + delta * std::fabs(slope.re) + std::fabs(fixed.re),
                          shift.im + random(walk_im, tau_im, steps_im) + delta * std::fabs(slope.im) + std::fabs(fixed.im)};
  };
  const complex_double s1 = 0.5 * (plus + minus), s2 = 0.5 * (plus - minus);
  return {bound(d1, s1, slope1, fixed1, tau1_re, tau1_im, steps1_re, steps1_im),
          bound(d2, s2, slope2, fixed2, tau2_re, tau2_im, steps2_re, steps2_im)};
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

// The further runs of an estimate: their coefficients only, at one angle.
template <class R>
runs_of<R> further_runs_of(const sphere& body, const model& how) {
  angles<R> one;
  one.list = {number(0.0)};
  runs_of<R> further;
  for (int j = 0; j < further_runs<R>; ++j) further[j] = computed<R>(body, one, how, {}, true, std::uint32_t(j + 1));
  return further;
}

// The error bounds of a sweep point from the run to nearest r at its angles
// (the first `angles` of r's) and the orders of the runs.
template <class R>
point_errors point_errors_of(const scattering<R>& r, std::size_t angles, const orders_of<R>& orders) {
  point_errors e;
  e.efficiency = efficiency_errors(r, orders);
  std::vector<double> pi, step;
  for (std::size_t k = 0; k < angles; ++k) {
    const auto [s1, s2] = amplitude_errors_at<R>(value_of(r.angle[k]), orders, pi, step);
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
  angles<R> one;
  one.list = {number(0.0)};
  runs_of<R> further;
  std::vector<std::function<void()>> beside;
  for (int j = 0; j < further_runs<R>; ++j)
    beside.push_back([&, j] { further[j] = computed<R>(body, one, how, {}, true, std::uint32_t(j + 1)); });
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
  constexpr std::size_t block = 64;
  on_threads((angles + block - 1) / block, threads, [&](std::size_t b) {
    std::vector<double> pi, step;
    for (std::size_t k = b * block; k < std::min(angles, b * block + block); ++k) {
      const auto [s1, s2] = amplitude_errors_at<R>(value_of(r.angle[k]), orders, pi, step);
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
