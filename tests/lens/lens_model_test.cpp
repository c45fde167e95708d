// The stepped lens, the angle grid and the series length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "support/lens_fixture.hpp"
#include "support/working_reals.hpp"

namespace {

using testing_support::tabulated_lens;
using testing_support::to_f128;

template <class R>
double value(const R& v) {
  return static_cast<double>(to_f128(v));
}

template <class R>
class LensModel : public ::testing::Test {};
TYPED_TEST_SUITE(LensModel, testing_support::working_reals);

TYPED_TEST(LensModel, WorkedExampleTwoShells) {
  tabulated_lens<TypeParam> t(1, 1, 1, 0.5);
  const auto& lens = *t.lens;
  const double r[] = {0.5, 1}, an[] = {1.391941, 1.198958, 1}, x[] = {7.533275, 12.566371}, y[] = {8.745824, 15.066550};
  for (int m = 1; m <= 2; ++m) {
    EXPECT_EQ(value(lens.r[m]), r[m - 1]);
    EXPECT_NEAR(value(lens.x[m]), x[m - 1], 5e-7);
    EXPECT_NEAR(value(lens.y[m]), y[m - 1], 5e-7);
  }
  for (int m = 1; m <= 3; ++m) EXPECT_NEAR(value(lens.an[m]), an[m - 1], 5e-7);
  EXPECT_EQ(value(lens.an[3]), 1.0);
  EXPECT_EQ(value(lens.x[2]), 4 * double(3.1415927410125732f));  // x(2) = 4·pii
  EXPECT_EQ(lens.lmax, 24);
  EXPECT_EQ(lens.lstart, (std::is_same_v<TypeParam, long double> ? 39 : 46));
}

TYPED_TEST(LensModel, HomogeneousSphereIndexAtHalfTheRadius) {
  for (double f : {1.0, 1.5, -0.7}) {
    tabulated_lens<TypeParam> t(2, f, 0, 0.6);
    EXPECT_NEAR(value(t.lens->an[1]), std::sqrt((f * f + 1) / (f * f) - 1 / (4 * f * f)), 1e-15);
    EXPECT_EQ(value(t.lens->r[1]), 2.0);
  }
}

// The radii and indices hold the typed a and f to the working precision: a²,
// f² and m·a are not rounded to binary64 on the way (that moved the indices of
// a lens with f = 0.2 by 1e-15 and printed digits of its table).
TYPED_TEST(LensModel, ShellsHoldTheTypedValuesToWorkingPrecision) {
  const double a = 55.7, f = 0.2;  // neither a², f² nor 5·a is a binary64 number
  tabulated_lens<TypeParam> t(a, f, 3, 0.5);
  const double u = std::is_same_v<TypeParam, long double> ? 0x1p-64 : 0x1p-104;
  const __float128 A = a, F2 = __float128(f) * f;
  for (int m = 1; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const __float128 r = A * m / 8, inner = A * (m - 1) / 8;
    EXPECT_LT(static_cast<double>(fabsq(to_f128(t.lens->r[m]) / r - 1)), u);
    const __float128 rave = (r + inner) / 2;
    const __float128 an = sqrtq((F2 + 1) / F2 - rave * rave / (A * A * F2));
    EXPECT_LT(static_cast<double>(fabsq(to_f128(t.lens->an[m]) / an - 1)), 8 * u);
  }
}

TYPED_TEST(LensModel, AnglesStartAtTheFirstAngle) {
  tabulated_lens<TypeParam> t(1, 1, 0, 0.5, 30, 150);
  EXPECT_NEAR(value(t.lens->cth[1]), std::cos(30 * 3.1415927410125732 / 180), 1e-15);
  EXPECT_NEAR(value(t.lens->cth[1801]), std::cos(150 * 3.1415927410125732 / 180), 1e-15);
  EXPECT_EQ(value(t.lens->pix1[900]), 0.0);
  EXPECT_EQ(value(t.lens->pix2[900]), 1.0);
}

TYPED_TEST(LensModel, SeriesLengthFromTheOuterSizeParameter) {
  const auto limits = orbisca::series_length(TypeParam(100.0));
  EXPECT_NEAR(limits.qlmax, 122.025, 1e-3);
  EXPECT_EQ(limits.lmax, 122);
  EXPECT_EQ(orbisca::series_length(TypeParam(0.0)).lmax, 2);
}

// A qlmax just below an integer reaches it through the binary32 rounding.
TYPED_TEST(LensModel, SeriesLengthRoundsThroughBinary32) {
  double lo = 70, hi = 80;  // qlmax(70) < 100 < qlmax(80)
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (orbisca::series_length(TypeParam(mid)).qlmax < 100 ? lo : hi) = mid;
  }
  const auto below = orbisca::series_length(TypeParam(lo));
  ASSERT_LT(below.qlmax, 100.0);
  ASSERT_GT(below.qlmax, 100.0 - 100.0 * 0x1p-25);
  EXPECT_EQ(below.lmax, 100);
}

