// Arcsine, arccosine, arctangent and two-argument arctangent.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

// The branch threshold on |a.hi|: 0.866 as binary32, and the binary64 just below.
const double threshold = 0.865999996662139892578125;
const double below_threshold = std::nextafter(threshold, 0.0);

// The tests compare captured output with this whole string, so a second report or a change in
// spacing fails them.
const std::string negative_root_line = "  *** Negative argument for longsqrt ***\n";

// Computed in binary128, whose rounding is near 1e-34, so its own error does not count against
// tolerances of 1e-31 or 1e-32.
const f128 exact_pi = acosq(-1);

// |computed - f(x)| <= tol * max(|f(x)|, |x f'(x)|), as in the other function tests.
testing::AssertionResult close_to(quad computed, f128 x, f128 fx, f128 dfx, double tol) {
  // The term |x f'(x)| is how far f moves for a relative change in x, and it dominates near |x| =
  // 1. At x = 0.5 the arccosine scale is max(1.047, 0.577) = 1.047. At x = +-1 the derivative is
  // infinite, so a finite error scales to zero.
  const f128 scale = fmaxq(fabsq(fx), fabsq(x * dfx));
  const double err = to_double(fabsq(value(computed) - fx) / scale);
  // A NaN error compares false here and so ends as a failure, not as a pass.
  if (err <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at x = " << to_double(x) << " scaled error " << err;
}

// Divides by the exact value, which must therefore not be zero. Expected zeros are checked with
// has_bits instead.
testing::AssertionResult relative_error_below(quad computed, f128 exact, double tol) {
  const double err = to_double(fabsq((value(computed) - exact) / exact));
  if (err <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "relative error " << err;
}

TEST(InverseTrigonometric, ExactResults) {
  EXPECT_TRUE(has_bits(longacos(opaque(quad(1.0, 0.0))), 0, 0));
  EXPECT_TRUE(same_bits(longacos(opaque(quad(-1.0, 0.0))), pi));
  EXPECT_TRUE(same_bits(longasin(opaque(quad(-1.0, 0.0))), negate_quad(longasin(opaque(quad(1.0, 0.0))))));
  // x.hi = 0: the binary64 atan2 of the leading parts, low part zero (x.lo
  // is not looked at).
  EXPECT_TRUE(has_bits(qatan2(opaque(quad(1.0, 0.0)), opaque(quad(0.0, 0.0))), 0x3FF921FB54442D18, 0));
  // The expected bits are those of -pi/2 in binary64. Nonzero low parts in both arguments leave
  // the result's low part at zero.
  EXPECT_TRUE(has_bits(qatan2(opaque(quad(-2.0, 1e-17)), opaque(quad(0.0, 1e-20))), 0xBFF921FB54442D18, 0));
  EXPECT_TRUE(has_bits(qatan2(opaque(quad(0.0, 0.0)), opaque(quad(0.0, 0.0))), 0, 0));
}

TEST(InverseTrigonometric, KnownAnglesToDoubleDoubleAccuracy) {
  // Binary64 alone is good to about 1e-16, so a tolerance of 1e-31 holds only if the low part of
  // the result is right as well.
  EXPECT_TRUE(relative_error_below(longasin(opaque(quad(1.0, 0.0))), exact_pi / 2, 1e-31));
  EXPECT_TRUE(relative_error_below(longasin(opaque(quad(-1.0, 0.0))), -exact_pi / 2, 1e-31));
  EXPECT_TRUE(relative_error_below(longacos(opaque(quad(0.0, 0.0))), exact_pi / 2, 1e-31));
  EXPECT_TRUE(relative_error_below(longasin(opaque(quad(0.5, 0.0))), exact_pi / 6, 1e-31));
  EXPECT_TRUE(relative_error_below(longacos(opaque(quad(-0.5, 0.0))), 2 * exact_pi / 3, 1e-31));
  EXPECT_TRUE(relative_error_below(longatan(opaque(quad(1.0, 0.0))), exact_pi / 4, 1e-31));
  EXPECT_TRUE(relative_error_below(longatan(opaque(quad(-1.0, 0.0))), -exact_pi / 4, 1e-31));
  // With both arguments negative the angle lies in the third quadrant. The quotient alone is 1,
  // and its arctangent would give pi/4 instead of -3 pi/4.
  EXPECT_TRUE(relative_error_below(qatan2(opaque(quad(-1.0, 0.0)), opaque(quad(-1.0, 0.0))), -3 * exact_pi / 4, 1e-31));
  // The binary64 pi refined to the module's pi.
  const quad straight = qatan2(opaque(quad(0.0, 0.0)), opaque(quad(-1.0, 0.0)));
  // The high part must match exactly. The next check then needs the low part too, since binary64
  // pi is off by about 1.2e-16.
  EXPECT_EQ(straight.hi, pi.hi);
  EXPECT_TRUE(relative_error_below(straight, exact_pi, 1e-32));
  EXPECT_TRUE(has_bits(longatan(opaque(quad(0.0, 0.0))), 0, 0));
  EXPECT_TRUE(has_bits(longasin(opaque(quad(0.0, 0.0))), 0, 0));
}

// An unnormalised argument whose leading part is at the threshold but whose
// value exceeds 1 shows the branch: the square-root branch meets a negative
// radicand and longsqrt reports it, the other branch does not.
TEST(InverseTrigonometric, TheThresholdSelectsTheSquareRootBranch) {
  struct branch_case {
    const char* name;
    quad (*function)(quad);
    double hi, lo;
    bool square_root_branch;
  };
  // Each pair has magnitude of about 1.066, so 1 - a*a is about -0.136. Stepping the leading part
  // by one binary64 unit flips the expected branch, which fixes the comparison as inclusive:
  // exactly the threshold takes the square root.
  const branch_case cases[] = {
      {"longasin", longasin, threshold, 0.2, true},
      {"longasin", longasin, below_threshold, 0.2, false},
      {"longasin", longasin, -threshold, -0.2, true},
      {"longasin", longasin, -below_threshold, -0.2, false},
      {"longacos", longacos, threshold, 0.2, true},
      {"longacos", longacos, below_threshold, 0.2, false},
      {"longacos", longacos, -threshold, -0.2, true},
      {"longacos", longacos, -below_threshold, -0.2, false},
  };
  for (const auto& c : cases) {
    const std::string out = captured_stdout([&] { (void)c.function(opaque(quad(c.hi, c.lo))); });
    EXPECT_EQ(out, c.square_root_branch ? negative_root_line : "") << c.name << " of " << c.hi;
  }
}

TEST(InverseTrigonometric, BothSidesOfTheThresholdAreAccurate) {
  for (const double hi : {threshold, below_threshold, -threshold, -below_threshold}) {
    // Half a unit in the last place of these leading parts is about 5.6e-17, so adding 3e-17
    // leaves the pair normalised and hi unchanged.
    for (const double lo : {0.0, 3e-17, -3e-17}) {
      const quad a = opaque(quad(hi, lo));
      const f128 x = value(a);
      // The derivatives are 1/root for arcsine and -1/root for arccosine. close_to takes
      // magnitudes, so the sign has no effect on the scale.
      const f128 root = sqrtq(1 - x * x);
      EXPECT_TRUE(close_to(longasin(a), x, asinq(x), 1 / root, 1e-31)) << hi << " " << lo;
      EXPECT_TRUE(close_to(longacos(a), x, acosq(x), -1 / root, 1e-31)) << hi << " " << lo;
    }
  }
}

TEST(InverseTrigonometric, OutOfRangeArgumentsReportOnce) {
  struct range_case {
    quad (*function)(quad);
    double hi;
    const char* line;
  };
  // The second row is the first binary64 value beyond 1 in magnitude, so 1 itself must stay in
  // range, as ExactResults also requires.
  const range_case cases[] = {
      {longasin, 1.5, "  *** Argument outside range for longasin ***\n"},
      {longasin, -std::nextafter(1.0, 2.0), "  *** Argument outside range for longasin ***\n"},
      {longacos, -1.5, "  *** Argument outside range for longacos ***\n"},
      {longacos, std::numeric_limits<double>::infinity(), "  *** Argument outside range for longacos ***\n"},
  };
  for (const auto& c : cases) {
    quad r;
    const std::string out = captured_stdout([&] { r = c.function(opaque(quad(c.hi, 0.0))); });
    // Matching the whole output also shows that no longsqrt line follows the range report.
    EXPECT_EQ(out, c.line) << c.hi;
    EXPECT_TRUE(is_nan_pair(r)) << c.hi;  // there is no real result
  }
}

TEST(InverseTrigonometric, OnlyTheLeadingPartIsRangeChecked) {
  // (1, 1e-20) exceeds 1 but passes; 1 - a*a is negative and longsqrt reports.
  quad r;
  // Here 1 - a*a is about -2e-20.
  const std::string out = captured_stdout([&] { r = longasin(opaque(quad(1.0, 1e-20))); });
  EXPECT_EQ(out, negative_root_line);
  EXPECT_TRUE(std::isnan(r.hi));
  // (1, -1e-20) is a valid argument just below 1.
  const quad a = opaque(quad(1.0, -1e-20));
  const f128 x = value(a);
  // The arccosine is about 1.4e-10 while |x f'(x)| is about 7e9, so the tolerance allows an
  // absolute error near 7e-22.
  EXPECT_TRUE(close_to(longacos(a), x, acosq(x), -1 / sqrtq(1 - x * x), 1e-31));
}

TEST(InverseTrigonometric, NaNArgumentsGiveNaNWithoutAReport) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (quad (*function)(quad) : {longasin, longacos, longatan}) {
    quad r;
    EXPECT_EQ(captured_stdout([&] { r = function(opaque(quad(nan, 0.0))); }), "");
    EXPECT_TRUE(std::isnan(r.hi));
  }
  EXPECT_TRUE(std::isnan(qatan2(opaque(quad(nan, 0.0)), opaque(quad(1.0, 0.0))).hi));
}

TEST(InverseTrigonometric, ArcsineAndArccosineAccurateOverTheRange) {
  random_quads rnd(41);
  for (int k = 0; k < 20000; ++k) {
    // Uniform on [-1, 1], and close to +-1 where the square-root branch matters.
    const quad u = rnd.uniform(-1.0, 1.0);
    // The distance from +-1 lies between 2^-(k%100 + 1) and 2^-(k%100). Since 100 is even, even
    // exponents go with positive arguments and odd ones with negative. For k = 99 the distance is
    // at most 2^-99, far too small for binary64, so only the low part can hold it.
    const quad n = to_quad((k & 1 ? -1 : 1) * (1 - ldexpq(value(rnd.uniform(0.5, 1.0)), -(k % 100))));
    for (const quad a : {u, n}) {
      const f128 x = value(a), root = sqrtq(1 - x * x);
      // ASSERT ends the test at the first failure, which avoids thousands of repeated messages.
      ASSERT_TRUE(close_to(longasin(a), x, asinq(x), 1 / root, 2e-31));
      ASSERT_TRUE(close_to(longacos(a), x, acosq(x), -1 / root, 2e-31));
    }
  }
}

// One Newton step from the binary64 arctangent leaves a second-order error of
// about |a| times the square of the binary64 error.
TEST(InverseTrigonometric, ArctangentAccuracy) {
  random_quads rnd(43);
  for (const double magnitude : {1e-20, 1e-3, 0.5, 1.0, 4.0, 30.0, 1e3, 1e5}) {
    const double tol = 2e-31 + 3e-32 * magnitude;
    for (int k = 0; k < 2000; ++k) {
      const quad a = rnd.uniform(-2 * magnitude, 2 * magnitude);
      const f128 x = value(a);
      // Arguments reach twice the magnitude, so the tolerance is doubled as well. For magnitude 1
      // the limit is 4.6e-31, and for 1e5 it is about 6e-27.
      ASSERT_TRUE(relative_error_below(longatan(a), atanq(x), 2 * tol)) << a.hi;
    }
  }
}

TEST(InverseTrigonometric, TwoArgumentArctangentKeepsTheQuadrant) {
  random_quads rnd(47);
  for (int k = 0; k < 20000; ++k) {
    const quad y = rnd.uniform(-1.0, 1.0), x = rnd.uniform(-1.0, 1.0);
    const f128 vy = value(y), vx = value(x);
    // The allowance grows with |y/x| as it does for the one-argument function: a ratio of 500
    // gives 2e-31 + 3e-29 = 3.02e-29.
    const double tol = 2e-31 + 6e-32 * to_double(fabsq(vy / vx));
    // An angle in the opposite quadrant is off by pi, a relative error of at least 1, so it cannot
    // pass.
    ASSERT_TRUE(relative_error_below(qatan2(y, x), atan2q(vy, vx), tol)) << y.hi << " " << x.hi;
  }
}

TEST(InverseTrigonometric, FunctionsFoundByArgumentDependentLookup) {
  const quad x = opaque(quad(0.3, 1e-18)), y = opaque(quad(-0.9, 2e-17));
  EXPECT_TRUE(same_bits(asin(x), longasin(x)));
  EXPECT_TRUE(same_bits(acos(y), longacos(y)));
  EXPECT_TRUE(same_bits(atan(y), longatan(y)));
  // The order matters: y comes first, and swapping -0.9 and 0.3 would give a different angle.
  EXPECT_TRUE(same_bits(atan2(y, x), qatan2(y, x)));
}

}  // namespace
