// The quad type, its constants and the core operations: exact bit patterns
// under the 64-bit evaluation model, special values, and accuracy against
// binary128 references.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

// Stands in the leading part of the special cases for absolute value, conversion and comparison,
// and in both parts for q_epsilon.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

TEST(QuadType, IsAPlainPairWithDefaultZero) {
  // Checked at compile time: a quad can be copied as raw bytes and is two adjacent doubles without
  // padding, the leading part first.
  static_assert(std::is_trivially_copyable_v<quad> && std::is_standard_layout_v<quad>);
  static_assert(sizeof(quad) == 2 * sizeof(double) && offsetof(quad, hi) == 0 && offsetof(quad, lo) == sizeof(double));
  EXPECT_TRUE(has_bits(quad(), 0, 0));
  // The pair constructor stores an unnormalised pair unchanged.
  EXPECT_TRUE(has_bits(quad(1.0, 1.0), 0x3FF0000000000000, 0x3FF0000000000000));
}

TEST(QuadType, ScalarConstants) {
  EXPECT_EQ(dp, 8);
  EXPECT_EQ(nbits, 53);
  // 2^38 + 1 has exponent field 0x425, which is 1023 + 38, and its 1 sits at bit 52 - 38 = 14,
  // hence the 0x4000. The next check confirms the same number by value.
  EXPECT_EQ(bits(constant), 0x4250000000004000u);
  EXPECT_EQ(constant, std::ldexp(1.0, 38) + 1.0);
  EXPECT_EQ(bits(one), bits(1.0));
  EXPECT_EQ(bits(zero), bits(0.0));
}

// The expected parts are kept as bit patterns, so no decimal conversion can blur them; the name
// identifies the entry when a check fails.
struct named_constant {
  const char* name;
  quad value;
  std::uint64_t hi, lo;
};

TEST(QuadType, NamedConstantsHaveTheirExactBits) {
  // These pairs must not be recomputed by rounding. Some are not normalised: the low part of piby2
  // is about 1.7 units in the last place of its high part. Others are not simple multiples: twopi
  // ends in 08, where doubling pi would end in 06. A normalised value would have nearly the same
  // sum but fail here.
  const named_constant table[] = {
      {"pi", pi, 0x400921FB54442D18, 0x3CA1A62633145C06},
      {"piby2", piby2, 0x3FF921FB54442D1A, 0xBCBB9676733AE8FF},
      {"piby3", piby3, 0x3FF0C152382D7367, 0xBCB7B9A44CD1F0AB},
      {"piby4", piby4, 0x3FE921FB54442D19, 0xBC972CECE675D1FC},
      {"piby6", piby6, 0x3FE0C152382D7367, 0xBCA7B9A44CD1F0A9},
      {"twopi", twopi, 0x401921FB54442D18, 0x3CB1A62633145C08},
      {"ln_pi", ln_pi, 0x3FF250D048E7A1BC, 0x3CB0BD5F956C6A84},
      {"sqrtpi", sqrtpi, 0x3FFC5BF891B4EF6B, 0xBC9618F13EB7CA8A},
      {"fact_pt5", fact_pt5, 0x3FEC5BF891B4EF6C, 0xBCA5863C4FADF2A4},
      {"sqrt2pi", sqrt2pi, 0x40040D931FF62707, 0xBCC69A835BE0518F},
      {"lnsqrt2pi", lnsqrt2pi, 0x3FED67F1C864BEB5, 0xBC865B5A1B7FF5E0},
      {"one_on2pi", one_on2pi, 0x3FC45F306DC9C881, 0x3C8A53F84EAFA3EA},
      {"two_on_rtpi", two_on_rtpi, 0x3FF20DD750429B6F, 0xBCBEE51C56EB0129},
      {"deg2rad", deg2rad, 0x3F91DF46A2529D3A, 0xBC4D47C4E82645B0},
      {"rad2deg", rad2deg, 0x404CA5DC1A63C1F8, 0xBCE1E7AB456405F8},
      {"ln2", ln2, 0x3FE62E42FEFA39F0, 0xBC9950D871319FF0},
      {"ln10", ln10, 0x40026BB1BBB55516, 0xBCAF48AD494EA3E8},
      {"log2e", log2e, 0x3FF71547652B8301, 0xBCC7444178012F98},
      {"log10e", log10e, 0x3FDBCB7B1526E510, 0xBC9000AE48A18BAC},
      {"log2_10", log2_10, 0x400A934F0979A371, 0x3CA7F2495FB7FA6D},
      {"log10_2", log10_2, 0x3FD34413509F79FF, 0xBC49DC1DA994FD23},
      {"euler", euler, 0x3FE2788CFC6FB61A, 0xBCA0B65C8380FDFD},
      {"e", e, 0x4005BF0A8B145769, 0x3CA4D57EE2B10139},
      {"sqrt2", sqrt2, 0x3FF6A09E667F3BCC, 0x3CA21165F626CDD6},
      {"sqrt3", sqrt3, 0x3FFBB67AE8584CA9, 0x3CB73B25742D707A},
      {"sqrt10", sqrt10, 0x40094C583ADA5B54, 0xBCC6DFB5D437CF32},
  };
  for (const auto& c : table) EXPECT_TRUE(has_bits(c.value, c.hi, c.lo)) << c.name;
}

