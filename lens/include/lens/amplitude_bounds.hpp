// The binary64 sums behind the error bounds of the amplitudes S1, S2 at one
// angle (lens/src/estimate_impl.hpp, amplitude_errors_at): the further runs'
// coefficient differences carried through the series with their signs, the
// angular recurrence's derivative and adjoint, and the rounding walks.  The
// vector lanes form the same sums for four angles at once
// (lens/dd_lanes.hpp, bound_sums4), each lane these loops' bits.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "orbisca/scattering.hpp"

#include "lens/dd_lanes.hpp"

namespace orbisca::amplitude_bounds {

using complex_double = complex_number<double>;

inline complex_double operator+(complex_double x, complex_double y) { return {x.re + y.re, x.im + y.im}; }
inline complex_double operator-(complex_double x, complex_double y) { return {x.re - y.re, x.im - y.im}; }
inline complex_double operator*(double w, complex_double x) { return {w * x.re, w * x.im}; }
inline double modulus(complex_double z) { return std::hypot(z.re, z.im); }
// Re(x·conj(y)).
inline double real_product(complex_double x, complex_double y) { return x.re * y.re + x.im * y.im; }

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

// The sums behind the error bounds of the real and imaginary parts of S1 and
// S2 at the angle θ, μ = cos θ, from the coefficients of the runs (three
// further runs), left in a dd_lanes::bound_sums.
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
template <int N_runs>
dd_lanes::bound_sums bound_sums_at(double mu, const std::vector<order_of_runs<N_runs>>& orders,
                                   std::vector<double>& pi, std::vector<double>& step) {
  static_assert(N_runs == 3);
  const std::size_t N = orders.size();
  // π_0 ... π_{N+1}, and the size of the roundings of the step to π_{n+1}.
  pi.resize(N + 2);
  step.resize(N + 1);
  pi[0] = 0;
  pi[1] = 1;
  std::array<complex_double, N_runs> d1{}, d2{};
  complex_double slope1{0, 0}, slope2{0, 0}, plus{0, 0}, minus{0, 0}, fixed1{0, 0}, fixed2{0, 0};
  rounding_walk walk_re, walk_im, tau1_re, tau1_im, tau2_re, tau2_im;
  double dpi_prev = 0, dpi = 0;
  for (std::size_t k = 0; k < N; ++k) {
    const int n = int(k) + 1;
    const auto& o = orders[k];
    const double p = pi[n], p_prev = pi[n - 1];
    const double tau = n * mu * p - (n + 1) * p_prev, dtau = n * (p + mu * dpi) - (n + 1) * dpi_prev;
    const double w = o.w;
    for (int j = 0; j < N_runs; ++j) {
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
  dd_lanes::bound_sums out;
  for (int j = 0; j < 3; ++j) {
    out.d1_re[j] = d1[j].re;
    out.d1_im[j] = d1[j].im;
    out.d2_re[j] = d2[j].re;
    out.d2_im[j] = d2[j].im;
  }
  out.slope1_re = slope1.re, out.slope1_im = slope1.im, out.slope2_re = slope2.re, out.slope2_im = slope2.im;
  out.fixed1_re = fixed1.re, out.fixed1_im = fixed1.im, out.fixed2_re = fixed2.re, out.fixed2_im = fixed2.im;
  out.plus_re = plus.re, out.plus_im = plus.im, out.minus_re = minus.re, out.minus_im = minus.im;
  out.walk_re = walk_re.squares(), out.walk_im = walk_im.squares();
  out.tau1_re = tau1_re.squares(), out.tau1_im = tau1_im.squares();
  out.tau2_re = tau2_re.squares(), out.tau2_im = tau2_im.squares();
  out.steps1_re = steps1_re.squares(), out.steps1_im = steps1_im.squares();
  out.steps2_re = steps2_re.squares(), out.steps2_im = steps2_im.squares();
  return out;
}

}  // namespace orbisca::amplitude_bounds
