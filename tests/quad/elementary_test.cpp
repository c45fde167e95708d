// Square root, exponential, logarithm and powers.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

const std::string overflow_line = " ** Exponential overflow in routine QUAD_POW_INT **\n";
const std::string negative_base_line =
    "  *** Error: attempt to raise negative quad. prec. number to a real power ***\n";

// |computed - f(x)| <= tol * max(|f(x)|, |x f'(x)|): a relative error of tol,
// or of tol times the condition number where the function amplifies the
// uncertainty of its argument.
testing::AssertionResult close_to(quad computed, f128 x, f128 fx, f128 dfx, double tol) {
  const f128 scale = fmaxq(fabsq(fx), fabsq(x * dfx));
  const double err = to_double(fabsq(value(computed) - fx) / scale);
  if (err <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at x = " << to_double(x) << " scaled error " << err;
}

TEST(LongSqrt, ExactCases) {
  EXPECT_TRUE(has_bits(longsqrt(opaque(quad(0.0, 0.0))), 0, 0));
  EXPECT_TRUE(has_bits(longsqrt(opaque(quad(0.0, 1e-300))), 0, 0));  // lo not examined
  EXPECT_TRUE(same_bits(longsqrt(opaque(quad(4.0, 0.0))), quad(2.0, 0.0)));
  EXPECT_TRUE(same_bits(longsqrt(opaque(quad(0x1p-100, 0.0))), quad(0x1p-50, 0.0)));
  // An exact double-double square: (1 + 2^-40)^2 = 1 + 2^-39 + 2^-80.
  EXPECT_TRUE(same_bits(longsqrt(opaque(quad(1.0 + 0x1p-39, 0x1p-80))), quad(1.0 + 0x1p-40, 0.0)));
}

TEST(LongSqrt, NegativeArgumentReportsOnceAndGivesNaN) {
  quad r;
  const std::string out = captured_stdout([&] { r = longsqrt(opaque(quad(-1.0, 0.0))); });
  EXPECT_EQ(out, "  *** Negative argument for longsqrt ***\n");
  EXPECT_TRUE(is_nan_pair(r));
}

TEST(LongSqrt, AccurateOverTheLensRange) {
  random_quads rnd(3);
  for (int k = 0; k < 20000; ++k) {
    const quad a = rnd.uniform(0.5, 3.0);
    const f128 x = value(a), r = sqrtq(x);
    ASSERT_TRUE(close_to(longsqrt(a), x, r, 0.5 / r, 1e-31));
  }
}

TEST(LongExpLog, ExactCases) {
  EXPECT_TRUE(has_bits(longexp(opaque(quad(0.0, 0.0))), 0x3FF0000000000000, 0));
  EXPECT_TRUE(has_bits(longlog(opaque(quad(1.0, 0.0))), 0, 0));
  // Exact multiples 2^k ln 2 of the module's ln 2 reduce to a zero remainder.
  for (int k = 0; k <= 4; ++k) {
    EXPECT_TRUE(same_bits(longexp(opaque(qscale(ln2, k))), quad(std::ldexp(1.0, 1 << k), 0.0))) << k;
  }
}

TEST(LongExpLog, AccurateOnModerateArguments) {
  random_quads rnd(11);
  for (int k = 0; k < 20000; ++k) {
    const quad x = rnd.uniform(-40.0, 40.0);
    const f128 vx = value(x), ex = expq(vx);
    ASSERT_TRUE(close_to(longexp(x), vx, ex, ex, 1e-30));
    const quad y = rnd.uniform(1e-3, 1e3);
    const f128 vy = value(y);
    ASSERT_TRUE(close_to(longlog(y), vy, logq(vy), 1 / vy, 1e-30));
  }
}

TEST(LongExpLog, ArgumentsBeyondTheRange) {
  const quad big = longexp(opaque(quad(1000.0, 0.0)));
  EXPECT_TRUE(std::isinf(big.hi));
  EXPECT_TRUE(has_bits(longexp(opaque(quad(-1000.0, 0.0))), 0, 0));
  // Beyond a 32-bit multiple of ln 2.
  EXPECT_TRUE(has_bits(longexp(opaque(quad(2e9, 0.0))), 0x7FF0000000000000, 0));
  EXPECT_TRUE(has_bits(longexp(opaque(quad(-2e9, 0.0))), 0, 0));
  EXPECT_TRUE(is_nan_pair(longexp(opaque(quad(NAN, 0.0)))));
}

TEST(LongExpLog, LogOfNonPositiveCarriesTheLibraryValue) {
  const quad z = longlog(opaque(quad(0.0, 0.0)));
  EXPECT_TRUE(std::isinf(z.hi) || std::isnan(z.hi));
  EXPECT_TRUE(std::isnan(longlog(opaque(quad(-1.0, 0.0))).hi));
}

TEST(QuadPowInt, SmallExponents) {
  const quad a = opaque(quad(1.7, 3e-17));
  EXPECT_TRUE(has_bits(quad_pow_int(a, 0), 0x3FF0000000000000, 0));
  EXPECT_TRUE(has_bits(quad_pow_int(opaque(quad(0.0, 0.0)), 0), 0x3FF0000000000000, 0));
  const quad raw = opaque(quad(1.0, 1.0));
  EXPECT_TRUE(same_bits(quad_pow_int(raw, 1), raw));  // no multiplication
  EXPECT_TRUE(same_bits(quad_pow_int(a, -1), longdiv(quad(1.0, 0.0), a)));
  EXPECT_TRUE(same_bits(quad_pow_int(a, 3), longmul(a, longmul(a, a))));
  EXPECT_TRUE(same_bits(quad_pow_int(a, -2), longdiv(quad(1.0, 0.0), longmul(a, a))));
}

TEST(QuadPowInt, OverflowGuardsAndRoutes) {
  // (2, 0)^1000 is exact; ^1023 trips the product guard on the last bit
  // (exponent sum 513 + 512) and returns the product so far, 2^511.
  quad r;
  std::string out = captured_stdout([&] { r = quad_pow_int(opaque(quad(2.0, 0.0)), 1000); });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(same_bits(r, quad(0x1p1000, 0.0)));
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(2.0, 0.0)), 1023); });
  EXPECT_EQ(out, overflow_line);
  EXPECT_TRUE(same_bits(r, quad(0x1p511, 0.0)));
  // Not inverted for a negative exponent.
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(2.0, 0.0)), -1023); });
  EXPECT_EQ(out, overflow_line);
  EXPECT_TRUE(same_bits(r, quad(0x1p511, 0.0)));
  // The square guard before any factor is taken: no partial product.
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(0x1p600, 0.0)), 2); });
  EXPECT_EQ(out, overflow_line);
  EXPECT_TRUE(is_nan_pair(r));

  // |i| = 1023 is binary powering, exact down to the subnormal 2^-1023; |i| =
  // 1024 the logarithm route, whose range test gives (0, 0) below 2^-1022.
  const quad half = opaque(quad(0.5, 0.0));
  quad r1024;
  out = captured_stdout([&] {
    r = quad_pow_int(half, 1023);
    r1024 = quad_pow_int(half, 1024);
  });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(same_bits(r, quad(0x1p-1023, 0.0)));
  EXPECT_TRUE(has_bits(r1024, 0, 0));
  const quad near_one = opaque(quad(1.0 + 0x1p-20, 0.0));
  for (const int i : {1023, 1024, -1024, 5000}) {
    const f128 exact = powq(value(near_one), i);
    EXPECT_LT(to_double(fabsq(value(quad_pow_int(near_one, i)) - exact) / exact), 1e-29) << i;
  }

  // Negative bases on the logarithm route: the sign follows the parity.
  const quad m15 = opaque(quad(-1.5, 0.0));
  const quad odd = quad_pow_int(m15, 1025), even = quad_pow_int(m15, 1026);
  EXPECT_LT(odd.hi, 0.0);
  EXPECT_GT(even.hi, 0.0);
  EXPECT_LT(to_double(fabsq((value(odd) + powq(1.5, 1025)) / powq(1.5, 1025))), 1e-29);
  EXPECT_LT(to_double(fabsq((value(even) - powq(1.5, 1026)) / powq(1.5, 1026))), 1e-29);
  EXPECT_LT(quad_pow_int(m15, -1025).hi, 0.0);

  // Range tests of the logarithm route.
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(2.0, 0.0)), 1100); });
  EXPECT_EQ(out, overflow_line);
  EXPECT_TRUE(is_nan_pair(r));
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(2.0, 0.0)), -2000); });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(has_bits(r, 0, 0));
  out = captured_stdout([&] { r = quad_pow_int(opaque(quad(-2.0, 0.0)), 1101); });
  EXPECT_EQ(out, overflow_line);
  // A zero base gives (0, 0) there, for negative exponents too.
  EXPECT_TRUE(has_bits(quad_pow_int(opaque(quad(0.0, 0.0)), -2000), 0, 0));
  EXPECT_TRUE(has_bits(quad_pow_int(opaque(quad(0.0, 0.0)), -2147483647 - 1), 0, 0));
}

