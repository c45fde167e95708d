// The double-double kernels in vector lanes give the scalar code's bits:
// the error bounds' binary64 sums, the recurrences' steps, the ratios across
// the shells, the interface
// matrices, the joins of the pairwise
// product and the angle sums, on operands of
// every sign and of magnitudes across the binary64 range, zeros included.
// (The dd records hold the whole computation to the same bits, with the
// lanes and, in regression.dd_tables_unchanged_scalar, without.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>
#include <random>
#include <string>

#include "lens/amplitude_bounds.hpp"
#include "lens/dd_lanes.hpp"
#include "lens/ddouble_real.hpp"
#include "lens/riccati_bessel_tables.hpp"
#include "lens/scattering_sums.hpp"
#include "lens/shell_product.hpp"

namespace {

using ddouble::dd;

// A normalised dd of random sign and magnitude 2^-300 ... 2^300; one in
// sixteen a zero of either sign.
dd random_dd(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300), sixteenth(0, 15), sign(0, 1);
  // The zero gets its sign in the high part alone; the low part is +0.0 either way, so a lane that
  // loses the sign of a zero shows up in same_bits.
  if (sixteenth(random) == 0) return {sign(random) ? -0.0 : 0.0, 0.0};
  const double hi = std::ldexp(unit(random), exponent(random)) * (sign(random) ? -1 : 1);
  // The bracket runs from -0.5 up to 0.5, so lo is at most 2^-55 of hi in size, under half a unit
  // in hi's last place. That also meets the condition of fast_two_sum, which needs its larger
  // operand first.
  const double lo = hi * 0x1p-54 * (unit(random) * 2 - 1.5);
  const dd x = ddouble::fast_two_sum(hi, lo);
  return x;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN of
// the same bits, where == would say the opposite in both cases.
bool same_bits(const dd& x, const dd& y) {
  return std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi) &&
         std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo);
}

// Serves the failure messages only; the verdict comes from same_bits, so two values may print
// alike and still differ.
std::string text(const dd& x) { return std::to_string(x.hi) + " + " + std::to_string(x.lo); }

// Draws four pairs of matrices a round, joins each by the scalar code first and then all four by
// one lane call, and compares the four entries of each result.
TEST(DoubleDoubleLanes, JoinsAreTheScalarJoins) {
  // GTEST_SKIP returns from the test, so no lane kernel is called on a machine that can't run it.
  // The check has to come before any such call.
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  std::mt19937_64 random(25);
  // Entries of moderate size, so that the products stay normal numbers
  // (beyond that the pairwise product rescales, and both paths alike).
  const auto entry = [&] {
    dd x = random_dd(random);
    // Halves the binary exponent: a hi of 1.5·2^200 is shifted by -200/2 = -100 and becomes
    // 1.5·2^100. Both parts get the same shift, which keeps the pair normalised. For a zero, ilogb
    // would return a special value instead of an exponent, so 1.0 stands in and the shift is 0.
    // Sizes then stay within about 2^±151, and even three of them multiplied are far from
    // overflow.
    return dd{std::ldexp(x.hi, -std::ilogb(x.hi == 0 ? 1.0 : x.hi) / 2),
              std::ldexp(x.lo, -std::ilogb(x.hi == 0 ? 1.0 : x.hi) / 2)};
  };
  for (int round = 0; round < 2000; ++round) {
    // The results in the place of the inner matrices, as the pairwise
    // product writes them.
    orbisca::interface_matrix<dd> inner[4], outer[4], scalar[4];
    dd grat[4];
    const dd *inner_at[4], *outer_at[4], *grat_at[4];
    dd* result_at[4];
    for (int i = 0; i < 4; ++i) {
      inner[i] = {entry(), entry(), entry(), entry()};
      outer[i] = {entry(), entry(), entry(), entry()};
      grat[i] = entry();
      // Must run before joined4, which writes its results over inner[i].
      scalar[i] = orbisca::joined(inner[i], grat[i], outer[i]);
      // The address of d stands for the whole matrix: the kernel gets no other pointer to the m, q
      // and p that are compared below.
      inner_at[i] = &inner[i].d;
      outer_at[i] = &outer[i].d;
      grat_at[i] = &grat[i];
      result_at[i] = &inner[i].d;
    }
    orbisca::dd_lanes::joined4(inner_at, grat_at, outer_at, result_at);
    for (int i = 0; i < 4; ++i) {
      // Entries are picked by name on both sides, so the comparison doesn't rest on their order in
      // memory.
      const dd lanes[4] = {inner[i].d, inner[i].m, inner[i].q, inner[i].p};
      const dd entries[4] = {scalar[i].d, scalar[i].m, scalar[i].q, scalar[i].p};
      for (int e = 0; e < 4; ++e)
        ASSERT_TRUE(same_bits(lanes[e], entries[e]))
            << "round " << round << ", pair " << i << ", entry " << e << ": " << text(lanes[e]) << " against "
            << text(entries[e]);
    }
  }
}

