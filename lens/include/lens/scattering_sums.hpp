// The scattering coefficients a_l, b_l of one order from row 0 of the
// whole-lens products, and their contribution to the amplitude sums
//   S1 ± S2 = Σ (2l+1)/(l(l+1)) · (a_l ± b_l)(π_l ± τ_l)
// at every angle, with the angular functions advanced by one order:
//   τ_l = l·cosθ·π_l - (l+1)·π_{l-1}
//   π_{l+1} = ((2l+1)/l)·cosθ·π_l - ((l+1)/l)·π_{l-1}.
#pragma once

#include <cassert>
#include <type_traits>

#include "lens/dd_lanes.hpp"
#include "lens/each_lane.hpp"
#include "lens/products.hpp"
#include "lens/run_state.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// The orders the angle sums take at a time (lens/computation.hpp).
inline constexpr int orders_per_block = 32;

// l and l+1 are kept as the working real's exact integers (for the
// extended build binary64 numbers, which the x87 unit loads for less than
// 80-bit ones; the values are the same).
template <class R>
struct order_constants {
  typename working_real<R>::exact_integer q, q1;  // l, l+1
  R q21;                                          // 2l+1
  R qq1, qq2;                                     // (2l+1)/l, (l+1)/l
  R qq3;                                          // (2l+1)/(l(l+1)), the series weight
};

template <class R>
order_constants<R> constants_of_order(int l) {
  order_constants<R> c;
  const R q = R(double(l));
  const R q1 = q + 1.0f;
  using E = typename working_real<R>::exact_integer;
  if constexpr (std::is_convertible_v<R, E>) {
    c.q = q;
    c.q1 = q1;
  } else {
    c.q = E(l);  // the same integers, held in the narrower type
    c.q1 = E(l + 1);
  }
  c.q21 = (2.0f * q) + 1.0f;
  c.qq1 = c.q21 / q;
  c.qq2 = q1 / q;
  c.qq3 = c.q21 / (q * q1);
  return c;
}

// With T = tam·gx and D = tad (row 0 of the a-family product),
// a = T/(T + iD) = (T² - iTD)/(T² + D²); b likewise from the b family.
template <class R>
mie_coefficients<R> coefficients(const interface_matrix<R>& ta, const interface_matrix<R>& tb, const R& gx) {
  const R tam = ta.m * gx;
  const R tbm = tb.m * gx;
  const R aden = (tam * tam) + (ta.d * ta.d);
  const R ar = (tam * tam) / aden;
  const R ai = -((tam * ta.d) / aden);
  const R bden = (tbm * tbm) + (tb.d * tb.d);
  const R br = (tbm * tbm) / bden;
  const R bi = -((tbm * tb.d) / bden);
  return {ar, ai, br, bi};
}

// qq3·(a ± b), real and imaginary parts.
template <class R>
struct weighted_coefficients {
  R abrp, abip, abrm, abim;
};

template <class R>
weighted_coefficients<R> weighted(const mie_coefficients<R>& c, const R& qq3) {
  return {
      .abrp = qq3 * (c.ar + c.br),
      .abip = qq3 * (c.ai + c.bi),
      .abrm = qq3 * (c.ar - c.br),
      .abim = qq3 * (c.ai - c.bi),
  };
}

// The angular state of one angle: π_{l-1}, π_l and the four sums.
template <class R>
struct angle_state {
  R pix1, pix2, srp, srm, sip, sim;
};

