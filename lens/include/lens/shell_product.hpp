// Interface matrices of every boundary at one order, and their product over
// the whole lens, formed pairwise level by level (mp levels for 2^mp shells):
//
//   E_1 · S_2 · E_2 · S_3 · E_3 · ... · S_mmax · E_mmax,   S_s = diag(1, -gg(l, s)).
//
// The tree of pairs is the grouping: a left-to-right product rounds otherwise.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <type_traits>

#include "lens/dd_lanes.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/products.hpp"
#include "lens/run_state.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// The interface matrices of boundary m, entries differences of two rounded
// products, every product serving two entries.  The a family weights the
// inner-side derivative (at y) with the outer index and the outer-side
// derivative (at x) with the inner index; the b family the reverse.  Column 1
// pairs with ψ outside, column 0 with χ; row 0 with ψ inside, row 1 with χ.
// The eight products (taken with `times`) come first and then the eight
// differences, so that the independent chains of the two families overlap.
template <class R, class Products>
void boundary_matrices(const R& inner_index, const R& outer_index, const R& ex, const R& ey, const R& fx,
                       const R& fy, interface_matrix<R>& a, interface_matrix<R>& b, Products& times) {
  const R a_yey = times(outer_index, ey), a_yfy = times(outer_index, fy);
  const R b_yey = times(inner_index, ey), b_yfy = times(inner_index, fy);
  const R a_xex = times(inner_index, ex), a_xfx = times(inner_index, fx);
  const R b_xex = times(outer_index, ex), b_xfx = times(outer_index, fx);
  a = {.d = a_yey - a_xfx, .m = a_yey - a_xex, .q = a_yfy - a_xfx, .p = a_yfy - a_xex};
  b = {.d = b_yey - b_xfx, .m = b_yey - b_xex, .q = b_yfy - b_xfx, .p = b_yfy - b_xex};
}

template <class R>
void interface_matrices(int l, int mmax, lens_state<R>& lens) {
  int m = 1;
  // The double-double's four boundaries at a time in vector lanes, the same
  // bits (lens/dd_lanes.hpp).
  if constexpr (std::is_same_v<R, ddouble::dd>)
    if (dd_lanes::available())
      for (; m + 3 <= mmax; m += 4) {
        ddouble::dd *a[4], *b[4];
        for (int i = 0; i < 4; ++i) {
          a[i] = &lens.ta[m + i].d;
          b[i] = &lens.tb[m + i].d;
        }
        const lens_state<R>& held = lens;
        dd_lanes::boundaries4(&held.an[m], &held.an[m + 1], &held.ex(l, m), &held.ey(l, m), &held.fx(l, m),
                              &held.fy(l, m), a, b);
      }
  for (; m <= mmax; ++m)
    with_checked_products<R>([&](auto& times) {
      boundary_matrices(lens.an[m], lens.an[m + 1], lens.ex(l, m), lens.ey(l, m), lens.fx(l, m), lens.fy(l, m),
                        lens.ta[m], lens.tb[m], times);
    });
}

// inner · diag(1, -grat) · outer, each entry p - ((u·v)·grat), the products
// taken with `times`.  The four entries are independent: each step is taken
// for all four before the next, so that their chains overlap.
template <class R, class Products = exact_products<R>>
interface_matrix<R> joined(const interface_matrix<R>& inner, const R& grat, const interface_matrix<R>& outer,
                           Products&& times = Products{}) {
  const R dd = times(inner.d, outer.d), dm = times(inner.d, outer.m), qd = times(inner.q, outer.d),
          qm = times(inner.q, outer.m);
  R mq = times(inner.m, outer.q), mp = times(inner.m, outer.p), pq = times(inner.p, outer.q),
    pp = times(inner.p, outer.p);
  mq = times(mq, grat);
  mp = times(mp, grat);
  pq = times(pq, grat);
  pp = times(pp, grat);
  return {.d = dd - mq, .m = dm - mp, .q = qd - pq, .p = qm - pp};
}

// Keeps a matrix whose largest entry has left [2^-limit, 2^limit] inside it by
// one exact power of two.  Only ratios within a family are used later, and a
// power of two changes no rounding of normal numbers, so the result is the one
// the unscaled arithmetic would give with an unbounded exponent.  The limit is
// a quarter of the working real's exponent range: the next level's products
// and the squares of the coefficients then stay finite.
// Whether a value lies beyond 2^±exponent_limit; zero, subnormal, infinite
// and NaN values count as inside (scaling cannot help them).
template <class R>
[[gnu::always_inline]] inline bool outside_range(const R& v) {
  const int e = working_real<R>::binary_exponent(v);
  return e > working_real<R>::exponent_limit || e < -working_real<R>::exponent_limit;
}

// Scales all entries by the power of two that brings the largest finite one
// to [1, 2).
template <class R, std::size_t N>
[[gnu::noinline]] void rescale(const std::array<R*, N>& entries) {
  using W = working_real<R>;
  long double largest = 0;
  for (const R* v : entries) {
    const long double size = W::magnitude(*v);
    if (size > largest && size <= LDBL_MAX) largest = size;  // infinities and NaN cannot be helped
  }
  if (largest == 0) return;
  const int k = -std::ilogb(largest);
  for (R* v : entries) *v = W::scaled(*v, k);
}