// ---- exact product -----------------------------------------------------------

TEST(ExactMul2, TenthSquared) {
  // The reference is the product of the two doubles, not 0.01, since 0.1 has no exact binary form.
  // The leading part holds the rounded product and the trailing part its rounding error.
  const quad p = exactmul2(opaque(0.1), opaque(0.1));
  EXPECT_EQ(p.hi, 0.010000000000000002);
  EXPECT_EQ(p.lo, -8.326672684688674e-19);
  EXPECT_EQ(value(p), f128(0.1) * f128(0.1));
}

TEST(ExactMul2, IsExactOnRandomOperands) {
  random_quads rnd(20240101);
  for (int k = 0; k < 100000; ++k) {
    const double a = rnd.binary64(-200, 200);
    const double c = rnd.binary64(-200, 200);
    const quad p = exactmul2(a, c);
    // Two 53-bit significands give a product of at most 106 bits, and binary128 holds 113. The
    // reference is therefore exact and can be compared for equality.
    const f128 exact = f128(a) * f128(c);
    ASSERT_TRUE(value(p) == exact) << hex(a) << " * " << hex(c);
    // hi is the product rounded to 64 bits and then to 53.
    ASSERT_EQ(p.hi, double(static_cast<long double>(exact))) << hex(a) << " * " << hex(c);
  }
}

TEST(ExactMul2, IsExactForFullSignificands) {
  // Significands of 53 ones, the worst case of the split.
  const double ones = std::nextafter(2.0, 0.0);
  // The third product is 1 + 2^-53 - 2^-105, just below the midpoint between two doubles. In the
  // last one the large operand is still small enough to be split, unlike the 1e300 of the next
  // test.
  const double cases[][2] = {
      {ones, ones}, {ones, -3.0}, {1.0 + 0x1p-52, 1.0 - 0x1p-53}, {0x1.fffffffffffffp+900, 0x1p-960}};
  for (const auto& c : cases) {
    const quad p = exactmul2(opaque(c[0]), opaque(c[1]));
    EXPECT_TRUE(value(p) == f128(c[0]) * f128(c[1])) << hex(c[0]) << " * " << hex(c[1]);
  }
}

TEST(ExactMul2, SplitOverflowGivesNaNLowPart) {
  // The product is near 1 and the leading part is still right, so the failure shows in the
  // trailing part alone.
  const quad p = exactmul2(opaque(1e300), opaque(1e-300));
  EXPECT_EQ(p.hi, 1e300 * 1e-300);
  EXPECT_TRUE(std::isnan(p.lo));
}

// ---- the four operations -----------------------------------------------------

struct binary_case {
  // One function pointer type covers the four operations, so a single loop can run them; hi and lo
  // are the expected bits.
  const char* name;
  quad (*op)(quad, quad);
  std::uint64_t hi, lo;
};