// One order's term at L angles, and π advanced from π_l to π_{l+1} at each,
// the angles side by side; the products taken with `times`.
template <int L, class R, class Products>
[[gnu::always_inline]] inline void add_order_at_angles(const order_constants<R>& c, const weighted_coefficients<R>& w,
                                                       const R* cth, angle_state<R>* s, Products& times) {
  R pi_l[L], pi_lm1[L], product[L], other[L], tau[L], pitap[L], pitam[L];
#define ORBISCA_EACH_ANGLE ORBISCA_EACH_LANE(i, L)
  ORBISCA_EACH_ANGLE pi_l[i] = s[i].pix2;
  ORBISCA_EACH_ANGLE pi_lm1[i] = s[i].pix1;
  // τ_l = (l·cosθ)·π_l - (l+1)·π_{l-1}
  ORBISCA_EACH_ANGLE product[i] = times(c.q, cth[i]);
  ORBISCA_EACH_ANGLE product[i] = times(product[i], pi_l[i]);
  ORBISCA_EACH_ANGLE other[i] = times(c.q1, pi_lm1[i]);
  ORBISCA_EACH_ANGLE tau[i] = product[i] - other[i];
  ORBISCA_EACH_ANGLE pitap[i] = pi_l[i] + tau[i];
  ORBISCA_EACH_ANGLE pitam[i] = pi_l[i] - tau[i];
  // the sums, each + qq3·(a ± b)·(π_l ± τ_l)
  ORBISCA_EACH_ANGLE product[i] = times(w.abrp, pitap[i]);
  ORBISCA_EACH_ANGLE s[i].srp = s[i].srp + product[i];
  ORBISCA_EACH_ANGLE product[i] = times(w.abrm, pitam[i]);
  ORBISCA_EACH_ANGLE s[i].srm = s[i].srm + product[i];
  ORBISCA_EACH_ANGLE product[i] = times(w.abip, pitap[i]);
  ORBISCA_EACH_ANGLE s[i].sip = s[i].sip + product[i];
  ORBISCA_EACH_ANGLE product[i] = times(w.abim, pitam[i]);
  ORBISCA_EACH_ANGLE s[i].sim = s[i].sim + product[i];
  // π_{l+1} = ((2l+1)/l·cosθ)·π_l - ((l+1)/l)·π_{l-1}
  ORBISCA_EACH_ANGLE product[i] = times(c.qq1, cth[i]);
  ORBISCA_EACH_ANGLE product[i] = times(product[i], pi_l[i]);
  ORBISCA_EACH_ANGLE other[i] = times(c.qq2, pi_lm1[i]);
  ORBISCA_EACH_ANGLE s[i].pix2 = product[i] - other[i];
  ORBISCA_EACH_ANGLE s[i].pix1 = pi_l[i];
#undef ORBISCA_EACH_ANGLE
}

// The terms of a block of consecutive orders, in ascending order at every
// angle, L angles at a time from angle `first` on: each angle's state is
// loaded once per block instead of once per order.  The block is taken with
// the working real's checked products (once more with exact products if a
// factor left their range).  Returns the first angle not taken (fewer than L
// left).
template <int L, class R>
int add_orders_at_angle_groups(const order_constants<R>* c, const weighted_coefficients<R>* w, int orders, int nmax,
                               lens_state<R>& lens, int first = 1) {
  int n = first;
  for (; n + L - 1 <= nmax; n += L) {
    angle_state<R> s[L];
    with_checked_products<R>([&](auto& times) {
      for (int i = 0; i < L; ++i)
        s[i] = {lens.pix1[n + i], lens.pix2[n + i], lens.srp[n + i], lens.srm[n + i], lens.sip[n + i], lens.sim[n + i]};
      for (int k = 0; k < orders; ++k) add_order_at_angles<L>(c[k], w[k], &lens.cth[n], s, times);
    });
    for (int i = 0; i < L; ++i) {
      lens.pix1[n + i] = s[i].pix1;
      lens.pix2[n + i] = s[i].pix2;
      lens.srp[n + i] = s[i].srp;
      lens.srm[n + i] = s[i].srm;
      lens.sip[n + i] = s[i].sip;
      lens.sim[n + i] = s[i].sim;
    }
  }
  return n;
}

// The terms at angles first ... nmax: the double-double's in vector lanes
// where the processor has them, the same bits (lens/dd_lanes.hpp).
template <class R>
int add_orders_in_lanes(const order_constants<R>* c, const weighted_coefficients<R>* w, int orders, int nmax,
                        lens_state<R>& lens, int first) {
  if constexpr (std::is_same_v<R, ddouble::dd>) {
    if (!dd_lanes::available()) return first;
    dd_lanes::order_terms terms[orders_per_block];
    assert(orders <= orders_per_block);
    for (int k = 0; k < orders; ++k)
      terms[k] = {c[k].q, c[k].q1, c[k].qq1, c[k].qq2, w[k].abrp, w[k].abip, w[k].abrm, w[k].abim};
    return dd_lanes::angle_sums(terms, orders, first, nmax, lens.cth.data(), lens.pix1.data(), lens.pix2.data(),
                                lens.srp.data(), lens.srm.data(), lens.sip.data(), lens.sim.data());
  }
  return first;
}

template <class R>
void add_orders_to_sums(const order_constants<R>* c, const weighted_coefficients<R>* w, int orders, int nmax,
                        lens_state<R>& lens, int first = 1) {
  first = add_orders_in_lanes(c, w, orders, nmax, lens, first);
  const int rest = add_orders_at_angle_groups<schedule<R>::angle_lanes>(c, w, orders, nmax, lens, first);
  if (rest <= nmax) add_orders_at_angle_groups<1>(c, w, orders, nmax, lens, rest);
}

}  // namespace orbisca
