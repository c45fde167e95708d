// The double-double kernels in vector lanes (lens/dd_lanes.hpp): AVX2 with
// FMA (compiled with -mavx2 -mfma where the build has them, used where the
// processor has them), NEON on aarch64, and the scalar code's stand-ins
// elsewhere.  Each kernel repeats the scalar code's steps with the same
// operands in the same order (the comments name the scalar form), so that
// every lane gives the scalar bits; the tests and the dd records compare the
// two paths.
#include "lens/dd_lanes.hpp"

#include <cstdlib>
#include <cstring>

#if (defined(__AVX2__) && defined(__FMA__)) || defined(__aarch64__)

#include "ddouble_lanes.hpp"

// Compiled for AVX2, this file must define no inline function that other
// files also define (a constructor of dd, a member of a standard container):
// the linker keeps one copy of each, which could then be this file's, with
// AVX2 instructions, run on a processor without them.  It uses the always
// inlined lane primitives and plain data only.

namespace orbisca::dd_lanes {

using ddouble::dd;
using ddouble::dd4;

bool available() {
  static const bool lanes = [] {
    const char* choice = std::getenv("ORBISCA_LANES");
    if (choice != nullptr && std::strcmp(choice, "off") == 0) return false;
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return true;  // NEON is part of aarch64
#endif
  }();
  return lanes;
}

namespace {

// Groups of four angles side by side: each step is a chain of dependent
// binary64 operations, and two independent groups overlap them.
constexpr int groups = 2;

}  // namespace

int angle_sums(const order_terms* terms, int orders, int first, int last, const dd* cth, dd* pix1, dd* pix2,
               dd* srp, dd* srm, dd* sip, dd* sim) {
  int n = first;
  for (; n + 4 * groups - 1 <= last; n += 4 * groups) {
    dd4 c[groups], p1[groups], p2[groups], rp[groups], rm[groups], ip[groups], im[groups];
    for (int g = 0; g < groups; ++g) {
      const int at = n + 4 * g;
      c[g] = ddouble::load4(&cth[at]);
      p1[g] = ddouble::load4(&pix1[at]);
      p2[g] = ddouble::load4(&pix2[at]);
      rp[g] = ddouble::load4(&srp[at]);
      rm[g] = ddouble::load4(&srm[at]);
      ip[g] = ddouble::load4(&sip[at]);
      im[g] = ddouble::load4(&sim[at]);
    }
    for (int k = 0; k < orders; ++k) {
      const order_terms& t = terms[k];
      const ddouble::d4 q = ddouble::splat(t.q), q1 = ddouble::splat(t.q1);
      const dd4 qq1 = ddouble::broadcast(t.qq1), qq2 = ddouble::broadcast(t.qq2);
      const dd4 abrp = ddouble::broadcast(t.abrp), abip = ddouble::broadcast(t.abip);
      const dd4 abrm = ddouble::broadcast(t.abrm), abim = ddouble::broadcast(t.abim);
      dd4 product[groups], other[groups], tau[groups], pitap[groups], pitam[groups];
#pragma GCC unroll 2
      for (int g = 0; g < groups; ++g) {
        // τ_l = (l·cosθ)·π_l - (l+1)·π_{l-1}: q·cth is mul(cth, q), Alg. 9.
        product[g] = ddouble::mul(ddouble::mul(c[g], q), p2[g]);
        other[g] = ddouble::mul(p1[g], q1);
        tau[g] = product[g] - other[g];
        pitap[g] = p2[g] + tau[g];
        pitam[g] = p2[g] - tau[g];
        // the sums, each + qq3·(a ± b)·(π_l ± τ_l)
        rp[g] = rp[g] + abrp * pitap[g];
        rm[g] = rm[g] + abrm * pitam[g];
        ip[g] = ip[g] + abip * pitap[g];
        im[g] = im[g] + abim * pitam[g];
        // π_{l+1} = ((2l+1)/l·cosθ)·π_l - ((l+1)/l)·π_{l-1}
        product[g] = (qq1 * c[g]) * p2[g];
        other[g] = qq2 * p1[g];
        p1[g] = p2[g];
        p2[g] = product[g] - other[g];
      }
    }
    for (int g = 0; g < groups; ++g) {
      const int at = n + 4 * g;
      ddouble::store4(&pix1[at], p1[g]);
      ddouble::store4(&pix2[at], p2[g]);
      ddouble::store4(&srp[at], rp[g]);
      ddouble::store4(&srm[at], rm[g]);
      ddouble::store4(&sip[at], ip[g]);
      ddouble::store4(&sim[at], im[g]);
    }
  }
  return n;
}

namespace {

// The entries d, m, q, p of four matrices (four dd each) as lanes: the
// transpose makes four matrices' halves (d.hi, d.lo, m.hi, m.lo) the lanes of
// d.hi, d.lo, m.hi, m.lo.
struct matrix4 {
  dd4 d, m, q, p;
};

matrix4 load_matrices(const dd* const at[4]) {
  ddouble::d4 front[4], back[4];
  for (int i = 0; i < 4; ++i) {
    front[i] = ddouble::load_raw(&at[i][0].hi);  // d.hi d.lo m.hi m.lo
    back[i] = ddouble::load_raw(&at[i][2].hi);   // q.hi q.lo p.hi p.lo
  }
  ddouble::transpose(front);
  ddouble::transpose(back);
  return {{front[0], front[1]}, {front[2], front[3]}, {back[0], back[1]}, {back[2], back[3]}};
}

void store_matrices(const matrix4& x, dd* const at[4]) {
  ddouble::d4 front[4] = {x.d.hi, x.d.lo, x.m.hi, x.m.lo}, back[4] = {x.q.hi, x.q.lo, x.p.hi, x.p.lo};
  ddouble::transpose(front);
  ddouble::transpose(back);
  for (int i = 0; i < 4; ++i) {
    ddouble::store_raw(&at[i][0].hi, front[i]);
    ddouble::store_raw(&at[i][2].hi, back[i]);
  }
}

}  // namespace

void joined4(const dd* const inner[4], const dd* const grat[4], const dd* const outer[4], dd* const result[4]) {
  const matrix4 in = load_matrices(inner), out = load_matrices(outer);
  const dd4 g = ddouble::gather(grat);
  // inner · diag(1, -grat) · outer, each entry p - ((u·v)·grat).
  const dd4 dd_ = in.d * out.d, dm = in.d * out.m, qd = in.q * out.d, qm = in.q * out.m;
  dd4 mq = in.m * out.q, mp = in.m * out.p, pq = in.p * out.q, pp = in.p * out.p;
  mq = mq * g;
  mp = mp * g;
  pq = pq * g;
  pp = pp * g;
  store_matrices({dd_ - mq, dm - mp, qd - pq, qm - pp}, result);
}

void boundaries4(const dd* inner_index, const dd* outer_index, const dd* ex, const dd* ey, const dd* fx,
                 const dd* fy, dd* const a[4], dd* const b[4]) {
  const dd4 inner = ddouble::load4(inner_index), outer = ddouble::load4(outer_index);
  const dd4 x_e = ddouble::load4(ex), y_e = ddouble::load4(ey), x_f = ddouble::load4(fx), y_f = ddouble::load4(fy);
  // The eight products, then the eight differences.
  const dd4 a_yey = outer * y_e, a_yfy = outer * y_f;
  const dd4 b_yey = inner * y_e, b_yfy = inner * y_f;
  const dd4 a_xex = inner * x_e, a_xfx = inner * x_f;
  const dd4 b_xex = outer * x_e, b_xfx = outer * x_f;
  store_matrices({a_yey - a_xfx, a_yey - a_xex, a_yfy - a_xfx, a_yfy - a_xex}, a);
  store_matrices({b_yey - b_xfx, b_yey - b_xex, b_yfy - b_xfx, b_yfy - b_xex}, b);
}

void upward4(const dd* al_x, const dd* al_y, const dd* lx, const dd* ly, dd* next_x, dd* next_y, dd* qx, dd* qy) {
  const dd4 al[2] = {ddouble::load4(al_x), ddouble::load4(al_y)};
  const dd4 L[2] = {ddouble::load4(lx), ddouble::load4(ly)};
  const dd4 one = {ddouble::splat(1.0), ddouble::splat(0.0)};  // 1.0f / t: div(dd(1), t)
  dd4 q[2], next[2];
  for (int c = 0; c < 2; ++c) q[c] = one / (al[c] - L[c]);
  for (int c = 0; c < 2; ++c) next[c] = ddouble::negated(al[c]) + q[c];
  ddouble::store4(next_x, next[0]);
  ddouble::store4(next_y, next[1]);
  if (qx != nullptr) {
    ddouble::store4(qx, q[0]);
    ddouble::store4(qy, q[1]);
  }
}

void downward4(double n, const dd* x, const dd* y, const dd* lx, const dd* ly, dd* next_x, dd* next_y) {
  const dd4 order = {ddouble::splat(n), ddouble::splat(0.0)};  // double(l) / z: div(dd(l), z)
  const dd4 al[2] = {order / ddouble::load4(x), order / ddouble::load4(y)};
  const dd4 L[2] = {ddouble::load4(lx), ddouble::load4(ly)};
  const dd4 one = {ddouble::splat(1.0), ddouble::splat(0.0)};
  dd4 next[2];
  for (int c = 0; c < 2; ++c) next[c] = al[c] - one / (L[c] + al[c]);
  ddouble::store4(next_x, next[0]);
  ddouble::store4(next_y, next[1]);
}

void shell_ratios4(const dd* alx, const dd* aly, const dd* g, const dd* x_ratio, const dd* y_ratio, bool kept,
                   const dd* ey, const dd* ex, dd* g_next) {
  const dd4 ax = ddouble::load4(alx), ay = ddouble::load4(aly);
  dd4 num1 = ddouble::load4(x_ratio), den1 = ddouble::load4(y_ratio);
  if (!kept) {
    num1 = ax + num1;  // chi_ratio: al + χ'/χ
    den1 = ay + den1;
  }
  const dd4 num2 = ay + ddouble::load4(ey), den2 = ax + ddouble::load4(ex);
  dd4 next = ddouble::load4(g) * (num1 / den1);
  next = next * (num2 / den2);
  ddouble::store4(g_next, next);
}

namespace {

using ddouble::d4;

// A complex binary64 in each lane, and the operations of estimate_impl.hpp's
// complex_double: componentwise sums, a real times a complex.
struct c4 {
  d4 re, im;
};
[[gnu::always_inline]] inline c4 operator+(c4 x, c4 y) { return {ddouble::plus(x.re, y.re), ddouble::plus(x.im, y.im)}; }
[[gnu::always_inline]] inline c4 operator-(c4 x, c4 y) {
  return {ddouble::minus(x.re, y.re), ddouble::minus(x.im, y.im)};
}
[[gnu::always_inline]] inline c4 operator*(d4 w, c4 x) { return {ddouble::times(w, x.re), ddouble::times(w, x.im)}; }
[[gnu::always_inline]] inline c4 splat(double re, double im) { return {ddouble::splat(re), ddouble::splat(im)}; }

// rounding_walk::add: squares += (units·term)² + partial².
[[gnu::always_inline]] inline void walk(d4& squares, d4 term, d4 units, d4 partial) {
  squares = squares + (((units * term) * (units * term)) + (partial * partial));
}

}  // namespace

void bound_sums4(const double mu_at[4], const bound_order* orders, int N, double sum_units, double* scratch,
                 bound_sums out[4]) {
  using ddouble::load_raw;
  using ddouble::magnitude;
  using ddouble::splat;
  const d4 mu = load_raw(mu_at), zero = splat(0.0), two = splat(2.0), units = splat(sum_units);
  double* pi = scratch;                        // π_0 ... π_{N+1}, four lanes each
  double* step = scratch + 4 * std::size_t(N + 2);  // the step to π_{n+1}, n = 1 ... N
  ddouble::store_raw(&pi[0], zero);
  ddouble::store_raw(&pi[4], splat(1.0));
  c4 d1[3], d2[3];
  for (int j = 0; j < 3; ++j) d1[j] = d2[j] = {zero, zero};
  c4 slope1{zero, zero}, slope2{zero, zero}, plus{zero, zero}, minus{zero, zero}, fixed1{zero, zero},
      fixed2{zero, zero};
  d4 walk_re = zero, walk_im = zero, tau1_re = zero, tau1_im = zero, tau2_re = zero, tau2_im = zero;
  d4 dpi_prev = zero, dpi = zero;
  for (int k = 0; k < N; ++k) {
    const int n = k + 1;
    const bound_order& o = orders[k];
    const d4 nd = splat(double(n)), n1 = splat(double(n + 1));
    const c4 a = ::orbisca::dd_lanes::splat(o.a_re, o.a_im), b = ::orbisca::dd_lanes::splat(o.b_re, o.b_im);
    const d4 p = load_raw(&pi[4 * n]), p_prev = load_raw(&pi[4 * (n - 1)]);
    const d4 tau = ((nd * mu) * p) - (n1 * p_prev), dtau = (nd * (p + (mu * dpi))) - (n1 * dpi_prev);
    const d4 w = splat(o.w);
    for (int j = 0; j < 3; ++j) {
      const c4 da = ::orbisca::dd_lanes::splat(o.da_re[j], o.da_im[j]);
      const c4 db = ::orbisca::dd_lanes::splat(o.db_re[j], o.db_im[j]);
      d1[j] = d1[j] + (w * ((p * da) + (tau * db)));
      d2[j] = d2[j] + (w * ((tau * da) + (p * db)));
    }
    slope1 = slope1 + (w * ((dpi * a) + (dtau * b)));
    slope2 = slope2 + (w * ((dtau * a) + (dpi * b)));
    const d4 weight_error = splat(o.eweight) * w;
    fixed1 = fixed1 + (weight_error * ((p * a) + (tau * b)));
    fixed2 = fixed2 + (weight_error * ((tau * a) + (p * b)));
    const d4 tau_rounding = ((two * magnitude((nd * mu) * p)) + magnitude(n1 * p_prev)) + magnitude(tau);
    walk(tau1_re, w * magnitude(b.re), tau_rounding, zero);
    walk(tau1_im, w * magnitude(b.im), tau_rounding, zero);
    walk(tau2_re, w * magnitude(a.re), tau_rounding, zero);
    walk(tau2_im, w * magnitude(a.im), tau_rounding, zero);
    const c4 tp = (w * (p + tau)) * (a + b), tm = (w * (p - tau)) * (a - b);
    plus = plus + tp;
    minus = minus + tm;
    walk(walk_re, magnitude(tp.re), units, magnitude(plus.re));
    walk(walk_re, magnitude(tm.re), units, magnitude(minus.re));
    walk(walk_im, magnitude(tp.im), units, magnitude(plus.im));
    walk(walk_im, magnitude(tm.im), units, magnitude(minus.im));
    const d4 A = splat(o.c21) * mu, B = splat(o.c11);
    const d4 next = (A * p) - (B * p_prev);
    ddouble::store_raw(&pi[4 * (n + 1)], next);
    ddouble::store_raw(&step[4 * n], ((two * magnitude(A * p)) + magnitude(B * p_prev)) + magnitude(next));
    const d4 dnext = (splat(o.c21) * (p + (mu * dpi))) - (B * dpi_prev);
    dpi_prev = dpi;
    dpi = dnext;
  }
  // The adjoints, down from λ_{N+1} = λ_{N+2} = 0.
  c4 l1{zero, zero}, l1_next{zero, zero}, l2{zero, zero}, l2_next{zero, zero};
  d4 steps1_re = zero, steps1_im = zero, steps2_re = zero, steps2_im = zero;
  for (int k = N; k-- > 0;) {
    const int n = k + 1;
    const bound_order& o = orders[k];
    const d4 A = splat(o.c21) * mu;
    if (n + 1 <= N) {
      const d4 s = ((splat(o.e21) * A) * load_raw(&pi[4 * n])) - ((splat(o.e11) * splat(o.c11)) * load_raw(&pi[4 * (n - 1)]));
      fixed1 = fixed1 + (s * l1);
      fixed2 = fixed2 + (s * l2);
      const d4 at_step = load_raw(&step[4 * n]);
      walk(steps1_re, magnitude(l1.re), at_step, zero);
      walk(steps1_im, magnitude(l1.im), at_step, zero);
      walk(steps2_re, magnitude(l2.re), at_step, zero);
      walk(steps2_im, magnitude(l2.im), at_step, zero);
    }
    const c4 a = ::orbisca::dd_lanes::splat(o.a_re, o.a_im), b = ::orbisca::dd_lanes::splat(o.b_re, o.b_im);
    const d4 w = splat(o.w), nmu = splat(double(n)) * mu;
    c4 c1 = w * (a + (nmu * b)), c2 = w * (b + (nmu * a));
    if (k + 1 < N) {
      const bound_order& next = orders[k + 1];
      c1 = c1 - (splat(o.w_next) * ::orbisca::dd_lanes::splat(next.b_re, next.b_im));
      c2 = c2 - (splat(o.w_next) * ::orbisca::dd_lanes::splat(next.a_re, next.a_im));
    }
    const d4 B1 = splat(o.c11_next);
    const c4 l1_new = (c1 + (A * l1)) - (B1 * l1_next), l2_new = (c2 + (A * l2)) - (B1 * l2_next);
    l1_next = l1;
    l1 = l1_new;
    l2_next = l2;
    l2 = l2_new;
  }
  // The lanes to the four angles' sums.
  double lanes[4];
  const auto to = [&](d4 v, double bound_sums::*field) {
    ddouble::store_raw(lanes, v);
    for (int i = 0; i < 4; ++i) out[i].*field = lanes[i];
  };
  const auto to_run = [&](d4 v, double (bound_sums::*field)[3], int j) {
    ddouble::store_raw(lanes, v);
    for (int i = 0; i < 4; ++i) (out[i].*field)[j] = lanes[i];
  };
  for (int j = 0; j < 3; ++j) {
    to_run(d1[j].re, &bound_sums::d1_re, j);
    to_run(d1[j].im, &bound_sums::d1_im, j);
    to_run(d2[j].re, &bound_sums::d2_re, j);
    to_run(d2[j].im, &bound_sums::d2_im, j);
  }
  to(slope1.re, &bound_sums::slope1_re);
  to(slope1.im, &bound_sums::slope1_im);
  to(slope2.re, &bound_sums::slope2_re);
  to(slope2.im, &bound_sums::slope2_im);
  to(fixed1.re, &bound_sums::fixed1_re);
  to(fixed1.im, &bound_sums::fixed1_im);
  to(fixed2.re, &bound_sums::fixed2_re);
  to(fixed2.im, &bound_sums::fixed2_im);
  to(plus.re, &bound_sums::plus_re);
  to(plus.im, &bound_sums::plus_im);
  to(minus.re, &bound_sums::minus_re);
  to(minus.im, &bound_sums::minus_im);
  to(walk_re, &bound_sums::walk_re);
  to(walk_im, &bound_sums::walk_im);
  to(tau1_re, &bound_sums::tau1_re);
  to(tau1_im, &bound_sums::tau1_im);
  to(tau2_re, &bound_sums::tau2_re);
  to(tau2_im, &bound_sums::tau2_im);
  to(steps1_re, &bound_sums::steps1_re);
  to(steps1_im, &bound_sums::steps1_im);
  to(steps2_re, &bound_sums::steps2_re);
  to(steps2_im, &bound_sums::steps2_im);
}

}  // namespace orbisca::dd_lanes