TEST(DoubleDoubleLanes, InterfaceMatricesAreTheScalarOnes) {
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  std::mt19937_64 random(27);
  for (int round = 0; round < 2000; ++round) {
    // Four boundaries need five indices, since neighbouring boundaries share the shell between
    // them.
    dd index[5], ex[4], ey[4], fx[4], fy[4];
    for (dd& v : index) v = random_dd(random);
    for (dd* table : {ex, ey, fx, fy})
      for (int i = 0; i < 4; ++i) table[i] = random_dd(random);
    orbisca::interface_matrix<dd> a[4], b[4];
    dd *a_at[4], *b_at[4];
    for (int i = 0; i < 4; ++i) {
      a_at[i] = &a[i].d;
      b_at[i] = &b[i].d;
    }
    // The two index pointers are one element apart, so lane i sees index[i] and index[i + 1], the
    // same pair the scalar call below takes. For i = 3 that is index[3] and index[4], the last one
    // drawn.
    orbisca::dd_lanes::boundaries4(&index[0], &index[1], ex, ey, fx, fy, a_at, b_at);
    for (int i = 0; i < 4; ++i) {
      orbisca::interface_matrix<dd> sa, sb;
      // Made anew for each boundary, so nothing formed for one boundary can reach the next.
      orbisca::exact_products<dd> times;
      orbisca::boundary_matrices(index[i], index[i + 1], ex[i], ey[i], fx[i], fy[i], sa, sb, times);
      for (const auto& [lanes, scalar] : {std::pair{&a[i], &sa}, {&b[i], &sb}})
        for (const auto entry : {&orbisca::interface_matrix<dd>::d, &orbisca::interface_matrix<dd>::m,
                                 &orbisca::interface_matrix<dd>::q, &orbisca::interface_matrix<dd>::p})
          ASSERT_TRUE(same_bits(lanes->*entry, scalar->*entry))
              << "round " << round << ", boundary " << i << ": " << text(lanes->*entry) << " against "
              << text(scalar->*entry);
    }
  }
}

