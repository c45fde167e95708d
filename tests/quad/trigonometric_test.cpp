// Remainder, sine, cosine and tangent.
#include <cmath>
#include <cstdint>
#include <string>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

// |computed - f(x)| <= tol * max(|f(x)|, |x f'(x)|): relative error tol, or tol
// times the condition number where the function amplifies the argument's
// own uncertainty (near its zeros and poles, and for large arguments).
testing::AssertionResult close_to(quad computed, f128 x, f128 fx, f128 dfx, double tol) {
  // Where f and x f' are both zero, as for the sine at x = 0, the scale is zero and the quotient
  // 0/0 is NaN.
  const f128 scale = fmaxq(fabsq(fx), fabsq(x * dfx));
  const double err = to_double(fabsq(value(computed) - fx) / scale);
  // Written as err <= tol so that a NaN error fails the check; a test for err > tol would let it
  // pass.
  if (err <= tol) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at x = " << to_double(x) << " scaled error " << err;
}

// One division with its expected results, where a = n * b + rem.
struct modr_case {
  quad a, b;
  int n;
  quad rem;
};

TEST(LongModr, RoundsHalvesAwayFromZero) {
  // 5 / 2 = 2.5 goes to 3 and leaves 5 - 6 = -1; rounding to even would give 2 and +1. In the last
  // row the quotient is 0, so the remainder must be a itself, low part included.
  const modr_case cases[] = {
      {quad(5.0, 0.0), quad(2.0, 0.0), 3, quad(-1.0, 0.0)},
      {quad(-5.0, 0.0), quad(2.0, 0.0), -3, quad(1.0, 0.0)},
      {quad(7.0, 0.0), quad(2.0, 0.0), 4, quad(-1.0, 0.0)},
      {quad(1.0, 0x1p-60), quad(3.0, 0.0), 0, quad(1.0, 0x1p-60)},
  };
  for (const auto& c : cases) {
    // Neither 99 nor 9 is an expected result, so a call that writes nothing fails.
    int n = 99;
    quad rem(9.0, 9.0);
    longmodr(opaque(c.a), opaque(c.b), n, rem);
    EXPECT_EQ(n, c.n) << c.a.hi << " / " << c.b.hi;
    EXPECT_TRUE(same_bits(rem, c.rem)) << c.a.hi << " / " << c.b.hi;
  }
}

TEST(LongModr, KeepsTheFullPrecisionOfTheRemainder) {
  int n = 0;
  quad rem;
  longmodr(opaque(quad(1000.0, 0.0)), pi, n, rem);
  EXPECT_EQ(n, 318);
  // The reference takes the value of the constant pi, not π itself, so the bound measures the
  // reduction alone.
  EXPECT_LT(to_double(fabsq(value(rem) - (1000 - 318 * value(pi)))), 1e-31);
  // rem is both dividend and result here. 1000 - 318π is about 0.973536, and taking off 12 steps
  // of π/40 (0.942478) leaves 0.031058.
  longmodr(rem, piby40, n, rem);
  EXPECT_EQ(n, 12);
  EXPECT_NEAR(rem.hi, 0.031058, 1e-6);
}

TEST(LongModr, ZeroDivisorReportsAndLeavesTheResultsAlone) {
  int n = 42;
  quad rem(1.5, 1e-20);
  // The divisor's low part is 1, so a zero high part alone must count as a zero divisor.
  const std::string out = captured_stdout([&] { longmodr(opaque(quad(5.0, 0.0)), opaque(quad(0.0, 1.0)), n, rem); });
  EXPECT_EQ(out, "  *** Error in longmodr - 3rd argument zero ***\n");
  EXPECT_EQ(n, 42);
  EXPECT_TRUE(same_bits(rem, quad(1.5, 1e-20)));
}

TEST(SineTable, EntriesAreSinesOfMultiplesOfPiBy40) {
  EXPECT_TRUE(has_bits(piby40, 0x3FB41B2F769CF0E1, 0xBC68F0BD852B0E61));
  const f128 exact_piby40 = acosq(f128(-1)) / 40;  // pi to binary128 precision
  EXPECT_LT(to_double(fabsq(value(piby40) - exact_piby40)), 4.2e-33);
  EXPECT_TRUE(has_bits(sine_table[1], 0x3FB415E532398E49, 0x3C3B036BA52766E3));
  EXPECT_TRUE(has_bits(sine_table[19], 0x3FEFE6BF2E2660AF, 0x3C6C7B0E73511FFF));
  // Entry 20 belongs to 20π/40 = π/2, so the table covers a quarter period.
  for (int k = 0; k <= 20; ++k) {
    EXPECT_LE(to_double(fabsq(value(sine_table[k]) - sinq(k * exact_piby40))), 6.1e-32) << k;
  }
}