TYPED_TEST(LensModel, DownwardRecurrenceStartsFromZero) {
  tabulated_lens<TypeParam> t(1, 1, 2, 0.55);
  const auto& lens = *t.lens;
  for (int m = 1; m <= 4; ++m) {
    const double x = value(lens.x[m]), l = lens.lstart;
    EXPECT_EQ(value(lens.ex(lens.lstart, m)), 0.0);
    EXPECT_NEAR(value(lens.ex(lens.lstart - 1, m)), l / x - x / l, 1e-14 * (l / x));
  }
}

// At level j pair k reads the shell (2k-1)·2^(j-1) + 1 only: shell 1 never.
TYPED_TEST(LensModel, PairwiseProductNeverReadsTheCoreShellRatio) {
  tabulated_lens<TypeParam> t(1.5, 1.5, 3, 0.65);
  const auto before = t.coefficients(5);
  t.lens->gg.written(5, 1) = TypeParam(std::numeric_limits<double>::quiet_NaN());
  const auto after = t.coefficients(5);
  EXPECT_EQ(value(after.ar), value(before.ar));
  EXPECT_EQ(value(after.bi), value(before.bi));
  t.lens->gg.written(5, 5) = TypeParam(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(value(t.coefficients(5).ar)));
}

TEST(ExtendedLens, OuterRadiusIsTheRadiusExactly) {
  for (int mp : {0, 3, 9}) {
    tabulated_lens<long double> t(0.7, 1, mp, 0.5);
    EXPECT_EQ(t.lens->r[1 << mp], static_cast<long double>(0.7));  // the typed binary64
  }
}

TEST(ExtendedLens, ProductIsNeverRescaled) {
  orbisca::interface_matrix<long double> e{1e900L, -3e-900L, 2.5L, 0};
  const auto copy = e;
  orbisca::keep_in_range(e);
  EXPECT_EQ(e.d, copy.d);
  EXPECT_EQ(e.m, copy.m);
  EXPECT_EQ(e.q, copy.q);
}

}  // namespace

namespace {

#ifndef NDEBUG
// The upward tables hold two orders; a debug build stops a read of any other.
TEST(UpwardTables, ReadingAnOrderNotHeldStopsADebugBuild) {
  orbisca::two_order_rows<double> rows;
  rows.written(4, 1) = 4;
  rows.written(5, 1) = 5;
  EXPECT_EQ(std::as_const(rows)(4, 1), 4);
  EXPECT_EQ(std::as_const(rows)(5, 1), 5);
  EXPECT_DEATH((void)std::as_const(rows)(3, 1), "an order the upward table does not hold");
  rows.written(6, 1) = 6;
  EXPECT_DEATH((void)std::as_const(rows)(4, 1), "an order the upward table does not hold");
}
#endif

}  // namespace
