// The scattering coefficients a_l, b_l of one order from row 0 of the
// whole-lens products, and their contribution to the amplitude sums
//   S1 ± S2 = Σ (2l+1)/(l(l+1)) · (a_l ± b_l)(π_l ± τ_l)
// at every angle, with the angular functions advanced by one order:
//   τ_l = l·cosθ·π_l - (l+1)·π_{l-1}
//   π_{l+1} = ((2l+1)/l)·cosθ·π_l - ((l+1)/l)·π_{l-1}.
#pragma once

#include "lens/run_state.hpp"

namespace orbisca {

template <class R>
struct order_constants {
  R q, q1, q21;  // l, l+1, 2l+1
  R qq1, qq2;    // (2l+1)/l, (l+1)/l
  R qq3;         // (2l+1)/(l(l+1)), the series weight
};

template <class R>
order_constants<R> constants_of_order(int l) {
  order_constants<R> c;
  c.q = R(double(l));
  c.q1 = c.q + 1.0f;
  c.q21 = (2.0f * c.q) + 1.0f;
  c.qq1 = c.q21 / c.q;
  c.qq2 = c.q1 / c.q;
  c.qq3 = c.q21 / (c.q * c.q1);
  return c;
}

// a_l = ar + i·ai and b_l = br + i·bi.
template <class R>
struct mie_coefficients {
  R ar, ai, br, bi;
};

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

// One order's term at one angle, and π advanced from π_l to π_{l+1}.
template <class R>
void add_order_at_angle(const order_constants<R>& c, const weighted_coefficients<R>& w, const R& cth,
                        angle_state<R>& s) {
  const R pi_l = s.pix2;
  const R pi_lm1 = s.pix1;
  const R ta = ((c.q * cth) * pi_l) - (c.q1 * pi_lm1);
  const R pitap = pi_l + ta;
  const R pitam = pi_l - ta;
  s.srp = s.srp + (w.abrp * pitap);
  s.srm = s.srm + (w.abrm * pitam);
  s.sip = s.sip + (w.abip * pitap);
  s.sim = s.sim + (w.abim * pitam);
  s.pix2 = ((c.qq1 * cth) * pi_l) - (c.qq2 * pi_lm1);
  s.pix1 = pi_l;
}

// The terms of a block of consecutive orders, in ascending order at every
// angle: each angle's state is loaded once per block instead of once per order.
template <class R>
void add_orders_to_sums(const order_constants<R>* c, const weighted_coefficients<R>* w, int orders, int nmax,
                        lens_state<R>& lens) {
  for (int n = 1; n <= nmax; ++n) {
    angle_state<R> s{lens.pix1[n], lens.pix2[n], lens.srp[n], lens.srm[n], lens.sip[n], lens.sim[n]};
    for (int k = 0; k < orders; ++k) add_order_at_angle(c[k], w[k], lens.cth[n], s);
    lens.pix1[n] = s.pix1;
    lens.pix2[n] = s.pix2;
    lens.srp[n] = s.srp;
    lens.srm[n] = s.srm;
    lens.sip[n] = s.sip;
    lens.sim[n] = s.sim;
  }
}

}  // namespace orbisca
