// The pairwise product of the double-double build is kept inside the binary64
// exponent range by exact powers of two; where the unscaled product stays in
// range, the coefficients are bit for bit those of the unscaled arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>

#include "support/lens_fixture.hpp"

namespace {

using quadruple_precision::quad;

struct family_products {
  orbisca::interface_matrix<quad> a, b;
};

// The tree of pairs without any rescaling.
family_products unscaled_product(int l, const orbisca::run_values<quad>& run, orbisca::lens_state<quad>& lens) {
  orbisca::advance_upward_tables(l, run.mmax, lens);
  orbisca::interface_matrices(l, run.mmax, lens);
  for (int j = 1; j <= run.mp; ++j) {
    for (int k = 1; k <= 1 << (run.mp - j); ++k) {
      const int kk = (1 << (j - 1)) * (2 * k - 1) + 1;
      lens.ta[k] = orbisca::joined(lens.ta[2 * k - 1], std::as_const(lens).gg(l, kk), lens.ta[2 * k]);
      lens.tb[k] = orbisca::joined(lens.tb[2 * k - 1], std::as_const(lens).gg(l, kk), lens.tb[2 * k]);
    }
  }
  return {lens.ta[1], lens.tb[1]};
}

bool same_bits(const quad& x, const quad& y) {
  return std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi) &&
         std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo);
}

TEST(Rescaling, InRangeProductGivesTheUnscaledBits) {
  // 128 shells: the entries pass 2^256 (where rescaling sets in) but stay
  // far inside the binary64 range.
  testing_support::tabulated_lens<quad> t(3, 1, 7, 0.5);
  int rescaled_orders = 0;
  for (int l = 1; l <= t.lens->lmax; ++l) {
    const family_products p = unscaled_product(l, t.run, *t.lens);
    ASSERT_TRUE(std::isfinite(p.a.d.hi) && std::isfinite(p.b.m.hi)) << "order " << l << " left the range";
    if (std::fabs(p.a.d.hi) > 0x1p256 || std::fabs(p.a.m.hi) > 0x1p256) ++rescaled_orders;
    const auto plain = orbisca::coefficients(p.a, p.b, t.lens->gx[l]);
    const auto kept = t.coefficients(l);
    EXPECT_TRUE(same_bits(plain.ar, kept.ar) && same_bits(plain.ai, kept.ai) && same_bits(plain.br, kept.br) &&
                same_bits(plain.bi, kept.bi))
        << "order " << l;
  }
  EXPECT_GT(rescaled_orders, 0);
}

TEST(Rescaling, FiveHundredTwelveShellsGiveFiniteCoefficients) {
  testing_support::tabulated_lens<quad> t(5, 1, 9, 0.55);
  int overflowing_orders = 0;
  for (int l = 1; l <= t.lens->lmax; l += 7) {
    const family_products p = unscaled_product(l, t.run, *t.lens);
    if (!std::isfinite(p.a.m.hi) || !std::isfinite(p.a.m.lo)) ++overflowing_orders;
    const auto kept = t.coefficients(l);
    EXPECT_TRUE(std::isfinite(kept.ar.hi) && std::isfinite(kept.ai.hi) && std::isfinite(kept.br.hi) &&
                std::isfinite(kept.bi.hi))
        << "order " << l;
  }
  EXPECT_GT(overflowing_orders, 0);  // the unscaled product would have given NaN
}

TEST(Rescaling, KeepsAMatrixInsideTheRangeByAPowerOfTwo) {
  orbisca::interface_matrix<quad> e{quad(0x1.8p300, 0x1p240), quad(-3.0), quad(0x1p-700), quad(0.0)};
  orbisca::keep_in_range(e);
  EXPECT_EQ(e.d.hi, 1.5);
  EXPECT_EQ(e.d.lo, 0x1p-60);
  EXPECT_EQ(e.m.hi, -0x1.8p-299);
  EXPECT_EQ(e.q.hi, 0x1p-1000);
  orbisca::interface_matrix<quad> small{quad(0x1p-400), quad(0x1p-420), quad(0.0), quad(0.0)};
  orbisca::keep_in_range(small);
  EXPECT_EQ(small.d.hi, 1.0);
  EXPECT_EQ(small.m.hi, 0x1p-20);
}

}  // namespace
