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
    const char* choice = std::getenv("ORBISCA_DD_LANES");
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

}  // namespace orbisca::dd_lanes

#endif
