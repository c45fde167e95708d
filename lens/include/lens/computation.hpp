// The computation in its order: the Riccati–Bessel tables, then order by
// order the upward tables carried along, the interface matrices, their
// pairwise product and the coefficients, added at every angle; then the
// amplitudes, the intensities and the efficiencies.  The lens model and the
// angles are set before (lens/lens_model.hpp).
#pragma once

#include <algorithm>

#include "lens/fpu_mode.hpp"
#include "lens/riccati_bessel_tables.hpp"
#include "lens/run_state.hpp"
#include "lens/scattering_sums.hpp"
#include "lens/shell_product.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// a_l and b_l of the whole lens: the upward tables carried to order l, the
// interface matrices of order l, their pairwise product, and row 0 of the two
// products.
template <class R>
mie_coefficients<R> whole_lens_coefficients(int l, int mmax, lens_state<R>& lens, const pair_observer<R>* observe) {
  advance_upward_tables(l, mmax, lens);
  interface_matrices(l, mmax, lens);
  pairwise_product(l, mmax, lens, observe);
  keep_row0_in_range(lens.ta[1]);
  keep_row0_in_range(lens.tb[1]);
  return coefficients(lens.ta[1], lens.tb[1], lens.gx[l]);
}

// The sums over orders 1 ... lmax at the nmax angles, the coefficients of
// order l given by coefficient_of(l).  Those of a block of orders are formed
// first, then added at every angle, order by order, so that each angle's
// state is loaded and stored once per block (bench/README.md: 32 orders make
// that a small part).
// Angles first ... nmax only, with `first` given: each angle's sums are
// its own chain, the same bits whichever angles are taken with it.
template <class R, class Coefficients>
void sum_in_blocks(int nmax, lens_state<R>& lens, Coefficients coefficient_of, int first_angle = 1) {
  constexpr int block = orders_per_block;
  for (int first = 1; first <= lens.lmax; first += block) {
    order_constants<R> c[block];
    weighted_coefficients<R> w[block];
    const int orders = std::min(block, lens.lmax - first + 1);
    for (int k = 0; k < orders; ++k) {
      const int l = first + k;
      c[k] = constants_of_order<R>(l);
      w[k] = weighted(coefficient_of(l), c[k].qq3);
    }
    rounding_step(unsigned(first) + 0x30000u);
    add_orders_to_sums(c, w, orders, nmax, lens, first_angle);
  }
}

// The sums over orders 1 ... lmax at the nmax angles, and the coefficients of
// every order kept in lens.ab.  The coefficients of an order depend on the
// tables alone.
template <class R>
void sum_over_orders(int mmax, int nmax, lens_state<R>& lens, const pair_observer<R>* observe) {
  build_riccati_bessel_tables(mmax, lens);
  sum_in_blocks(nmax, lens, [&](int l) -> const mie_coefficients<R>& {
    lens.ab[l] = whole_lens_coefficients(l, mmax, lens, observe);
    return lens.ab[l];
  });
}

// The coefficients of every order kept in lens.ab, the sums left to the
// caller: the same coefficients as sum_over_orders() forms, order by order
// in the same sequence, for a run to nearest (a directed run's rounding
// steps interleave the two).
template <class R>
void coefficients_of_every_order(int mmax, lens_state<R>& lens) {
  build_riccati_bessel_tables(mmax, lens);
  for (int l = 1; l <= lens.lmax; ++l) lens.ab[l] = whole_lens_coefficients<R>(l, mmax, lens, nullptr);
}

// The amplitudes at angle n, from the sums S1 ± S2:
// S1 = (srp + srm)/2, S2 = (srp - srm)/2, imaginary parts alike.
template <class R>
struct amplitudes {
  R s1r, s1i, s2r, s2i;
};

template <class R>
amplitudes<R> amplitudes_at(int n, const lens_state<R>& lens) {
  return {.s1r = 0.5f * (lens.srp[n] + lens.srm[n]),
          .s1i = 0.5f * (lens.sip[n] + lens.sim[n]),
          .s2r = 0.5f * (lens.srp[n] - lens.srm[n]),
          .s2i = 0.5f * (lens.sip[n] - lens.sim[n])};
}

