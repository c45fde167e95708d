// The kernels in vector lanes (AVX2 with FMA on x86-64, NEON on aarch64):
// the double-double's angle sums, joins of the pairwise product, interface
// matrices, Riccati–Bessel recurrences and ratios across the shells, and
// the binary64 sums of the error estimate's amplitude bounds (every working
// real's), four values side by side, each lane the bits of the scalar code
// (ddouble/include/ddouble_lanes.hpp).
// Chosen at run time: available() says whether this processor has the lanes
// and they are not switched off (the environment variable
// ORBISCA_LANES=off runs the scalar code, for comparison); elsewhere the
// scalar code runs.  Plain arrays only: the kernels' translation unit is
// compiled for AVX2 and shares no inline code with the rest.
#pragma once

#include "ddouble.hpp"

namespace orbisca::dd_lanes {

bool available();

// One order's constants and weighted coefficients, as the angle sums use
// them (lens/scattering_sums.hpp): l, l+1, (2l+1)/l, (l+1)/l and qq3·(a ± b).
struct order_terms {
  double q, q1;
  ddouble::dd qq1, qq2, abrp, abip, abrm, abim;
};

// add_orders_at_angles() of `orders` orders at angles first ... last, eight
// at a time while eight fit: each angle's state updated exactly as the
// scalar code updates it.  Returns the first angle not taken.
int angle_sums(const order_terms* terms, int orders, int first, int last, const ddouble::dd* cth,
               ddouble::dd* pix1, ddouble::dd* pix2, ddouble::dd* srp, ddouble::dd* srm, ddouble::dd* sip,
               ddouble::dd* sim);

// joined(*inner[i], *grat[i], *outer[i]) for four pairs i
// (lens/shell_product.hpp), each matrix four dd (d, m, q, p), to the four dd
// at result[i]: every operand read before any result is written, so that a
// result may take the place of an operand.
void joined4(const ddouble::dd* const inner[4], const ddouble::dd* const grat[4], const ddouble::dd* const outer[4],
             ddouble::dd* const result[4]);

// boundary_matrices() of four consecutive boundaries (lens/shell_product.hpp):
// inner_index, outer_index, ex, ey, fx, fy each point to four consecutive
// entries; the a and b matrices (four dd each) go to a[i], b[i].
void boundaries4(const ddouble::dd* inner_index, const ddouble::dd* outer_index, const ddouble::dd* ex,
                 const ddouble::dd* ey, const ddouble::dd* fx, const ddouble::dd* fy, ddouble::dd* const a[4],
                 ddouble::dd* const b[4]);

// upward_steps() of the chains x and y of four consecutive shells
// (lens/riccati_bessel_tables.hpp): L_n = -al + q, q = 1/(al - L_{n-1}), al
// = n/z, each argument four consecutive entries; q is kept where qx, qy are
// given.
void upward4(const ddouble::dd* al_x, const ddouble::dd* al_y, const ddouble::dd* lx, const ddouble::dd* ly,
             ddouble::dd* next_x, ddouble::dd* next_y, ddouble::dd* qx, ddouble::dd* qy);

// regular_step_down() of four consecutive shells: L_{n-1} = al - 1/(L_n + al),
// al = n/z formed from z = x, y, each argument four consecutive entries.
void downward4(double n, const ddouble::dd* x, const ddouble::dd* y, const ddouble::dd* lx, const ddouble::dd* ly,
               ddouble::dd* next_x, ddouble::dd* next_y);

// carry_shell_ratios() of four consecutive shells m ... m+3: g_next = g ·
// (cx/cy) · ((aly + ey)/(alx + ex)), with cx, cy the χ ratios as kept
// (kept) or formed as alx + fx, aly + fy from the logarithmic derivatives
// given in their place; alx, x_ratio, ex at shells m-1 ... m+2, the others at
// m ... m+3, each four consecutive entries.
void shell_ratios4(const ddouble::dd* alx, const ddouble::dd* aly, const ddouble::dd* g, const ddouble::dd* x_ratio,
                   const ddouble::dd* y_ratio, bool kept, const ddouble::dd* ey, const ddouble::dd* ex,
                   ddouble::dd* g_next);

// The binary64 sums of the amplitudes' error bounds at four angles
// (lens/src/estimate_impl.hpp, amplitude_errors_at), each lane the scalar
// loops' bits.  One order of the runs, as plain numbers:
struct bound_order {
  double a_re, a_im, b_re, b_im;
  double da_re[3], da_im[3], db_re[3], db_im[3];  // the three further runs
  double e21, e11, eweight, w, c21, c11, c11_next, w_next;
};
// What the loops leave at one angle: the signed sums and the rounding
// walks' sums of squares.
struct bound_sums {
  double d1_re[3], d1_im[3], d2_re[3], d2_im[3];
  double slope1_re, slope1_im, slope2_re, slope2_im, fixed1_re, fixed1_im, fixed2_re, fixed2_im;
  double plus_re, plus_im, minus_re, minus_im;
  double walk_re, walk_im, tau1_re, tau1_im, tau2_re, tau2_im, steps1_re, steps1_im, steps2_re, steps2_im;
};
// mu: cos θ at the four angles; `sum_units` the roundings of a sum's term
// (coefficient_units + 2); scratch: room for 4·(2N + 3) binary64.
void bound_sums4(const double mu[4], const bound_order* orders, int N, double sum_units, double* scratch,
                 bound_sums out[4]);

}  // namespace orbisca::dd_lanes