TEST(CoreArithmetic, PiAndEGiveTheExactBitsOfTheModel) {
  const binary_case cases[] = {
      {"longadd", longadd, 0x40177082EFAC4241, 0xBCA9845AEA3AA2C0},
      {"longsub", longsub, 0x3FDB1786497EAD78, 0xBC797AC57CE52998},
      {"longmul", longmul, 0x402114580B45D475, 0xBCC867BDEA1974BE},
      {"longdiv", longdiv, 0x3FF27DDBF6271DBE, 0xBC7023C476CC3360},
  };
  // Matched to the cases by index, so both lists must keep the order add, subtract, multiply,
  // divide.
  const f128 exact[] = {value(pi) + value(e), value(pi) - value(e), value(pi) * value(e), value(pi) / value(e)};
  for (int k = 0; k < 4; ++k) {
    const auto& c = cases[k];
    // The operands pass through opaque so that the operation runs at run time; the call on plain
    // constants below may be folded.
    const quad r = c.op(opaque(pi), opaque(e));
    EXPECT_TRUE(has_bits(r, c.hi, c.lo)) << c.name;
    // Folded at compile time the result is the same.
    EXPECT_TRUE(has_bits(c.op(pi, e), c.hi, c.lo)) << c.name;
    // The bits above pin the evaluation model. This separate bound shows that the pinned results
    // are also close to the true ones.
    EXPECT_LT(to_double(fabsq((value(r) - exact[k]) / exact[k])), 5e-33) << c.name;
  }
}

TEST(CoreArithmetic, OneThirdAndBack) {
  // A third has no finite binary form, so both parts are filled, and together they miss it by less
  // than 1.1e-33.
  const quad third = longdiv(opaque(quad(1.0, 0.0)), opaque(quad(3.0, 0.0)));
  EXPECT_EQ(third.hi, 0.3333333333333333);
  EXPECT_EQ(third.lo, 1.850371707708594e-17);
  EXPECT_LT(to_double(fabsq(value(third) - f128(1) / 3)), 1.1e-33);
  // Multiplying back does not give exactly 1: a remainder of -2^-108, about -3.08e-33, stays in
  // the trailing part. A comparison with 1 that sees both parts would find them different.
  const quad back = longmul(third, opaque(quad(3.0, 0.0)));
  EXPECT_EQ(back.hi, 1.0);
  EXPECT_EQ(back.lo, -3.0814879110195774e-33);
}

TEST(CoreArithmetic, SmallAdditionsAndSelfDifference) {
  EXPECT_TRUE(same_bits(longadd(opaque(quad(1.0, 0.0)), opaque(quad(0x1p-60, 0.0))), quad(1.0, 0x1p-60)));
  random_quads rnd(7);
  // The difference must be positive zero in both parts for any operand drawn, including those
  // whose trailing part is not zero.
  for (int k = 0; k < 1000; ++k) {
    const quad x = rnd.operand(-300, 300);
    ASSERT_TRUE(has_bits(longsub(x, x), 0, 0)) << hex(x.hi);
  }
}

TEST(CoreArithmetic, SpecialValuesGiveNaNPairs) {
  const quad one_q = opaque(quad(1.0, 0.0));
  // Plain binary64 gives infinity for 1/0. Here both parts are NaN, so a check for infinity would
  // not notice a division by zero.
  EXPECT_TRUE(is_nan_pair(longdiv(one_q, opaque(quad(0.0, 0.0)))));
  EXPECT_TRUE(is_nan_pair(longdiv(opaque(quad(0.0, 0.0)), opaque(quad(0.0, 0.0)))));
  // The split of 1e300 overflows although the product is about 1.
  EXPECT_TRUE(is_nan_pair(longmul(opaque(quad(1e300, 0.0)), opaque(quad(1e-300, 0.0)))));
  // The quotient 1e-300 is itself within the range of binary64; it is the size of the divisor that
  // leads to NaN.
  EXPECT_TRUE(is_nan_pair(longdiv(one_q, opaque(quad(1e300, 0.0)))));
  // Results beyond binary64 are NaN, not infinity.
  EXPECT_TRUE(is_nan_pair(longadd(opaque(quad(1.7e308, 0.0)), opaque(quad(1.7e308, 0.0)))));
  // The true product is 1e400, past the largest double of about 1.8e308.
  EXPECT_TRUE(is_nan_pair(longmul(opaque(quad(1e200, 0.0)), opaque(quad(1e200, 0.0)))));
}