TEST(LongCst, ZeroArgument) {
  EXPECT_TRUE(has_bits(longsin(opaque(quad(0.0, 0.0))), 0, 0));
  EXPECT_TRUE(has_bits(longcos(opaque(quad(0.0, 0.0))), 0x3FF0000000000000, 0));
  EXPECT_TRUE(has_bits(longtan(opaque(quad(0.0, 0.0))), 0, 0));
}

TEST(LongCst, SineOfThePiConstantIsZero) {
  const quad s = longsin(opaque(pi));
  // Compared as numbers, not as bits, so a zero of either sign passes.
  EXPECT_EQ(s.hi, 0.0);
  EXPECT_EQ(s.lo, 0.0);
  const quad c = longcos(opaque(pi));
  EXPECT_EQ(c.hi, -1.0);
  EXPECT_EQ(c.lo, 0.0);
  const quad t = longtan(opaque(pi));
  EXPECT_EQ(t.hi, 0.0);
}

TEST(LongCst, FlagsSelectTheFunction) {
  // 1e-17 is below half an ulp of 0.9 (about 5.5e-17), so the pair is normalised and its low part
  // takes part in the comparison.
  const quad a = opaque(quad(0.9, 1e-17));
  quad b;
  longcst(a, b, true, false, false);
  EXPECT_TRUE(same_bits(b, longsin(a)));
  longcst(a, b, false, true, false);
  EXPECT_TRUE(same_bits(b, longcos(a)));
  longcst(a, b, false, false, true);
  EXPECT_TRUE(same_bits(b, longtan(a)));
  // With several flags the last one set wins.
  longcst(a, b, true, true, false);
  EXPECT_TRUE(same_bits(b, longcos(a)));
  longcst(a, b, true, true, true);
  EXPECT_TRUE(same_bits(b, longtan(a)));
}

TEST(LongCst, SymmetriesAndTheQuarterPeriod) {
  random_quads rnd(8);
  for (int k = 0; k < 2000; ++k) {
    const quad x = rnd.uniform(0.0, 100.0);
    ASSERT_TRUE(same_bits(longsin(negate_quad(x)), negate_quad(longsin(x)))) << x.hi;
    ASSERT_TRUE(same_bits(longcos(negate_quad(x)), longcos(x))) << x.hi;
  }
  // Near pi/2 the reduction uses the last table entry: cos is about the
  // distance to pi/2, the tangent its inverse.
  const quad near = opaque(quad(1.5707963267948966, 0.0));
  // This double lies about 6.1e-17 below π/2, so the cosine is about 6.1e-17 and the tangent about
  // 1.6e16. The scale for the cosine is |x sin x|, about 1.57, which allows an absolute error of
  // 1.6e-30.
  const f128 v = value(near);
  EXPECT_TRUE(close_to(longcos(near), v, cosq(v), -sinq(v), 1e-30));
  EXPECT_TRUE(close_to(longtan(near), v, tanq(v), 1 + tanq(v) * tanq(v), 1e-30));
}

TEST(LongCst, NaNAndInfiniteArgumentsGiveNaN) {
  for (const double x : {NAN, INFINITY, -INFINITY}) {
    EXPECT_TRUE(std::isnan(longsin(opaque(quad(x, 0.0))).hi)) << x;
    EXPECT_TRUE(std::isnan(longtan(opaque(quad(x, 0.0))).hi)) << x;
  }
}

TEST(LongCst, AccurateOverTheLensRanges) {
  // The fixed seed repeats the same operands, so a failure can be reproduced.
  random_quads rnd(31);
  for (int k = 0; k < 20000; ++k) {
    // Cosines of scattering angles, 0 ... pi.
    const quad c = rnd.uniform(0.0, 3.141592653589793);
    // The reference is evaluated at the pair actually passed, so rounding in the random draw does
    // not count as error.
    const f128 vc = value(c);
    ASSERT_TRUE(close_to(longcos(c), vc, cosq(vc), -sinq(vc), 1e-30));
    // Tangents of size parameters, 0.01 ... 800.
    const quad t = rnd.uniform(0.01, 800.0);
    const f128 vt = value(t), tt = tanq(vt);
    ASSERT_TRUE(close_to(longtan(t), vt, tt, 1 + tt * tt, 1e-30));
    const quad s = rnd.uniform(-800.0, 800.0);
    const f128 vs = value(s);
    // Near x = 800 the scale |x cos x| can reach 800, which allows an absolute error of up to
    // 8e-28.
    ASSERT_TRUE(close_to(longsin(s), vs, sinq(vs), cosq(vs), 1e-30));
  }
}

}  // namespace