// The recurrences' steps, up (χ'/χ with and without the ratio kept) and
// down (ψ'/ψ with n/z formed), on random logarithmic derivatives and
// arguments.
TEST(DoubleDoubleLanes, RecurrenceStepsAreTheScalarSteps) {
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  std::mt19937_64 random(28);
  std::uniform_real_distribution<double> argument(1e-3, 1e4);
  for (int round = 0; round < 2000; ++round) {
    // Orders run from 1 to 800 and start again: rounds 0, 800 and 1600 all use n = 1.
    const double n = double(1 + round % 800);
    dd al_x[4], al_y[4], lx[4], ly[4], x[4], y[4], up_x[4], up_y[4], qx[4], qy[4], down_x[4], down_y[4];
    for (int i = 0; i < 4; ++i) {
      // two_prod keeps the rounding error of the product as the low part, so the arguments are
      // generally true double-doubles and not plain binary64 numbers. The second factor exceeds 1
      // by less than 1e-8, so x stays close to the drawn range.
      x[i] = ddouble::two_prod(argument(random), 1.0 + 0x1p-40 * argument(random));
      y[i] = ddouble::two_prod(argument(random), 1.0 + 0x1p-40 * argument(random));
      // The upward kernel is handed n/x and n/y ready made, whereas the downward one takes n, x
      // and y and divides by itself. The scalar side below therefore repeats the division for the
      // downward step.
      al_x[i] = n / x[i];
      al_y[i] = n / y[i];
      lx[i] = random_dd(random);
      ly[i] = random_dd(random);
    }
    orbisca::dd_lanes::upward4(al_x, al_y, lx, ly, up_x, up_y, qx, qy);
    orbisca::dd_lanes::downward4(n, x, y, lx, ly, down_x, down_y);
    for (int i = 0; i < 4; ++i) {
      // The scalar steps overwrite their first argument, so L and later D are fresh copies of the
      // same starting values; the downward step does not continue from the upward result.
      dd L[2] = {lx[i], ly[i]}, q[2];
      const dd al[2] = {al_x[i], al_y[i]};
      orbisca::upward_steps(L, al, q);
      dd D[2] = {lx[i], ly[i]};
      const dd down_al[2] = {n / x[i], n / y[i]};
      orbisca::downward_steps(D, down_al);
      for (const auto& [lanes, scalar] : {std::pair{up_x[i], L[0]}, {up_y[i], L[1]}, {qx[i], q[0]}, {qy[i], q[1]},
                                          {down_x[i], D[0]}, {down_y[i], D[1]}})
        ASSERT_TRUE(same_bits(lanes, scalar))
            << "round " << round << ", shell " << i << ": " << text(lanes) << " against " << text(scalar);
    }
  }
}

// The ratios carried across the shells, with the χ ratios kept and formed.
TEST(DoubleDoubleLanes, ShellRatiosAreTheScalarRatios) {
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  std::mt19937_64 random(29);
  // The order being computed; the ratios gg are read from the order before it, 6, and the other
  // tables from order 7.
  constexpr int l = 7;
  for (const bool kept : {true, false}) {
    for (int round = 0; round < 200; ++round) {
      auto lens = orbisca::make_lens_state<dd>(1);
      // Shells 2 to 5 are computed, but each also reads x quantities of the shell inside it, so
      // shell 1 has to be filled too.
      for (int m = 1; m <= 5; ++m) {
        lens->nx[m] = random_dd(random);
        lens->ny[m] = random_dd(random);
        lens->ex(l, m) = random_dd(random);
        lens->ey(l, m) = random_dd(random);
        lens->fx.written(l, m) = random_dd(random);
        lens->fy.written(l, m) = random_dd(random);
        lens->fxq.written(l, m) = random_dd(random);
        lens->fyq.written(l, m) = random_dd(random);
        lens->gg.written(l - 1, m) = random_dd(random);
      }
      const orbisca::lens_state<dd>& held = *lens;
      dd next[4];
      // Lane i works on shell m = 2 + i. The y tables and gg start at shell 2, the x tables at
      // shell 1, because the boundary below shell m joins the x side of shell m - 1 to the y side
      // of shell m. With kept set, the stored ratios fxq and fyq are passed in place of fx and fy.
      orbisca::dd_lanes::shell_ratios4(&held.nx[1], &held.ny[2], &held.gg(l - 1, 2),
                                       kept ? &held.fxq(l, 1) : &held.fx(l, 1), kept ? &held.fyq(l, 2) : &held.fy(l, 2),
                                       kept, &held.ey(l, 2), &held.ex(l, 1), next);
      for (int i = 0; i < 4; ++i) {
        const int m = 2 + i;
        // Goes in as the ratio of order l - 1 and is carried to order l in place.
        dd g[1] = {held.gg(l - 1, m)};
        const dd alx[1] = {held.nx[m - 1]}, aly[1] = {held.ny[m]};
        // The choice is a template argument of the scalar code, so the run-time flag has to select
        // between two instantiations.
        if (kept) orbisca::carry_shell_ratios<1, true>(g, held, l, m, alx, aly);
        else orbisca::carry_shell_ratios<1, false>(g, held, l, m, alx, aly);
        ASSERT_TRUE(same_bits(next[i], g[0])) << (kept ? "kept" : "formed") << ", round " << round << ", shell " << m
                                              << ": " << text(next[i]) << " against " << text(g[0]);
      }
    }
  }
}