// Accuracy on random normalised operands against binary128: relative to
// |a| + |c| for the sums (the trailing parts are folded without a second
// two-sum), to the exact result for products and quotients.
TEST(CoreArithmetic, RandomOperandsAreWithinAFewUnitsOf2ToMinus104) {
  // The unit is about 4.9e-32, so the limit of 2.0 allows an error of roughly 1e-31.
  const f128 unit = ldexpq(1, -104);
  random_quads rnd(42);
  for (int k = 0; k < 100000; ++k) {
    const quad a = rnd.operand(-30, 30);
    // Odd rounds draw both operands from the wide range, even rounds take the second from the
    // narrow one.
    const quad c = k % 2 ? rnd.operand(-30, 30) : rnd.operand(-2, 2);
    // When a is close to -c the sum is tiny, and an error that is small beside the operands would
    // be huge beside the result. Scaling by |a| + |c| also keeps the divisor away from zero.
    const f128 va = value(a), vc = value(c), scale = fabsq(va) + fabsq(vc);
    ASSERT_LE(to_double(fabsq(value(longadd(a, c)) - (va + vc)) / (scale * unit)), 2.0) << hex(a.hi) << hex(c.hi);
    ASSERT_LE(to_double(fabsq(value(longsub(a, c)) - (va - vc)) / (scale * unit)), 2.0) << hex(a.hi) << hex(c.hi);
    // The product may be negative; the absolute value is taken after the division, so its sign
    // does not matter.
    ASSERT_LE(to_double(fabsq((value(longmul(a, c)) - va * vc) / (va * vc * unit))), 2.0) << hex(a.hi) << hex(c.hi);
    ASSERT_LE(to_double(fabsq((value(longdiv(a, c)) - va / vc) / (va / vc * unit))), 2.0) << hex(a.hi) << hex(c.hi);
  }
}

// ---- negation, absolute value, assignments, comparisons, scaling -------------

TEST(CoreOperations, NegateAndAbsolute) {
  // Negation flips the sign of both parts, so zero becomes -0 in each.
  EXPECT_TRUE(has_bits(negate_quad(opaque(quad(0.0, 0.0))), 0x8000000000000000, 0x8000000000000000));
  EXPECT_TRUE(same_bits(negate_quad(opaque(quad(2.0, -1e-17))), quad(-2.0, 1e-17)));
  // -0 does not count as negative, so the pair comes back unchanged with its sign bit set.
  EXPECT_TRUE(has_bits(qabs(opaque(quad(-0.0, 0.0))), 0x8000000000000000, 0));
  // The leading part decides, and both parts change sign together: -2 + 1e-17 becomes 2 - 1e-17.
  // Making each part positive by itself would change the value.
  EXPECT_TRUE(same_bits(qabs(opaque(quad(-2.0, 1e-17))), quad(2.0, -1e-17)));
  EXPECT_TRUE(same_bits(qabs(opaque(quad(2.0, -1e-17))), quad(2.0, -1e-17)));
  // A NaN leading part does not count as negative either, so the trailing -1 keeps its sign.
  const quad nan_hi = qabs(opaque(quad(-nan_value, -1.0)));
  EXPECT_TRUE(std::isnan(nan_hi.hi) && nan_hi.lo == -1.0);
}

TEST(CoreOperations, AssignmentsIntoAQuad) {
  // The trailing 5.0 must be cleared by each assignment, not just the leading part replaced.
  quad a(5.0, 5.0);
  quad_eq_int(a, opaque(-2147483647 - 1));
  EXPECT_TRUE(same_bits(a, quad(-2147483648.0, 0.0)));
  // The float is widened as it is, so the quad holds the binary32 value of 0.1, not the closer
  // binary64 one.
  quad_eq_real(a, opaque(0.1f));
  EXPECT_TRUE(same_bits(a, quad(double(0.1f), 0.0)));
  quad_eq_dp(a, opaque(-0.1));
  EXPECT_TRUE(same_bits(a, quad(-0.1, 0.0)));
}

