// Mixed-mode arithmetic between a quad and an int, binary32 or binary64.
#include <cmath>
#include <cstdint>
#include <limits>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(MixedArithmetic, Binary32OperandEntersWithItsExactValue) {
  const quad r = quad_add_real(opaque(quad(1.0, 0.0)), opaque(0.1f));
  EXPECT_TRUE(same_bits(r, quad(1.100000001490116119384765625, 0.0)));
  EXPECT_EQ(value(r), f128(1) + f128(0.1f));
  // 4.315 held in binary32 is 4.315000057220459...
  const quad p = mult_real_quad(opaque(4.315f), opaque(quad(1.0, 0.0)));
  EXPECT_TRUE(same_bits(p, quad(4.315000057220459, 0.0)));
}

TEST(MixedArithmetic, SubtractionsKeepTheTrailingPart) {
  EXPECT_TRUE(same_bits(dp_sub_quad(opaque(1.0), opaque(quad(1.0, 1e-20))), quad(-1e-20, 0.0)));
  EXPECT_TRUE(same_bits(quad_sub_dp(opaque(quad(1.0, 1e-20)), opaque(1.0)), quad(1e-20, 0.0)));
  EXPECT_TRUE(same_bits(real_sub_quad(opaque(1.0f), opaque(quad(1.0, 1e-20))), quad(-1e-20, 0.0)));
  EXPECT_TRUE(same_bits(int_sub_quad(opaque(1), opaque(quad(1.0, 1e-20))), quad(-1e-20, 0.0)));
  EXPECT_TRUE(same_bits(quad_sub_int(opaque(quad(1.0, 1e-20)), opaque(1)), quad(1e-20, 0.0)));
}

// An addition with the built-in operand first is computed with the quad
// first: the same bits as the other order, for every operand.
TEST(MixedArithmetic, AdditionIsTheSameInBothOrders) {
  random_quads rnd(99);
  std::uniform_int_distribution<int> ints(-2147483647 - 1, 2147483647);
  for (int k = 0; k < 20000; ++k) {
    const quad a = rnd.operand(-40, 40);
    const double d = rnd.binary64(-40, 40);
    const float f = static_cast<float>(rnd.binary64(-40, 40));
    const int i = ints(rnd.engine());
    ASSERT_TRUE(same_bits(dp_add_quad(d, a), quad_add_dp(a, d))) << hex(a.hi) << hex(d);
    ASSERT_TRUE(same_bits(real_add_quad(f, a), quad_add_real(a, f))) << hex(a.hi) << hex(f);
    ASSERT_TRUE(same_bits(int_add_quad(i, a), quad_add_int(a, i))) << hex(a.hi) << i;
  }
}

TEST(MixedArithmetic, IntegerProductShortcuts) {
  const quad cases[] = {quad(nan_value, nan_value), quad(-5.0, 0.0), quad(INFINITY, 0.0), quad(1.0, 1.0)};
  for (const quad a : cases) {
    EXPECT_TRUE(has_bits(mult_quad_int(opaque(a), 0), 0, 0)) << hex(a.hi);
    EXPECT_TRUE(has_bits(mult_int_quad(0, opaque(a)), 0, 0)) << hex(a.hi);
    // By one the operand comes back bit for bit, unnormalised fields included.
    EXPECT_TRUE(same_bits(mult_quad_int(opaque(a), 1), a)) << hex(a.hi);
    EXPECT_TRUE(same_bits(mult_quad_int(opaque(a), -1), negate_quad(a))) << hex(a.hi);
    EXPECT_TRUE(same_bits(mult_int_quad(-1, opaque(a)), negate_quad(a))) << hex(a.hi);
  }
  // Otherwise two exact products: multiplying by 3 a value with a 53-bit lo.
  const quad a = opaque(quad(1.0 / 3.0, 0x1.5555555555555p-56));
  const quad r = mult_quad_int(a, 3);
  EXPECT_EQ(value(r), f128(3) * value(a));
}