// The binary64 sums of the amplitudes' error bounds, four angles in lanes
// against the scalar loops at each, every field bit for bit, on random
// coefficients and differences of 300 orders.
TEST(DoubleDoubleLanes, BoundSumsAreTheScalarSums) {
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  namespace bounds = orbisca::amplitude_bounds;
  std::mt19937_64 random(30);
  std::uniform_real_distribution<double> part(-1, 1), tiny(-1e-30, 1e-30);
  constexpr int N = 300;
  std::vector<bounds::order_of_runs<3>> orders(N);
  // The same orders as flat records of doubles, the form the lane kernel reads; orders keeps the
  // form the scalar loops read. Both must hold identical values.
  std::vector<orbisca::dd_lanes::bound_order> plain(N);
  for (int k = 0; k < N; ++k) {
    auto& o = orders[k];
    const double n = k + 1;
    o.a = {part(random), part(random)};
    o.b = {part(random), part(random)};
    for (int j = 0; j < 3; ++j) {
      o.da[j] = {tiny(random), tiny(random)};
      o.db[j] = {tiny(random), tiny(random)};
    }
    o.e21 = tiny(random), o.e11 = tiny(random), o.eweight = tiny(random);
    o.w = (2 * n + 1) / (n * (n + 1)), o.c21 = (2 * n + 1) / n, o.c11 = (n + 1) / n, o.c11_next = (n + 2) / (n + 1);
    // This is n + 2 times the weight w of the next order: for n = 1, 3 · 5/6 = 2.5. The last order
    // has no successor and gets 0.
    o.w_next = k + 1 < N ? (n + 2) * ((2 * n + 3) / ((n + 1) * (n + 2))) : 0;
    auto& b = plain[k];
    // The four empty braces are the real and imaginary parts of da and db, filled in by the loop
    // that follows.
    b = {o.a.re, o.a.im, o.b.re, o.b.im, {}, {}, {}, {}, o.e21, o.e11, o.eweight, o.w, o.c21, o.c11, o.c11_next,
         o.w_next};
    for (int j = 0; j < 3; ++j) {
      b.da_re[j] = o.da[j].re, b.da_im[j] = o.da[j].im, b.db_re[j] = o.db[j].re, b.db_im[j] = o.db[j].im;
    }
  }
  // cos θ of 0 and 180 degrees (π_n at its largest) and of two others.
  const double mu[4] = {1.0, -1.0, std::cos(0.3), std::cos(2.1)};
  // Room for 2N + 3 = 603 doubles for each of the four angles. The scalar code is given the
  // vectors pi and step instead, empty at first and reused from angle to angle.
  std::vector<double> scratch(4 * (2 * N + 3)), pi, step;
  orbisca::dd_lanes::bound_sums lanes[4];
  orbisca::dd_lanes::bound_sums4(mu, plain.data(), N, bounds::coefficient_units + 2, scratch.data(), lanes);
  for (int i = 0; i < 4; ++i) {
    const orbisca::dd_lanes::bound_sums scalar = bounds::bound_sums_at(mu[i], orders, pi, step);
    const auto* x = reinterpret_cast<const unsigned char*>(&lanes[i]);
    const auto* y = reinterpret_cast<const unsigned char*>(&scalar);
    // Walks the record one double at a time without naming its fields, which needs bound_sums to
    // consist of doubles alone. The index in the message is the field's position, counted from 0.
    for (std::size_t byte = 0; byte < sizeof scalar; byte += sizeof(double))
      ASSERT_EQ(std::memcmp(x + byte, y + byte, sizeof(double)), 0)
          << "angle " << i << ", field " << byte / sizeof(double);
  }
}

