// The command line's test for values that are not finite numbers (its exit
// status 3): a double-word value is one when either part is, the low part
// alone included, as its digits would show.
#include <gtest/gtest.h>

#include <limits>

#include "apps/cli/cli_output.hpp"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CliFinite, EitherPartOfADoubleWordValue) {
  struct { double hi, lo; bool finite; } cases[] = {
      {1, 1e-17, true}, {1.7976931348623157e308, 9.9792015476736e291, true}, {0, 0, true},
      {nan, 0, false},  {1, nan, false},  {inf, 0, false}, {-inf, 0, false}, {1, inf, false}, {inf, -inf, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(orbisca::cli::is_finite(ddouble::dd{c.hi, c.lo}), c.finite) << c.hi << " + " << c.lo;
#if ORBISCA_HAVE_X87
    quadruple_precision::quad q;
    q.hi = c.hi;
    q.lo = c.lo;
    EXPECT_EQ(orbisca::cli::is_finite(q), c.finite) << c.hi << " + " << c.lo;
#endif
  }
  EXPECT_TRUE(orbisca::cli::is_finite(1.0L));
  EXPECT_FALSE(orbisca::cli::is_finite(std::numeric_limits<long double>::quiet_NaN()));
  EXPECT_FALSE(orbisca::cli::is_finite(-std::numeric_limits<long double>::infinity()));
}

}  // namespace