TEST(QuadPowReal, ZeroAndNegativeBases) {
  EXPECT_TRUE(has_bits(quad_pow_real(opaque(quad(0.0, 0.0)), -1.0f), 0, 0));
  EXPECT_TRUE(has_bits(quad_pow_dp(opaque(quad(0.0, 0.0)), 0.0), 0, 0));
  quad r(1.0, 1.0);
  std::string out = captured_stdout([&] { r = quad_pow_real(opaque(quad(-8.0, 0.0)), 0.5f); });
  EXPECT_EQ(out, negative_base_line);
  EXPECT_TRUE(has_bits(r, 0, 0));
  out = captured_stdout([&] { r = quad_pow_dp(opaque(quad(-8.0, 0.0)), 2.0); });
  EXPECT_EQ(out, negative_base_line);
  out = captured_stdout([&] { r = quad_pow_quad(opaque(quad(-8.0, 0.0)), quad(2.0, 0.0)); });
  EXPECT_EQ(out, negative_base_line);
  EXPECT_TRUE(has_bits(r, 0, 0));
}

TEST(QuadPowReal, AccurateForTheSeriesLengthEstimate) {
  // X^0.3333 (binary32 exponent) for the size parameters of the lens.
  random_quads rnd(23);
  const f128 third = f128(0.3333f);
  for (int k = 0; k < 5000; ++k) {
    const quad x = rnd.uniform(0.5, 5000.0);
    const f128 vx = value(x), px = powq(vx, third);
    ASSERT_TRUE(close_to(quad_pow_real(x, 0.3333f), vx, px, third * px / vx, 1e-30));
    ASSERT_TRUE(close_to(quad_pow_dp(x, -1.25), vx, powq(vx, -1.25), -1.25 * powq(vx, -2.25), 1e-30));
    const quad q = rnd.uniform(-3.0, 3.0);
    ASSERT_TRUE(close_to(quad_pow_quad(x, q), vx, powq(vx, value(q)), value(q) * powq(vx, value(q) - 1), 1e-29));
  }
}

}  // namespace