template <class R>
[[gnu::always_inline]] inline void keep_in_range(interface_matrix<R>& e) {
  if (outside_range(e.d) || outside_range(e.m) || outside_range(e.q) || outside_range(e.p)) [[unlikely]]
    rescale(std::array{&e.d, &e.m, &e.q, &e.p});
}

// Row 0 of the whole-lens product is all the coefficients read.
template <class R>
void keep_row0_in_range(interface_matrix<R>& e) {
  if (outside_range(e.d) || outside_range(e.m)) [[unlikely]]
    rescale(std::array{&e.d, &e.m});
}

// The pair of level j, pair k, order l: its result and the two groups it
// joins, as they were before the level's results were copied back.
template <class R>
struct pair_record {
  int l, j, k;
  const interface_matrix<R>& result;
  const interface_matrix<R>& inner;
  const interface_matrix<R>& outer;
};

// Shown the one pair of level 9 at order 1 (a lens of 257 to 512 shells), if
// given: a program's trace of the product.
template <class R>
using pair_observer = std::function<void(const pair_record<R>&)>;

// Pairs k ... k+3 of a level as joined() forms them, in the double-double's
// vector lanes (lens/dd_lanes.hpp): the same bits.  Every pair's groups and
// shell are read before any result is written, as the scalar pairs in
// ascending order read them (pair k writes group k, below the groups 2k-1,
// 2k that later pairs read).
template <class R>
void four_pairs_in_lanes(int l, int k, lens_state<R>& lens, std::array<int, max_shells + 1>& first) {
  static_assert(sizeof(interface_matrix<ddouble::dd>) == 4 * sizeof(ddouble::dd));
  const ddouble::dd *grat[4], *ta_inner[4], *ta_outer[4], *tb_inner[4], *tb_outer[4];
  ddouble::dd *ta_result[4], *tb_result[4];
  for (int i = 0; i < 4; ++i) {
    const int k2 = 2 * (k + i), k21 = k2 - 1;
    grat[i] = &std::as_const(lens).gg(l, first[k2]);
    ta_inner[i] = &lens.ta[k21].d;
    ta_outer[i] = &lens.ta[k2].d;
    tb_inner[i] = &lens.tb[k21].d;
    tb_outer[i] = &lens.tb[k2].d;
    ta_result[i] = &lens.ta[k + i].d;
    tb_result[i] = &lens.tb[k + i].d;
  }
  dd_lanes::joined4(ta_inner, grat, ta_outer, ta_result);
  dd_lanes::joined4(tb_inner, grat, tb_outer, tb_result);
  for (int i = 0; i < 4; ++i) {
    keep_in_range(lens.ta[k + i]);
    keep_in_range(lens.tb[k + i]);
    first[k + i] = first[2 * (k + i) - 1];
  }
}

// The product over the mmax boundaries of one order, formed pairwise: at each
// level neighbouring groups are joined in pairs, (1, 2), (3, 4), ..., and an
// odd last group goes up alone, until one group is left.  Pair k of a level
// joins groups 2k-1 (inner) and 2k (outer) through the shell between them,
// the first shell of the outer group: with mmax = 2^mp that is
// kk = (2k-1)·2^(j-1) + 1 at level j.
template <class R>
void pairwise_product(int l, int mmax, lens_state<R>& lens, const pair_observer<R>* observe) {
  std::array<int, max_shells + 1> first;  // first shell of each group
  for (int m = 1; m <= mmax; ++m) first[m] = m;
  for (int groups = mmax, j = 1; groups > 1; ++j) {
    rounding_step(unsigned(l) * 16u + unsigned(j) + 0x20000u);
    const int pairs = groups / 2;
    int k = 1;
    if constexpr (std::is_same_v<R, ddouble::dd>)
      if (observe == nullptr && dd_lanes::available())
        for (; k + 3 <= pairs; k += 4) four_pairs_in_lanes(l, k, lens, first);
    // Pair k reads groups 2k-1 and 2k and writes group k <= 2k-1: combining in
    // ascending k in place reads only values of the previous level.
    for (; k <= pairs; ++k) {
      const int k2 = 2 * k;
      const int k21 = k2 - 1;
      const R grat = lens.gg(l, first[k2]);
      interface_matrix<R> a, b;
      with_checked_products<R>([&](auto& times) {
        a = joined(lens.ta[k21], grat, lens.ta[k2], times);
        b = joined(lens.tb[k21], grat, lens.tb[k2], times);
      });
      if (observe != nullptr && j == 9 && k == 1 && l == 1) (*observe)({l, j, k, a, lens.ta[k21], lens.ta[k2]});
      keep_in_range(a);
      keep_in_range(b);
      lens.ta[k] = a;
      lens.tb[k] = b;
      first[k] = first[k21];
    }
    if (groups % 2 == 1) {
      lens.ta[pairs + 1] = lens.ta[groups];
      lens.tb[pairs + 1] = lens.tb[groups];
      first[pairs + 1] = first[groups];
    }
    groups = pairs + groups % 2;
  }
}

}  // namespace orbisca
