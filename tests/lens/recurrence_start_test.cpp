// The start of the downward recurrence of ψ'/ψ: the error it leaves,
// c = -ψ_N'/χ_N' (the multiple of χ mixed into ψ), against an independent
// evaluation of the Riccati–Bessel functions in __float128.
#include <gtest/gtest.h>

#include <quadmath.h>

#include "lens/recurrence_start.hpp"
#include "support/reference_sphere.hpp"

namespace {

using reference::f128;

// |ψ_N'/χ_N'| at z.
double start_error(int N, double z) {
  const reference::riccati_bessel rb(z, N);
  return static_cast<double>(fabsq(rb.dpsi[N] / rb.dchi[N]));
}

struct start_case {
  int lmax;
  double z_max;
  int mmax;
};

// The rule asks 2·mmax·2·|c| <= u/4 of Debye's estimate of |c|; the true |c|
// must meet it within the factor 2 that the approximation is allowed near the
// turning point, and one order lower must not (the rule takes no order more
// than it needs, where it rises above lmax + 15).
TEST(RecurrenceStart, LeavesLessThanTheRoundingOfTheWorkingReal) {
  const start_case cases[] = {{24, 15.07, 2},   {47, 41.5, 1},    {122, 133.0, 1},  {332, 319.3, 8},
                              {744, 704.4, 512}, {785, 982.0, 1}, {39, 330.0, 16}, {614, 10000.0, 1},
                              {2, 1e-6, 512},   {21, 13.3, 1}};
  for (const double u : {0x1p-64, 0x1p-106}) {
    for (const start_case& c : cases) {
      SCOPED_TRACE(testing::Message() << "u=" << u << " lmax=" << c.lmax << " z=" << c.z_max << " mmax=" << c.mmax);
      const int N = orbisca::recurrence_start(c.lmax, c.z_max, c.mmax, u);
      ASSERT_GE(N, c.lmax + orbisca::start_above_lmax);
      const double bound = u / (16.0 * c.mmax);
      EXPECT_LT(start_error(N, c.z_max), 2 * bound);
      if (N > c.lmax + orbisca::start_above_lmax) {
        EXPECT_GT(start_error(N - 1, c.z_max), bound / 2);
      }
    }
  }
}

// Where every argument lies well below lmax, lmax + 15 already meets the rule
// at the extended precision: the start is the one the programs have always
// used.  The double-double precision needs more.
TEST(RecurrenceStart, KeepsLmaxPlus15WhereItSuffices) {
  EXPECT_EQ(orbisca::recurrence_start(24, 15.066550, 2, 0x1p-64), 39);   // the worked example
  EXPECT_EQ(orbisca::recurrence_start(24, 15.066550, 2, 0x1p-106), 46);
  EXPECT_EQ(orbisca::recurrence_start(2, 1e-6, 512, 0x1p-106), 17);      // the smallest sphere
  EXPECT_EQ(orbisca::recurrence_start(785, 982.0, 1, 0x1p-64), 1066);   // above the 800 rows of the tables
}

}  // namespace