TEST(CoreOperations, AssignmentsOutOfAQuadUseTheLeadingPartOnly) {
  struct int_case {
    quad a;
    int expected;
  };
  // Fractions are cut towards zero, so -2.5 gives -2 and -0.99 gives 0. Values out of range on
  // either side and NaN all give the smallest int. The trailing part has no say: 3 - 1e-17 gives
  // 3, although the exact value is just below it.
  const int_case ints[] = {
      {quad(3.0, -1e-17), 3},
      {quad(-2.5, 0.0), -2},
      {quad(3e9, 0.0), -2147483647 - 1},
      {quad(-3e9, 0.0), -2147483647 - 1},
      {quad(nan_value, 0.0), -2147483647 - 1},
      {quad(2147483647.0, 0.9), 2147483647},
      {quad(-0.99, 0.0), 0},
  };
  for (const auto& c : ints) {
    int i = 7;
    int_eq_quad(i, opaque(c.a));
    EXPECT_EQ(i, c.expected) << hex(c.a.hi);
  }
  // Even a trailing part of 1.0, which would make the sum 1.1, leaves both results at 0.1.
  for (const double lo : {0.0, 1e-17, -1e-17, 1.0}) {
    float r = 7.0f;
    real_eq_quad(r, opaque(quad(0.1, lo)));
    EXPECT_EQ(bits(r), bits(static_cast<float>(0.1)));
    double d = 7.0;
    dp_eq_quad(d, opaque(quad(0.1, lo)));
    EXPECT_EQ(bits(d), bits(0.1));
  }
  float tie = 0.0f;  // halfway between two binary32 numbers: to even
  // 1 + 2^-24 lies midway between 1 and 1 + 2^-23; the even neighbour is 1.
  real_eq_quad(tie, opaque(quad(1.0 + 0x1p-24, 0.0)));
  EXPECT_EQ(tie, 1.0f);
}

TEST(CoreOperations, ComparisonsSeeTheTrailingPart) {
  struct case_t {
    quad x, y;
    bool lt, le, eq, ge, gt;
  };
  // With equal leading parts the trailing parts decide. With a NaN on either side, quad_le and
  // quad_ge are true while the other three are false, so they act as the negation of quad_gt and
  // quad_lt, unlike the built-in operators on doubles.
  const case_t cases[] = {
      {quad(1.0, 1e-20), quad(1.0, 0.0), false, false, false, true, true},
      {quad(1.0, 0.0), quad(1.0, 1e-20), true, true, false, false, false},
      {quad(1.0, -1e-20), quad(1.0, -1e-20), false, true, true, true, false},
      {quad(-0.0, 0.0), quad(0.0, 0.0), false, true, true, true, false},
      {quad(nan_value, 0.0), quad(1.0, 0.0), false, true, false, true, false},
      {quad(1.0, 0.0), quad(nan_value, 0.0), false, true, false, true, false},
  };
  for (const auto& c : cases) {
    const quad x = opaque(c.x), y = opaque(c.y);
    EXPECT_EQ(quad_lt(x, y), c.lt) << hex(c.x.hi) << hex(c.y.hi);
    EXPECT_EQ(quad_le(x, y), c.le) << hex(c.x.hi) << hex(c.y.hi);
    EXPECT_EQ(quad_eq(x, y), c.eq) << hex(c.x.hi) << hex(c.y.hi);
    EXPECT_EQ(quad_ge(x, y), c.ge) << hex(c.x.hi) << hex(c.y.hi);
    EXPECT_EQ(quad_gt(x, y), c.gt) << hex(c.x.hi) << hex(c.y.hi);
  }
}

TEST(CoreOperations, ScaleAndEpsilon) {
  // Both parts are multiplied by the same power of two: 1 becomes 2^-3 and 2^-60 becomes 2^-63.
  EXPECT_TRUE(same_bits(qscale(opaque(quad(1.0, 0x1p-60)), -3), quad(0.125, 0x1p-63)));
  EXPECT_TRUE(same_bits(qscale(opaque(quad(-3.0, 0x1p-55)), 1000), quad(-0x1.8p1001, 0x1p945)));
  // The parts are scaled separately. The leading one overflows to infinity while the trailing one
  // stays finite at 2^964, so the result is not the NaN pair that overflowing arithmetic gives.
  const quad over = qscale(opaque(quad(1.0, 0x1p-60)), 1024);
  EXPECT_TRUE(std::isinf(over.hi) && over.lo == 0x1p964);
  // The result does not depend on the argument: zero, a huge value and NaN all give the same
  // constant with a zero trailing part.
  for (const quad x : {quad(), quad(1e300, 1.0), quad(nan_value, nan_value)}) {
    const quad eps = q_epsilon(opaque(x));
    EXPECT_TRUE(has_bits(eps, 0x394000041D1945A9, 0));
    EXPECT_EQ(eps.hi, 6.163e-33);
  }
  // 2^-107 is about 6.16298e-33, so the decimal constant 6.163e-33 lies slightly above it.
  EXPECT_GT(q_epsilon(quad()).hi, 0x1p-107);
}

}  // namespace
