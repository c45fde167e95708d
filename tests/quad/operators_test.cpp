// The operator map: each operator calls its named procedure with the operands
// in the written order, and no mixed expression goes through a conversion.
#include <cmath>
#include <concepts>
#include <type_traits>

#include "quad_test_support.hpp"

namespace {

using namespace quad_test;
namespace qp = quadruple_precision;
using qp::quad;

// Built-in numbers never become a quad implicitly, and a quad never becomes a
// built-in number implicitly.
static_assert(!std::is_convertible_v<int, quad> && !std::is_convertible_v<float, quad> &&
              !std::is_convertible_v<double, quad>);
// Constructible but not convertible means the conversion exists only when written out, as in
// double(x).
static_assert(!std::is_convertible_v<quad, double> && std::is_constructible_v<double, quad>);
static_assert(std::is_constructible_v<quad, int> && std::is_constructible_v<quad, float> &&
              std::is_constructible_v<quad, double>);

// Operand types outside the map make the expression ill-formed instead of
// converting silently.
template <class A, class B>
concept addable = requires(A a, B b) {
  // The requires expression only asks whether this would compile; nothing is evaluated.
  a + b;
};
// A short works because it promotes to int, and a promotion ranks above the conversions to float
// or double.
static_assert(addable<quad, int> && addable<float, quad> && addable<quad, double> && addable<quad, short>);
// These types have no promotion to int, float or double, only conversions of equal rank. Adding an
// overload for one of them makes this assertion fail.
static_assert(!addable<quad, long> && !addable<quad, unsigned> && !addable<long double, quad> &&
              !addable<quad, long long>);
template <class A, class B>
concept comparable = requires(A a, B b) {
  a < b;
};
// There are no mixed comparisons, so a built-in number must be wrapped first, as in x < quad(1.0).
static_assert(comparable<quad, quad> && !comparable<quad, double> && !comparable<int, quad>);

TEST(OperatorMap, ConversionsAreTheAssignments) {
  EXPECT_TRUE(same_bits(quad(opaque(3)), quad(3.0, 0.0)));
  // The binary32 value is widened exactly, so the high part is 0.10000000149..., not the binary64
  // 0.1.
  EXPECT_TRUE(same_bits(quad(opaque(0.1f)), quad(double(0.1f), 0.0)));
  EXPECT_TRUE(same_bits(quad(opaque(0.1)), quad(0.1, 0.0)));
  // Starts with a nonzero low part, so an assignment that left the old one in place would show.
  quad a(1.0, 1.0);
  a = opaque(0.25f);
  EXPECT_TRUE(same_bits(a, quad(0.25, 0.0)));
  a = opaque(-7);
  EXPECT_TRUE(same_bits(a, quad(-7.0, 0.0)));
  const quad x = opaque(quad(-2.5, -1e-17));
  // Conversion to int truncates toward zero: -2.5 becomes -2, not -3.
  EXPECT_EQ(int(x), -2);
  EXPECT_EQ(float(x), -2.5f);
  EXPECT_EQ(double(x), -2.5);
}

TEST(OperatorMap, QuadOperatorsCallTheLongOperations) {
  // pi is greater than e, which fixes the answer of each comparison below. Unequal operands also
  // expose a swapped subtraction or division.
  const quad a = opaque(qp::pi), c = opaque(qp::e);
  EXPECT_TRUE(same_bits(a + c, qp::longadd(a, c)));
  EXPECT_TRUE(same_bits(a - c, qp::longsub(a, c)));
  EXPECT_TRUE(same_bits(a * c, qp::longmul(a, c)));
  EXPECT_TRUE(same_bits(a / c, qp::longdiv(a, c)));
  EXPECT_TRUE(same_bits(-a, qp::negate_quad(a)));
  EXPECT_TRUE(a > c && c < a && a >= c && c <= a && !(a == c) && a != c);
  // The high parts are equal, so the low parts must decide.
  EXPECT_TRUE(quad(1.0, 1e-20) > quad(1.0, 0.0));
}

// Multiplication by an int keeps an unnormalised operand as it is for 1, where
// the binary64 and binary32 products renormalise: the three are told apart.
TEST(OperatorMap, MixedOperatorsCallTheirOwnProcedure) {
  // The pair stands for 2 but is stored as 1 + 1, where a normalised pair would be (2, 0). A
  // product that renormalises therefore changes the bits.
  const quad raw = opaque(quad(1.0, 1.0));
  EXPECT_TRUE(same_bits(raw * 1, raw));
  EXPECT_TRUE(same_bits(1 * raw, raw));
  EXPECT_TRUE(same_bits(raw * 1.0, qp::mult_quad_dp(raw, 1.0)));
  EXPECT_TRUE(same_bits(raw * 1.0f, qp::mult_quad_real(raw, 1.0f)));
  EXPECT_FALSE(same_bits(raw * 1.0, raw));
  EXPECT_TRUE(same_bits(raw * 0, quad(0.0, 0.0)));

  const quad x = opaque(quad(1.0 / 3.0, 1e-17));
  const double d = opaque(0.3);
  const float f = opaque(0.3f);
  const int i = opaque(7);
  EXPECT_TRUE(same_bits(x + i, qp::quad_add_int(x, i)));
  EXPECT_TRUE(same_bits(i + x, qp::int_add_quad(i, x)));
  EXPECT_TRUE(same_bits(x + f, qp::quad_add_real(x, f)));
  EXPECT_TRUE(same_bits(f + x, qp::real_add_quad(f, x)));
  EXPECT_TRUE(same_bits(x + d, qp::quad_add_dp(x, d)));
  EXPECT_TRUE(same_bits(d + x, qp::dp_add_quad(d, x)));
  // Subtraction and division show the operand order: x - i is about -6.667, while i - x is about
  // 6.667.
  EXPECT_TRUE(same_bits(x - i, qp::quad_sub_int(x, i)));
  EXPECT_TRUE(same_bits(i - x, qp::int_sub_quad(i, x)));
  EXPECT_TRUE(same_bits(x - f, qp::quad_sub_real(x, f)));
  EXPECT_TRUE(same_bits(f - x, qp::real_sub_quad(f, x)));
  EXPECT_TRUE(same_bits(x - d, qp::quad_sub_dp(x, d)));
  EXPECT_TRUE(same_bits(d - x, qp::dp_sub_quad(d, x)));
  EXPECT_TRUE(same_bits(x * i, qp::mult_quad_int(x, i)));
  EXPECT_TRUE(same_bits(i * x, qp::mult_int_quad(i, x)));
  EXPECT_TRUE(same_bits(x * f, qp::mult_quad_real(x, f)));
  EXPECT_TRUE(same_bits(f * x, qp::mult_real_quad(f, x)));
  EXPECT_TRUE(same_bits(x * d, qp::mult_quad_dp(x, d)));
  EXPECT_TRUE(same_bits(d * x, qp::mult_dp_quad(d, x)));
  EXPECT_TRUE(same_bits(x / i, qp::div_quad_int(x, i)));
  EXPECT_TRUE(same_bits(i / x, qp::div_int_quad(i, x)));
  EXPECT_TRUE(same_bits(x / f, qp::div_quad_real(x, f)));
  EXPECT_TRUE(same_bits(f / x, qp::div_real_quad(f, x)));
  EXPECT_TRUE(same_bits(x / d, qp::div_quad_dp(x, d)));
  EXPECT_TRUE(same_bits(d / x, qp::div_dp_quad(d, x)));

  // Each compound operator takes a different operand type. The value runs 0.3333, 2.3333, 0.7778,
  // -0.2222, -0.0741, and the nested calls below repeat those steps from the inside out.
  quad y = x;
  y += 2.0f;
  y *= x;
  y -= 1;
  y /= 3.0;
  EXPECT_TRUE(same_bits(y, qp::div_quad_dp(qp::quad_sub_int(qp::longmul(qp::quad_add_real(x, 2.0f), x), 1), 3.0)));
}

// Code written once for a built-in real, as the scattering computation is.
template <class T>
T continued_fraction_step(T alx, T ex) {
  // The suffix on 1.0f matters: with a quad it selects div_real_quad, while a plain 1.0 would
  // select div_dp_quad.
  return alx - 1.0f / (ex + alx);
}
template <class T>
T ratio_step(T gg0, T alx, T fx, T aly, T fy) {
  // The parentheses make the division come before the product. Regrouping changes the rounding,
  // and the test compares bits.
  return gg0 * ((alx + fx) / (aly + fy));
}
template <class T>
T series_length(T X) {
  using std::pow;
  // The using declaration serves the built-in types, while a quad argument finds its own pow
  // through its namespace.
  return (2.0f + X) + 4.315f * pow(X, 0.3333f);
}
template <class T>
T order_ratio(int l, T x) {
  // Without the cast, a quad x would go to div_int_quad instead of div_dp_quad.
  return double(l) / x;
}
template <class T>
T minus_tangent(T x) {
  using std::tan;
  return -tan(x);
}
template <class T>
T angle(T agi, T agdel, int n) {
  // The subtraction is done in int before widening, so n = 3 multiplies agdel by exactly 2.0.
  return agi + agdel * double(n - 1);
}
template <class T>
T shell_index(T t) {
  using std::sqrt;
  return sqrt(t);
}

TEST(OperatorMap, GenericRealCodeCallsTheNamedProcedures) {
  const quad a = opaque(quad(0.7, 1e-17)), b = opaque(quad(1.3, -2e-17)), c = opaque(quad(2.1, 3e-17));
  const quad d = opaque(quad(0.4, 1e-18)), g = opaque(quad(1.9, 0.0));
  // The sum is written ex + alx, so the expected call is longadd(b, a) in that order. The result
  // is about 0.7 - 1 / 2.0 = 0.2.
  EXPECT_TRUE(same_bits(continued_fraction_step(a, b), qp::longsub(a, qp::div_real_quad(1.0f, qp::longadd(b, a)))));
  EXPECT_TRUE(same_bits(ratio_step(a, b, c, d, g), qp::longmul(a, qp::longdiv(qp::longadd(b, c), qp::longadd(d, g)))));
  EXPECT_TRUE(same_bits(series_length(c), qp::longadd(qp::real_add_quad(2.0f, c),
                                                      qp::mult_real_quad(4.315f, qp::quad_pow_real(c, 0.3333f)))));
  EXPECT_TRUE(same_bits(order_ratio(5, c), qp::div_dp_quad(5.0, c)));
  EXPECT_TRUE(same_bits(minus_tangent(c), qp::negate_quad(qp::longtan(c))));
  EXPECT_TRUE(same_bits(angle(a, b, 3), qp::longadd(a, qp::mult_quad_dp(b, 2.0))));
  EXPECT_TRUE(same_bits(shell_index(c), qp::longsqrt(c)));

  // The same code compiles for the 80-bit real.
  EXPECT_NEAR(double(series_length(2.0L)), 2.0 + 2.0 + 4.315 * std::pow(2.0, 0.3333), 1e-6);
}

TEST(OperatorMap, FunctionsFoundByArgumentDependentLookup) {
  // 0.8 is positive, so the square root, logarithm and real powers below are all defined.
  const quad x = opaque(quad(0.8, 1e-17));
  EXPECT_TRUE(same_bits(sqrt(x), qp::longsqrt(x)));
  EXPECT_TRUE(same_bits(exp(x), qp::longexp(x)));
  EXPECT_TRUE(same_bits(log(x), qp::longlog(x)));
  EXPECT_TRUE(same_bits(sin(x), qp::longsin(x)));
  EXPECT_TRUE(same_bits(cos(x), qp::longcos(x)));
  EXPECT_TRUE(same_bits(tan(x), qp::longtan(x)));
  // The type of the exponent alone picks the procedure: int, binary32, binary64 or quad.
  EXPECT_TRUE(same_bits(pow(x, 3), qp::quad_pow_int(x, 3)));
  EXPECT_TRUE(same_bits(pow(x, 0.5f), qp::quad_pow_real(x, 0.5f)));
  EXPECT_TRUE(same_bits(pow(x, 0.5), qp::quad_pow_dp(x, 0.5)));
  EXPECT_TRUE(same_bits(pow(x, x), qp::quad_pow_quad(x, x)));
  // The argument is negated first so that abs has a sign to remove.
  EXPECT_TRUE(same_bits(abs(-x), qp::qabs(-x)));
}

}  // namespace