// pt1 = |S1|², pt2 = |S2|², pt3 = (pt1 + pt2)/2 at every angle.
template <class R>
void intensities(int nmax, lens_state<R>& lens) {
  for (int n = 1; n <= nmax; ++n) {
    const amplitudes<R> s = amplitudes_at(n, lens);
    lens.pt1[n] = (s.s1r * s.s1r) + (s.s1i * s.s1i);
    lens.pt2[n] = (s.s2r * s.s2r) + (s.s2i * s.s2i);
    lens.pt3[n] = 0.5f * (lens.pt1[n] + lens.pt2[n]);
  }
}

// The intensities normalised so that the first polarisation at the first
// angle is 255.
template <class R>
R normalised(const R& value, const R& anorm) {
  return (value / anorm) * 255.0f;
}

template <class R>
void normalise_intensities(int nmax, lens_state<R>& lens) {
  const R anorm = lens.pt1[1];
  for (int n = 1; n <= nmax; ++n) {
    lens.pt1[n] = normalised(lens.pt1[n], anorm);
    lens.pt2[n] = normalised(lens.pt2[n], anorm);
    lens.pt3[n] = normalised(lens.pt3[n], anorm);
  }
}

// Efficiencies of the sphere from its coefficients (Bohren & Huffman, Absorption
// and Scattering of Light by Small Particles, eqs. 4.61, 4.62 and 4.82), x the
// size parameter of the whole sphere:
//   Qext  = 2/x² Σ (2n+1) Re(a_n + b_n)
//   Qsca  = 2/x² Σ (2n+1) (|a_n|² + |b_n|²)
//   Qback = 1/x² |Σ (2n+1) (-1)^n (a_n - b_n)|²
//   g     = 4/(x² Qsca) [Σ n(n+2)/(n+1) Re(a_n a*_{n+1} + b_n b*_{n+1})
//                        + Σ (2n+1)/(n(n+1)) Re(a_n b*_n)]
// and Qabs = Qext - Qsca, which vanishes for these lossless spheres: what is
// left of it is the run's own measure of its precision.
template <class R>
struct efficiency_values {
  R qext, qsca, qback, g, qabs;
};

template <class R>
efficiency_values<R> efficiencies_of(const R& x, int lmax, const lens_state<R>& lens) {
  R ext(0.0f), sca(0.0f), back_re(0.0f), back_im(0.0f), asymmetry(0.0f);
  for (int n = 1; n <= lmax; ++n) {
    const mie_coefficients<R>& c = lens.ab[n];
    const R w = R(double(2 * n + 1));
    ext = ext + (w * (c.ar + c.br));
    sca = sca + (w * (((c.ar * c.ar) + (c.ai * c.ai)) + ((c.br * c.br) + (c.bi * c.bi))));
    const R alternating = n % 2 == 0 ? w : -w;
    back_re = back_re + (alternating * (c.ar - c.br));
    back_im = back_im + (alternating * (c.ai - c.bi));
    if (n < lmax) {
      const mie_coefficients<R>& d = lens.ab[n + 1];
      const R weight = R(double(n) * double(n + 2)) / R(double(n + 1));
      asymmetry = asymmetry + (weight * (((c.ar * d.ar) + (c.ai * d.ai)) + ((c.br * d.br) + (c.bi * d.bi))));
    }
    const R weight = w / R(double(n) * double(n + 1));
    asymmetry = asymmetry + (weight * ((c.ar * c.br) + (c.ai * c.bi)));
  }
  const R x2 = x * x;
  efficiency_values<R> q;
  q.qext = (2.0f * ext) / x2;
  q.qsca = (2.0f * sca) / x2;
  q.qback = ((back_re * back_re) + (back_im * back_im)) / x2;
  q.g = (4.0f * asymmetry) / (x2 * q.qsca);
  q.qabs = q.qext - q.qsca;
  return q;
}

}  // namespace orbisca