#else

// Without vector lanes in this build: the scalar code everywhere.
namespace orbisca::dd_lanes {

bool available() { return false; }
int angle_sums(const order_terms*, int, int first, int, const ddouble::dd*, ddouble::dd*, ddouble::dd*,
               ddouble::dd*, ddouble::dd*, ddouble::dd*, ddouble::dd*) {
  return first;
}
void joined4(const ddouble::dd* const[4], const ddouble::dd* const[4], const ddouble::dd* const[4],
             ddouble::dd* const[4]) {
  std::abort();  // never called: available() is false
}
void boundaries4(const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*,
                 const ddouble::dd*, ddouble::dd* const[4], ddouble::dd* const[4]) {
  std::abort();  // never called: available() is false
}
void upward4(const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, ddouble::dd*,
             ddouble::dd*, ddouble::dd*, ddouble::dd*) {
  std::abort();  // never called: available() is false
}
void downward4(double, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, ddouble::dd*,
               ddouble::dd*) {
  std::abort();  // never called: available() is false
}
void shell_ratios4(const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*, const ddouble::dd*,
                   bool, const ddouble::dd*, const ddouble::dd*, ddouble::dd*) {
  std::abort();  // never called: available() is false
}
void bound_sums4(const double[4], const bound_order*, int, double, double*, bound_sums[4]) {
  std::abort();  // never called: available() is false
}

}  // namespace orbisca::dd_lanes

#endif