TEST(DoubleDoubleLanes, AngleSumsAreTheScalarSums) {
  if (!orbisca::dd_lanes::available()) GTEST_SKIP() << "no AVX2 lanes here";
  std::mt19937_64 random(26);
  constexpr int angles = 37, orders = orbisca::orders_per_block;
  auto lanes = orbisca::make_lens_state<dd>(angles), scalar = orbisca::make_lens_state<dd>(angles);
  std::uniform_real_distribution<double> cosine(-1, 1);
  for (int n = 1; n <= angles; ++n) {
    lanes->cth[n] = ddouble::two_prod(cosine(random), 1.0 + 0x1p-30 * cosine(random));
    for (auto* table : {&lanes->pix1, &lanes->pix2, &lanes->srp, &lanes->srm, &lanes->sip, &lanes->sim})
      (*table)[n] = random_dd(random);
  }
  // Both sides add into these tables in place, so the copy has to be taken before either sum runs.
  for (auto table : {&orbisca::lens_state<dd>::cth, &orbisca::lens_state<dd>::pix1, &orbisca::lens_state<dd>::pix2,
                     &orbisca::lens_state<dd>::srp, &orbisca::lens_state<dd>::srm, &orbisca::lens_state<dd>::sip,
                     &orbisca::lens_state<dd>::sim})
    (*scalar).*table = (*lanes).*table;
  orbisca::order_constants<dd> c[orders];
  orbisca::weighted_coefficients<dd> w[orders];
  for (int k = 0; k < orders; ++k) {
    c[k] = orbisca::constants_of_order<dd>(40 + k);
    w[k] = {random_dd(random), random_dd(random), random_dd(random), random_dd(random)};
  }
  orbisca::dd_lanes::order_terms terms[orders];
  for (int k = 0; k < orders; ++k)
    terms[k] = {c[k].q, c[k].q1, c[k].qq1, c[k].qq2, w[k].abrp, w[k].abip, w[k].abrm, w[k].abim};
  // From angle 2: the lanes take 2 ... 33 and leave 34 ... 37.
  const int rest = orbisca::dd_lanes::angle_sums(terms, orders, 2, angles, lanes->cth.data(), lanes->pix1.data(),
                                                 lanes->pix2.data(), lanes->srp.data(), lanes->srm.data(),
                                                 lanes->sip.data(), lanes->sim.data());
  // Angles 2 to 37 are 36 in number; the lanes take 32 of them and return the first one left over.
  EXPECT_EQ(rest, 34);
  // The scalar pass covers angles 1 to 37, more than the lanes did. Angles 1, 34 and 37 therefore
  // change here only, and the last check can tell from the difference that the lanes did not touch
  // them.
  orbisca::add_orders_at_angle_groups<1>(c, w, orders, angles, *scalar, 1);
  for (int n = 2; n < rest; ++n)
    for (auto table : {&orbisca::lens_state<dd>::pix1, &orbisca::lens_state<dd>::pix2, &orbisca::lens_state<dd>::srp,
                       &orbisca::lens_state<dd>::srm, &orbisca::lens_state<dd>::sip, &orbisca::lens_state<dd>::sim})
      ASSERT_TRUE(same_bits(((*lanes).*table)[n], ((*scalar).*table)[n])) << "angle " << n;
  // Angles outside the range are left alone.
  for (const int n : {1, 34, 37})
    EXPECT_FALSE(same_bits(lanes->srp[n], scalar->srp[n])) << "angle " << n;
}

}  // namespace