TEST(MixedArithmetic, ZeroDivisorsGiveNaNPairs) {
  const quad a = opaque(quad(1.0, 0.0));
  EXPECT_TRUE(is_nan_pair(div_quad_int(a, opaque(0))));
  EXPECT_TRUE(is_nan_pair(div_quad_real(a, opaque(0.0f))));
  EXPECT_TRUE(is_nan_pair(div_quad_dp(a, opaque(0.0))));
  EXPECT_TRUE(is_nan_pair(div_dp_quad(opaque(1.0), opaque(quad(0.0, 0.0)))));
  EXPECT_TRUE(is_nan_pair(div_int_quad(opaque(1), opaque(quad(0.0, 1e-300)))));
  EXPECT_TRUE(is_nan_pair(mult_quad_dp(a, opaque(1e300))));
}

TEST(MixedArithmetic, DivisionByAnIntegerMatchesLongdiv) {
  const quad one_q = opaque(quad(1.0, 0.0));
  EXPECT_TRUE(same_bits(div_quad_int(one_q, opaque(3)), longdiv(one_q, quad(3.0, 0.0))));
  EXPECT_TRUE(same_bits(div_quad_real(one_q, opaque(3.0f)), longdiv(one_q, quad(3.0, 0.0))));
  EXPECT_TRUE(same_bits(div_int_quad(opaque(1), opaque(quad(3.0, 0.0))), longdiv(one_q, quad(3.0, 0.0))));
}

TEST(MixedArithmetic, DoublingIsExact) {
  const quad x = opaque(quad(1.0 / 3.0, 1e-17));
  EXPECT_TRUE(same_bits(mult_real_quad(2.0f, x), quad(2.0 / 3.0, 2e-17)));
  // Where 2 lo lies within 2^-11 of half an ulp of 2 hi, the double rounding
  // of the final sum moves that half ulp into hi, and the new lo is rounded:
  // the error stays within half an ulp of the new lo.
  random_quads rnd(5);
  for (int k = 0; k < 10000; ++k) {
    const quad y = rnd.operand(-100, 100);
    const quad r = mult_real_quad(2.0f, y);
    if (same_bits(r, quad(2.0 * y.hi, 2.0 * y.lo))) continue;
    ASSERT_LE(to_double(fabsq(value(r) - 2 * value(y))), std::ldexp(std::fabs(r.lo), -52)) << hex(y.hi);
  }
}

// Each mixed operation is as accurate as the quad-quad one on (v, 0).
TEST(MixedArithmetic, RandomOperandsAreWithinAFewUnitsOf2ToMinus104) {
  const f128 unit = ldexpq(1, -104);
  random_quads rnd(17);
  std::uniform_int_distribution<int> ints(-100000, 100000);
  auto rel = [&](quad r, f128 exact, f128 scale) { return to_double(fabsq(value(r) - exact) / (fabsq(scale) * unit)); };
  for (int k = 0; k < 20000; ++k) {
    const quad x = rnd.operand(-20, 20);
    const f128 vx = value(x);
    const double d = rnd.binary64(-20, 20);
    const float f = static_cast<float>(rnd.binary64(-20, 20));
    const int i = ints(rnd.engine()) | 1;
    ASSERT_LE(rel(quad_add_dp(x, d), vx + d, fabsq(vx) + fabsq(f128(d))), 2.0);
    ASSERT_LE(rel(quad_sub_real(x, f), vx - f, fabsq(vx) + fabsq(f128(f))), 2.0);
    ASSERT_LE(rel(int_sub_quad(i, x), i - vx, fabsq(vx) + fabsq(f128(i))), 2.0);
    ASSERT_LE(rel(mult_dp_quad(d, x), vx * d, vx * d), 2.0);
    ASSERT_LE(rel(mult_quad_real(x, f), vx * f, vx * f), 2.0);
    ASSERT_LE(rel(mult_quad_int(x, i), vx * i, vx * i), 2.0);
    ASSERT_LE(rel(div_quad_dp(x, d), vx / d, vx / d), 2.0);
    ASSERT_LE(rel(div_quad_int(x, i), vx / i, vx / i), 2.0);
    ASSERT_LE(rel(div_real_quad(f, x), f / vx, f / vx), 2.0);
    ASSERT_LE(rel(div_dp_quad(d, x), d / vx, d / vx), 2.0);
  }
}

}  // namespace
