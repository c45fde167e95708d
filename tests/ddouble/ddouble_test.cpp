// ddouble against MPFR: the error-free transformations exact, every arithmetic
// operation and sin, cos, tan, exp within the error bound written next to it
// (exp also rounded upward and downward), every result normalised, the
// operators and comparisons wired to the right operations.  Operands are
// random (fixed seeds) over a wide exponent range, mixed with the shapes where
// double-word algorithms lose most: leading parts at and next to powers of
// two, trailing parts zero or next to half an ulp, cancelling sums, exact
// squares, arguments next to multiples of π/2 and of ln 2.
// The largest error seen per operation is printed in units of u² = 2^-106.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ddouble.hpp"

namespace {

using ddouble::dd;

// Results carry about 106 bits and the margins are printed in u³ = 2^-159, so rounding in 300-bit
// reference values, about 2^-300 relative, stays far below what is measured.
constexpr mpfr_prec_t working_bits = 300;
// The bits of a finite binary64 lie between 2^-1074 and 2^1023, a span of 2098 places. A sum needs
// one more for the carry, and a product needs at most 106 significant bits.
constexpr mpfr_prec_t any_double_bits = 2200;  // holds a + b and a·b of any two binary64 exactly

// An MPFR number that frees itself.
class big {
 public:
  // mpfr_init2 leaves the value NaN, so a big has to be set before it is read.
  explicit big(mpfr_prec_t bits = working_bits) { mpfr_init2(v_, bits); }
  ~big() { mpfr_clear(v_); }
  // mpfr_t holds a pointer to its digits. A member-wise copy would share them, and both
  // destructors would free the same memory.
  big(const big&) = delete;
  big& operator=(const big&) = delete;
  operator mpfr_ptr() { return v_; }           // NOLINT: used as an mpfr_t
  operator mpfr_srcptr() const { return v_; }  // NOLINT

 private:
  mpfr_t v_;
};

// hi + lo: exact where the parts lie within 300 bits of each other (every
// operand here), else within 2^-299 relative, far below any bound tested.
void set_exact(mpfr_ptr r, const dd& x) {
  // The first step is exact because 53 bits fit in the 300 of r. Rounding can enter only when lo
  // is added.
  mpfr_set_d(r, x.hi, MPFR_RNDN);
  mpfr_add_d(r, r, x.lo, MPFR_RNDN);
}

// The double-double nearest v.
dd nearest(mpfr_srcptr v) {
  // Rounding v to hi removes its top 53 bits, so the difference is exact in 300 bits and is
  // rounded once, to the trailing part. That rounding can carry up to exactly half an ulp of hi,
  // and fast_two_sum then settles the tie so that the pair is normalised.
  big t;
  const double hi = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(t, v, hi, MPFR_RNDN);
  return ddouble::fast_two_sum(hi, mpfr_get_d(t, MPFR_RNDN));
}

// %a prints the exact bits as a hexadecimal literal, so operands from a failure message can be
// pasted into the lists of chosen operands. The longest binary64 takes 24 characters and fits the
// buffer.
std::string hex(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}
std::string hex(const dd& x) { return "(" + hex(x.hi) + ", " + hex(x.lo) + ")"; }

// Compares representations instead of values: +0 and -0 differ here, and two NaNs with the same
// bits agree, the reverse of == in both cases.
bool same_bits(const dd& a, const dd& b) {
  return std::bit_cast<std::uint64_t>(a.hi) == std::bit_cast<std::uint64_t>(b.hi) &&
         std::bit_cast<std::uint64_t>(a.lo) == std::bit_cast<std::uint64_t>(b.lo);
}

// hi = RN(hi + lo): renormalising changes nothing (but maybe the sign of a zero).
bool normalised(const dd& x) {
  // A NaN in either part compares unequal to itself, so a NaN result counts as not normalised. The
  // accuracy tests rely on this, since mpfr_cmp returns 0 when an operand is NaN and their bound
  // checks would let it pass.
  const dd n = ddouble::fast_two_sum(x.hi, x.lo);
  return n.hi == x.hi && n.lo == x.lo;
}

// Random operands, fixed seed.
class sampler {
 public:
  // All draws advance one generator, so adding, removing or reordering a draw changes every
  // operand after it. The sequence of uniform_int_distribution is left to the standard library, so
  // equal seeds can give different operands on another one.
  explicit sampler(std::uint64_t seed) : rng_(seed) {}
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double sign() { return rng_() & 1 ? 1.0 : -1.0; }
  // The top 52 random bits become k·2^-52 with k < 2^52. Adding 1 is exact, and the largest result
  // is 2 - 2^-52.
  double significand() { return 1.0 + std::ldexp(double(rng_() >> 12), -52); }  // [1, 2), 53 bits
  double fraction() { return std::ldexp(double(rng_() >> 11), -53); }           // [0, 1), 53 bits

  // ±2^e·m, m a power of two, just below or above one, or random.
  double leading(int e) {
    double m;
    // Half the draws, cases 3 to 5, take a random significand. The others sit at a power of two or
    // within 16 units of 2^-52 of one, where the spacing of binary64 numbers changes by a factor
    // of two.
    switch (integer(0, 5)) {
      case 0: m = 1.0; break;
      case 1: m = 2.0 - std::ldexp(integer(1, 16), -52); break;
      case 2: m = 1.0 + std::ldexp(integer(1, 16), -52); break;
      default: m = significand();
    }
    return sign() * std::ldexp(m, e);
  }
  // A trailing part for hi: zero, next to half an ulp, a lone bit further
  // down, or random below half an ulp.
  double trailing(double hi) {
    // hi must not be zero, since ilogb(0) gives no usable exponent. For hi = 1 the half ulp is
    // 2^-53. Case 1 with integer 0 yields exactly half an ulp, a tie, so the pair (hi, trailing)
    // may still need renormalising by the caller.
    const double half_ulp = std::ldexp(1.0, std::ilogb(hi) - 53);
    switch (integer(0, 5)) {
      case 0: return 0.0;
      case 1: return sign() * half_ulp * (1.0 - std::ldexp(integer(0, 16), -53));
      case 2: return sign() * std::ldexp(half_ulp, -integer(1, 60));
      default: return sign() * half_ulp * fraction();
    }
  }
  dd value(int e) {
    const double hi = leading(e);
    // fast_two_sum moves hi where the trailing part demands it. With hi = 1 + 2^-52 and a trailing
    // part of 2^-53 the sum is a tie, which goes to the even neighbour: the pair becomes (1 +
    // 2^-51, -2^-53).
    return ddouble::fast_two_sum(hi, trailing(hi));
  }
  dd value(int emin, int emax) { return value(integer(emin, emax)); }
  double binary64(int emin, int emax) { return leading(integer(emin, emax)); }

  // A second summand for x: of about its size, far smaller or larger, or
  // cancelling it in its leading part, in all its bits but the last few, or
  // exactly.
  dd summand_for(const dd& x) {
    // x must be nonzero, because its exponent sets the scale of each inexact cancellation below.
    // Exponent offsets up to 110 in case 0 exceed the 106 bits of a double-double, so one summand
    // can lie wholly below the other's last bit.
    const int e = std::ilogb(x.hi);
    const double ulp = std::ldexp(1.0, e - 52);
    switch (integer(0, 5)) {
      case 0: return value(e + integer(-110, 110));
      case 1: return value(e + integer(-2, 2));
      case 2: {
        // At most 4 ulps remain of the leading parts. With an offset of 0 they cancel completely
        // and the sum consists of the two trailing parts, so an error made in those becomes large
        // relative to the result.
        const double hi = -x.hi + integer(-4, 4) * ulp;
        return ddouble::fast_two_sum(hi, trailing(hi == 0 ? ulp : hi));
      }
      case 3: {
        // The leading parts cancel exactly and the trailing parts down to at most 3 units of
        // x.lo's last place. A zero x.lo has no exponent to scale by, so it gets a fresh trailing
        // part instead.
        const double lo = x.lo == 0 ? trailing(x.hi) : -x.lo + integer(-3, 3) * std::ldexp(1.0, std::ilogb(x.lo) - 52);
        return ddouble::fast_two_sum(-x.hi, lo);
      }
      case 4: return ddouble::fast_two_sum(-x.hi + integer(-1, 1) * ulp, -x.lo * (1 + std::ldexp(sign(), -integer(1, 52))));
      default: return -x;
    }
  }

 private:
  std::mt19937_64 rng_;
};

// (c2·u² + c3·u³)/(1 − d·u), rounded up.
struct bound {
  double c2, c3 = 0, d = 0;
  void value(mpfr_ptr r) const {
    big t;
    // The numerator is rounded up, the denominator down and the quotient up, so the computed limit
    // is not below the true bound and rounding here cannot fail a result that meets it.
    mpfr_set_d(r, c2, MPFR_RNDU);
    mpfr_mul_2si(r, r, -106, MPFR_RNDU);
    mpfr_set_d(t, c3, MPFR_RNDU);
    mpfr_mul_2si(t, t, -159, MPFR_RNDU);
    mpfr_add(r, r, t, MPFR_RNDU);
    mpfr_set_d(t, 1.0, MPFR_RNDD);
    mpfr_sub_d(t, t, std::ldexp(d, -53), MPFR_RNDD);
    mpfr_div(r, r, t, MPFR_RNDU);
  }
};

// Scaling by 2^106 only shifts the exponent: a relative error of 2^-105 reads as 2.
double in_u2(mpfr_srcptr relative) {
  big t;
  mpfr_mul_2si(t, relative, 106, MPFR_RNDN);
  return mpfr_get_d(t, MPFR_RNDN);
}

// Failures of one operation: the first few reported in full, then counted.
struct failures {
  std::string name;
  long count = 0;
  void add(const std::string& what) {
    if (++count <= 3) ADD_FAILURE() << name << ": " << what;
  }
  ~failures() { EXPECT_EQ(count, 0) << name << ": failed inputs in all"; }
};

// The largest errors are printed and attached to the test record on success too, so a loss of
// accuracy that still meets its bound can be noticed.
void report(const std::string& name, const std::string& what) {
  std::cout << "[  ddouble ] " << name << ": " << what << '\n';
  ::testing::Test::RecordProperty(name, what);
}

// --- Error-free transformations ----------------------------------------------

TEST(ErrorFreeTransformations, ExactAndNormalisedOverTheWholeExponentRange) {
  // draw fills a and b with operands that meet the precondition of apply. product selects whether
  // the reference is the exact product or the exact sum.
  struct transformation {
    const char* name;
    std::function<void(sampler&, double&, double&)> draw;
    std::function<dd(double, double)> apply;
    bool product;
  };
  const std::vector<transformation> cases = {
      {"two_sum", [](sampler& s, double& a, double& b) {
         // The low end reaches subnormal numbers. At the high end |a| < 2^961, and b is at most
         // about 2^60 times larger, so the sum stays below 2^1024 and cannot overflow.
         a = s.binary64(-1060, 960);
         switch (s.integer(0, 3)) {
           case 0: b = s.binary64(-1060, 960); break;
           case 1: b = s.binary64(std::ilogb(a) - 60, std::ilogb(a) + 60); break;
           case 2: b = -a + s.integer(-8, 8) * std::ldexp(1.0, std::ilogb(a) - 52); break;
           // b lies between half an ulp and one ulp of a. With a significand of 1 it is exactly
           // half an ulp, so the rounding of a + b is a tie.
           default: b = s.leading(std::ilogb(a) - 53);
         }
       }, ddouble::two_sum, false},
      {"fast_two_sum", [](sampler& s, double& a, double& b) {
         a = s.binary64(-1060, 960);
         b = s.integer(0, 1) ? s.binary64(-1060, 960) : s.binary64(std::ilogb(a) - 60, std::ilogb(a));
         if (s.integer(0, 7) == 0) b = -a * (1 - std::ldexp(s.fraction(), -s.integer(0, 53)));
         // fast_two_sum is exact under the condition |a| >= |b|. The draws above can break it, so
         // the operands are put in order last.
         if (std::fabs(a) < std::fabs(b)) std::swap(a, b);
       }, ddouble::fast_two_sum, false},
      {"two_prod", [](sampler& s, double& a, double& b) {
         // The lowest bit of a product is at least 2^(2·(-480 - 52)) = 2^-1064, above the smallest
         // subnormal 2^-1074, so the rounding error of the product is itself a binary64. Larger
         // negative exponents would make an exact result impossible.
         a = s.binary64(-480, 480);
         b = s.binary64(-480, 480);
       }, ddouble::two_prod, true},
  };
  sampler s(20240611);
  big exact(any_double_bits), got(any_double_bits);
  for (const auto& c : cases) {
    failures bad{c.name};
    for (int i = 0; i < 200000; ++i) {
      double a, b;
      c.draw(s, a, b);
      const dd r = c.apply(a, b);
      mpfr_set_d(exact, a, MPFR_RNDN);
      if (c.product)
        mpfr_mul_d(exact, exact, b, MPFR_RNDN);
      else
        mpfr_add_d(exact, exact, b, MPFR_RNDN);
      mpfr_set_d(got, r.hi, MPFR_RNDN);
      mpfr_add_d(got, got, r.lo, MPFR_RNDN);
      // The leading part has to be the correctly rounded machine result itself. Checking the exact
      // sum alone would also accept a pair that splits the same value differently.
      const double rounded = c.product ? a * b : a + b;
      if (!mpfr_equal_p(got, exact) || r.hi != rounded || !normalised(r))
        bad.add("a = " + hex(a) + ", b = " + hex(b) + " gives " + hex(r));
    }
  }
}

// --- Arithmetic at its stated bounds -------------------------------------------

TEST(Arithmetic, WithinTheStatedRelativeErrorAndNormalised) {
  using draw_fn = std::function<void(sampler&, dd&, dd&)>;
  struct operation {
    const char* name;
    bound limit;
    std::vector<std::pair<dd, dd>> chosen;  // operands tried first
    draw_fn draw;                           // then random ones (y.lo = 0 for a binary64 y)
    std::function<dd(const dd&, const dd&)> apply;
    std::function<void(mpfr_ptr, mpfr_srcptr, mpfr_srcptr)> exact;
  };
  const auto plus = [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_add(r, x, y, MPFR_RNDN); };
  const auto times = [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_mul(r, x, y, MPFR_RNDN); };
  const auto over = [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y) { mpfr_div(r, x, y, MPFR_RNDN); };
  const draw_fn two_values = [](sampler& s, dd& x, dd& y) {
    x = s.value(-300, 300);
    y = s.value(-300, 300);
  };
  const draw_fn value_and_binary64 = [](sampler& s, dd& x, dd& y) {
    x = s.value(-300, 300);
    y = s.binary64(-300, 300);
  };
  const std::vector<operation> ops = {
      {"add(dd,double)", {2},
       {{{-0x1p+268, -0x1.409db267d517dp+214}, 0x1.fffffffffffffp+266},  // 2^267 by a tie, then a carry
        {{1.0, 0x1p-60}, -1.0}, {{1.0, -0x1p-54}, 0x1p-53}, {{-0x1p-300, 0.0}, 0x1p-300}},
       [](sampler& s, dd& x, dd& y) {
         x = s.value(-300, 300);
         y = s.summand_for(x).hi;
       }, [](const dd& x, const dd& y) { return ddouble::add(x, y.hi); }, plus},
      {"add(dd,dd)", {3, 0, 4},
       {{{0x1.0000000000002p+157, -0x1.ffffffffffff1p+103}, {-0x1.eb582dc660d39p+155, 0x1.a0ab986297ebep+100}},
        {{1.0, 0x1p-60}, {-1.0, -0x1p-60}}, {{1.0, 0x1p-53}, {-0x1.fffffffffffffp-1, -0x1p-107}},
        {{0x1p+300, 0x1p+246}, {-0x1p+300, 0x1.fffffffffffffp+245}}},
       [](sampler& s, dd& x, dd& y) {
         x = s.value(-300, 300);
         y = s.summand_for(x);
       }, [](const dd& x, const dd& y) { return ddouble::add(x, y); }, plus},
      {"mul(dd,double)", {2}, {{{0x1.000000000001p+214, -0x1p+161}, -0x1.2843c3bb66bd5p+282}}, value_and_binary64,
       [](const dd& x, const dd& y) { return ddouble::mul(x, y.hi); }, times},
      {"mul(dd,dd)", {5},
       {{{0x1.14eaffb4f61dfp+80, 0x1.ab520e462e0a6p+26}, {-0x1.0000000000003p-268, -0x1.ffffffffffff7p-322}},
        {{0x1.fffffffffffffp-1, 0x1.fffffffffffffp-55}, {0x1.fffffffffffffp-1, 0x1.fffffffffffffp-55}}},
       two_values, [](const dd& x, const dd& y) { return ddouble::mul(x, y); }, times},
      {"div(dd,double)", {3},
       {{{-0x1.0000000000007p-23, -0x1.ffffffffffff3p-77}, -0x1.b383dfe1ead16p-122}, {{1.0, 0x1p-54}, 0x1.fffffffffffffp-1}},
       value_and_binary64,
       [](const dd& x, const dd& y) { return ddouble::div(x, y.hi); }, over},
      {"div(dd,dd)", {10, 100},
       {{{-0x1.000000000000ap+258, 0x1.eff30b5d67de2p+204}, {0x1.47194b4bfaf08p+173, 0x1.ffffffffffff2p+119}},
        {{1.0, 0.0}, {0x1p+0, -0x1p-54}}, {{0x1.fffffffffffffp-1, 0x1.fffffffffffffp-55}, {1.0, -0x1p-60}}},
       two_values, [](const dd& x, const dd& y) { return ddouble::div(x, y); }, over},
      {"sqrt", {25.0 / 8},
       {{{0x1.0000000000003p+132, 0x1.ffffffffffffap+78}, 0.0}, {{0.0, 0.0}, 0.0}, {{-0.0, 0.0}, 0.0},
        {{1.0, -0x1p-55}, 0.0}, {{0x1p-600, 0x1p-654}, 0.0}},
       [](sampler& s, dd& x, dd& y) {
         y = 0.0;
         if (s.integer(0, 3) == 0) {  // an exact square, whose root is a binary64
           const double r = std::ldexp(s.significand(), s.integer(-300, 300));
           x = ddouble::two_prod(r, r);
         } else {
           x = s.value(-600, 600);
         }
         if (x.hi < 0) x = -x;
       }, [](const dd& x, const dd&) { return ddouble::sqrt(x); },
       [](mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr) { mpfr_sqrt(r, x, MPFR_RNDN); }},
  };

  sampler s(7041995);
  big x_exact, y_exact, exact, got, err, limit, worst;
  for (const auto& op : ops) {
    failures bad{op.name};
    op.limit.value(limit);
    mpfr_set_zero(worst, 1);
    std::string worst_at;
    for (std::size_t i = 0; i < op.chosen.size() + 200000; ++i) {
      dd x, y;
      if (i < op.chosen.size()) {
        std::tie(x, y) = op.chosen[i];
        ASSERT_TRUE(normalised(x) && normalised(y)) << op.name << ": chosen operands " << i;
      } else {
        op.draw(s, x, y);
      }
      const dd r = op.apply(x, y);
      set_exact(x_exact, x);
      set_exact(y_exact, y);
      op.exact(exact, x_exact, y_exact);
      set_exact(got, r);
      const auto at = [&] { return "x = " + hex(x) + ", y = " + hex(y) + " gives " + hex(r); };
      if (!normalised(r)) bad.add("not normalised: " + at());
      mpfr_sub(err, got, exact, MPFR_RNDN);
      if (mpfr_zero_p(exact)) {
        if (!mpfr_zero_p(err)) bad.add("not zero: " + at());
        continue;
      }
      mpfr_div(err, err, exact, MPFR_RNDN);
      mpfr_abs(err, err, MPFR_RNDN);
      if (mpfr_cmp(err, limit) > 0) bad.add(std::to_string(in_u2(err)) + " u^2: " + at());
      if (mpfr_cmp(err, worst) > 0) {
        mpfr_set(worst, err, MPFR_RNDN);
        worst_at = at();
      }
    }
    const double largest = in_u2(worst);
    mpfr_sub(worst, limit, worst, MPFR_RNDN);
    mpfr_mul_2si(worst, worst, 159, MPFR_RNDN);  // the margin, in u³
    char line[160];
    std::snprintf(line, sizeof line, "largest relative error %.6f u^2 (bound %.6f u^2, margin %.4g u^3), at ",
                  largest, in_u2(limit), mpfr_get_d(worst, MPFR_RNDN));
    report(op.name, line + worst_at);
  }
}

// --- sin, cos, tan ---------------------------------------------------------------

// Arguments for the trigonometric functions, |x| ≤ 2^20: anywhere from 1e-30
// up, and next to multiples of π/2, π/4 (where the reduction switches
// quadrant) and small multiples of π.
class angles {
 public:
  angles() {
    // π/2 carries 300 bits, so a multiple k·π/2 below 2^20 is off by less than 2^-279, far less
    // than the smallest offset of 2^-140 added to it.
    mpfr_const_pi(half_pi_, MPFR_RNDN);
    mpfr_div_2ui(half_pi_, half_pi_, 1, MPFR_RNDN);
  }

  dd draw(sampler& s) {
    // 667544·π/2 is about 1048575.66, just under 2^20 = 1048576, and the next multiple is beyond
    // it. Case 4 stops at kmax - 1 because its offset t can come close to 1.
    constexpr int kmax = 667544;  // kmax·π/2 < 2^20
    dd x;
    switch (s.integer(0, 5)) {
      case 0:
      case 1: x = s.value(-99, 19); break;
      case 2:  // the double-double or the double nearest kπ/2, or a few ulps of it off
      case 3: {
        // Half of these draws use k up to 8. Picking k uniformly over the whole range would hardly
        // ever give the small multiples.
        const int k = s.integer(0, 1) ? s.integer(1, 8) : s.integer(1, kmax);
        mpfr_mul_si(v_, half_pi_, k, MPFR_RNDN);
        x = nearest(v_);
        switch (s.integer(0, 3)) {
          case 0: break;
          case 1: x.lo = 0; break;
          case 2:
            // The step is measured in the last place of x.lo, which needs a nonzero x.lo. The sum
            // can pass half an ulp of x.hi, hence the renormalisation.
            if (x.lo != 0) x = ddouble::fast_two_sum(x.hi, x.lo + s.integer(-3, 3) * std::ldexp(1.0, std::ilogb(x.lo) - 52));
            break;
          // 1e300 only gives the direction: x.hi moves to its next binary64 neighbour up or down,
          // while the trailing part is kept.
          default: x = ddouble::fast_two_sum(std::nextafter(x.hi, s.sign() * 1e300), x.lo);
        }
        break;
      }
      case 4: {  // kπ/2 + t, |t| from 2^-1 down to 2^-140
        mpfr_mul_si(v_, half_pi_, s.integer(1, kmax - 1), MPFR_RNDN);
        // The offset is added in 300 bits, before rounding to a double-double. For large k the
        // spacing of double-doubles is far wider than 2^-140, so the smallest offsets vanish and x
        // is the value nearest kπ/2.
        mpfr_add_d(v_, v_, s.sign() * std::ldexp(s.significand(), -s.integer(1, 140)), MPFR_RNDN);
        x = nearest(v_);
        break;
      }
      default: {  // (k + 1/2)·π/2, give or take a little
        // 2k + 1 quarter turns of π/4: k = 0 gives π/4 and k = 1 gives 3π/4, both halfway between
        // neighbouring multiples of π/2.
        mpfr_mul_si(v_, half_pi_, 2 * s.integer(0, kmax - 1) + 1, MPFR_RNDN);
        mpfr_div_2ui(v_, v_, 1, MPFR_RNDN);
        mpfr_add_d(v_, v_, s.sign() * std::ldexp(s.significand(), -s.integer(20, 110)), MPFR_RNDN);
        x = nearest(v_);
      }
    }
    return s.sign() > 0 ? x : -x;
  }

 private:
  big half_pi_, v_;
};

// A recurrence divides by values of the same kind at every step (1/(L + n/z)):
// an error of one sign per division adds up over hundreds of orders where
// errors of either sign cancel.  Dropping y.lo·tl in the quotient leaves the
// reciprocal too small by about (y.lo/y.hi)² on average (-0.17u² over these
// operands); the mean signed error must be nil to within the spread of the
// mean (about 0.002u² for 200 000 reciprocals).
TEST(Arithmetic, ReciprocalsCarryNoBias) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> leading(1, 2), trailing(-1, 1);
  constexpr int count = 200000;
  double mean = 0;
  big exact, got;
  for (int i = 0; i < count; ++i) {
    const dd y = ddouble::fast_two_sum(leading(rng), trailing(rng) * 0x1p-53);
    set_exact(exact, y);
    mpfr_ui_div(exact, 1, exact, MPFR_RNDN);
    set_exact(got, ddouble::div(dd(1.0), y));
    mpfr_sub(got, got, exact, MPFR_RNDN);
    mpfr_div(got, got, exact, MPFR_RNDN);
    mean += mpfr_get_d(got, MPFR_RNDN) / 0x1p-106 / count;
  }
  EXPECT_LT(std::fabs(mean), 0.02) << "mean relative error of 1/y: " << mean << " u^2";
}

TEST(Trigonometric, SinCosTanWithinTheirAbsoluteAndRelativeBounds) {
  // The enumerators index worst and bad, so the order sine, cosine, tangent must match the order
  // of the names there.
  enum which { sine, cosine, tangent };
  struct function {
    const char* name;
    which f;
    dd (*apply)(const dd&);
    double c2;  // the relative part of the bound, in u²
  };
  const function fns[] = {{"sin", sine, ddouble::sin, 16},
                          {"cos", cosine, ddouble::cos, 16},
                          {"tan", tangent, ddouble::tan, 40}};
  struct largest {
    double relative = 0, to_bound = 0;  // relative error in u² where the relative part rules; error/bound
    std::string relative_at, to_bound_at;
  } worst[3];
  failures bad[3] = {{"sin"}, {"cos"}, {"tan"}};

  // Fixed arguments come first: both zeros, the ends of the tested range ±2^20 and the binary64
  // just inside it, none of which random draws would reliably hit.
  std::vector<dd> xs = {0.0, -0.0, 1e-30, -1e-30, 0x1p20, -0x1p20, std::nextafter(0x1p20, 0.0), 1.0};
  sampler s(31415926);
  angles a;
  while (xs.size() < 40000) xs.push_back(a.draw(s));

  big x_exact, sn, cs, tn, got, err, relative_part, absolute_part, limit, t;
  for (const dd& x : xs) {
    set_exact(x_exact, x);
    // MPFR rounds sine and cosine correctly, so they keep full relative precision next to their
    // zeros. The division for the tangent is possible because no double-double is an exact odd
    // multiple of π/2.
    mpfr_sin_cos(sn, cs, x_exact, MPFR_RNDN);
    mpfr_div(tn, sn, cs, MPFR_RNDN);
    for (const function& f : fns) {
      const dd r = f.apply(x);
      const auto at = [&] { return "x = " + hex(x) + " gives " + hex(r); };
      if (!normalised(r)) bad[f.f].add("not normalised: " + at());
      mpfr_srcptr value = f.f == sine ? sn : f.f == cosine ? cs : tn;
      // c2·u²·|value| + 2^-150 for sin and cos, + 2^-149·|tan x|/min(|sin x|, |cos x|) for tan.
      mpfr_abs(relative_part, value, MPFR_RNDU);
      mpfr_mul_d(relative_part, relative_part, std::ldexp(f.c2, -106), MPFR_RNDU);
      if (f.f != tangent) {
        mpfr_set_d(absolute_part, 0x1p-150, MPFR_RNDU);
      } else if (mpfr_zero_p(sn)) {
        mpfr_set_zero(absolute_part, 1);
      } else {
        // Near a pole this grows like 1/cos² x, the slope of the tangent, so a fixed error in the
        // reduced argument is allowed its magnified effect. For small x it tends to 2^-149.
        mpfr_div(absolute_part, value, mpfr_cmpabs(sn, cs) < 0 ? sn : cs, MPFR_RNDU);
        mpfr_abs(absolute_part, absolute_part, MPFR_RNDU);
        mpfr_mul_2si(absolute_part, absolute_part, -149, MPFR_RNDU);
      }
      mpfr_add(limit, relative_part, absolute_part, MPFR_RNDU);
      set_exact(got, r);
      mpfr_sub(err, got, value, MPFR_RNDN);
      mpfr_abs(err, err, MPFR_RNDN);
      if (mpfr_cmp(err, limit) > 0)
        bad[f.f].add("error 2^" + std::to_string(std::log2(mpfr_get_d(err, MPFR_RNDN))) + " > bound 2^" +
                     std::to_string(std::log2(mpfr_get_d(limit, MPFR_RNDN))) + ": " + at());
      largest& w = worst[f.f];
      // A zero limit arises for the tangent of zero, already checked above. It would make the
      // ratio 0/0.
      if (mpfr_zero_p(limit)) continue;
      mpfr_div(t, err, limit, MPFR_RNDN);
      if (const double q = mpfr_get_d(t, MPFR_RNDN); q > w.to_bound) w.to_bound = q, w.to_bound_at = at();
      // Where the absolute part is below 2^-14 of the relative one, the
      // relative error alone.
      mpfr_mul_2si(t, absolute_part, 14, MPFR_RNDN);
      // This condition also keeps zero values out of the division: for sin 0 the relative part is
      // 0 while the absolute part is 2^-150.
      if (mpfr_cmp(t, relative_part) <= 0) {
        mpfr_div(t, err, value, MPFR_RNDN);
        mpfr_abs(t, t, MPFR_RNDN);
        if (const double e = in_u2(t); e > w.relative) w.relative = e, w.relative_at = at();
      }
    }
  }
  for (const function& f : fns) {
    char line[120];
    std::snprintf(line, sizeof line, "largest relative error %.4f u^2 where the relative part rules (%.0f u^2), at ",
                  worst[f.f].relative, f.c2);
    char ratio[80];
    std::snprintf(ratio, sizeof ratio, "; largest error/bound %.4f, at ", worst[f.f].to_bound);
    report(f.name, line + worst[f.f].relative_at + ratio + worst[f.f].to_bound_at);
  }
}

// --- exp ---------------------------------------------------------------------------

// Arguments for exp, from -746 to 709.79: anywhere, next to multiples of
// ln 2 (where the reduced argument is near zero), next to odd multiples of
// ln2/2 (where k switches and |r| is largest), tiny ones, and next to the
// ends: where the leading part overflows (from e^x = DBL_MAX over
// 2^1024 - 2^970, the least value whose leading part rounds to infinity, to
// 2^1024), where the result's trailing part (e^x < 2^-968), its leading part
// (2^-1022) and then all of it (2^-1074, 2^-1075) underflow; and results from
// 2^-1022 to 2^-1015, whose trailing part rounds to a few units of 2^-1074 and
// may reach half an ulp of the leading part.
class exponents {
 public:
  exponents() {
    mpfr_const_log2(ln2_, MPFR_RNDN);
    mpfr_set_d(v_, DBL_MAX, MPFR_RNDN);
    mpfr_log(ends_[0], v_, MPFR_RNDN);
    mpfr_set_ui_2exp(v_, 1, 1024, MPFR_RNDN);
    mpfr_set_ui_2exp(w_, 1, 970, MPFR_RNDN);
    mpfr_sub(v_, v_, w_, MPFR_RNDN);
    mpfr_log(ends_[1], v_, MPFR_RNDN);
    const long powers[] = {1024, -968, -1022, -1074, -1075};
    for (int i = 0; i < 5; ++i) mpfr_mul_si(ends_[2 + i], ln2_, powers[i], MPFR_RNDN);
    mpfr_set_d(ends_[7], -745.0, MPFR_RNDN);
    mpfr_set_d(ends_[8], 709.78, MPFR_RNDN);
  }

  dd draw(sampler& s) {
    switch (s.integer(0, 7)) {
      case 0:
      case 1: {
        const double hi = -746 + (709.79 + 746) * s.fraction();
        return ddouble::fast_two_sum(hi, hi == 0 ? 0.0 : s.trailing(hi));
      }
      case 2: {  // the double-double or the double nearest k·ln 2, or a few ulps of it off
        mpfr_mul_si(v_, ln2_, s.integer(-1076, 1024), MPFR_RNDN);
        dd x = nearest(v_);
        switch (s.integer(0, 3)) {
          case 0: return x;
          case 1: return {x.hi, 0.0};
          case 2:
            return x.lo == 0 ? x : ddouble::fast_two_sum(x.hi, x.lo + s.integer(-3, 3) * std::ldexp(1.0, std::ilogb(x.lo) - 52));
          default: return ddouble::fast_two_sum(std::nextafter(x.hi, s.sign() * 1e300), x.lo);
        }
      }
      case 3:  // k·ln 2 + t, |t| from 2^-1 down to 2^-120
        mpfr_mul_si(v_, ln2_, s.integer(-1075, 1023), MPFR_RNDN);
        mpfr_add_d(v_, v_, s.sign() * std::ldexp(s.significand(), -s.integer(2, 120)), MPFR_RNDN);
        return nearest(v_);
      case 4:  // (k + 1/2)·ln 2, give or take a little
        mpfr_mul_si(v_, ln2_, 2 * s.integer(-1076, 1023) + 1, MPFR_RNDN);
        mpfr_div_2ui(v_, v_, 1, MPFR_RNDN);
        mpfr_add_d(v_, v_, s.sign() * std::ldexp(s.significand(), -s.integer(20, 110)), MPFR_RNDN);
        return nearest(v_);
      case 5: return s.value(-1000, -2);
      case 6: {  // e^x from 2^-1022 to 2^-1015
        const double hi = -708.4 + 4.9 * s.fraction();
        return ddouble::fast_two_sum(hi, s.trailing(hi));
      }
      default: {  // an end, exactly as the nearest double-double or relatively 2^-20 to 2^-110 off
        mpfr_set(v_, ends_[s.integer(0, 8)], MPFR_RNDN);
        if (s.integer(0, 3) != 0) {
          mpfr_mul_d(w_, v_, s.sign() * std::ldexp(1.0, -s.integer(20, 110)), MPFR_RNDN);
          mpfr_add(v_, v_, w_, MPFR_RNDN);
        }
        return nearest(v_);
      }
    }
  }

 private:
  big ln2_, v_, w_, ends_[9];
};

dd exp_rounded(int mode, const dd& x) {
  std::fesetround(mode);
  const dd r = ddouble::exp(x);
  std::fesetround(FE_TONEAREST);
  return r;
}

struct rounding_mode {
  const char* name;
  int mode;
  double c2;      // the relative bound c, in u²
  int abs_power;  // and the absolute one, 2^abs_power, where the result underflows
};
const rounding_mode rounding_modes[] = {{"exp", FE_TONEAREST, 8, -1074},
                                        {"exp rounded upward", FE_UPWARD, 32, -1073},
                                        {"exp rounded downward", FE_DOWNWARD, 32, -1073}};

TEST(Exponential, WithinItsRelativeAndAbsoluteBoundsInEachRoundingMode) {
  std::vector<dd> xs = {1e-300, -1e-300, 0x1p-1074, -0x1p-1074, 0x1p-60, 1.0, -1.0, 709.78,
                        std::nextafter(709.79, 0.0), -745.0, std::nextafter(-746.0, 0.0)};
  sampler s(27182818);
  exponents e;
  while (xs.size() < 6000) xs.push_back(e.draw(s));

  big x_exact, exact, got, err, limit, t, inf_above, finite_below, trailing_underflows;
  mpfr_set_ui_2exp(trailing_underflows, 1, -968, MPFR_RNDN);
  for (const rounding_mode& m : rounding_modes) {
    failures bad{m.name};
    // +inf from 2^1024·(1 + c) up, finite up to DBL_MAX·(1 - c).
    const double c = std::ldexp(m.c2, -106);
    mpfr_set_ui_2exp(inf_above, 1, 1024, MPFR_RNDN);
    mpfr_mul_d(inf_above, inf_above, 1 + c, MPFR_RNDU);
    mpfr_set_d(finite_below, DBL_MAX, MPFR_RNDN);
    mpfr_mul_d(finite_below, finite_below, 1 - c, MPFR_RNDD);
    double worst_relative = 0, worst_to_bound = 0;
    std::string relative_at, to_bound_at;
    for (const dd& x : xs) {
      const dd r = exp_rounded(m.mode, x);
      set_exact(x_exact, x);
      mpfr_exp(exact, x_exact, MPFR_RNDN);
      const auto at = [&] { return "x = " + hex(x) + " gives " + hex(r); };
      if (std::isinf(r.hi)) {
        if (r.hi < 0 || r.lo != 0 || mpfr_cmp(exact, finite_below) <= 0) bad.add("wrongly infinite: " + at());
        continue;
      }
      if (mpfr_cmp(exact, inf_above) >= 0) {
        bad.add("not infinite: " + at());
        continue;
      }
      if (m.mode == FE_TONEAREST && !normalised(r)) bad.add("not normalised: " + at());
      // c·e^x + 2^abs_power
      mpfr_mul_d(limit, exact, c, MPFR_RNDU);
      mpfr_set_ui_2exp(t, 1, m.abs_power, MPFR_RNDN);
      mpfr_add(limit, limit, t, MPFR_RNDU);
      set_exact(got, r);
      mpfr_sub(err, got, exact, MPFR_RNDN);
      mpfr_abs(err, err, MPFR_RNDN);
      if (std::signbit(r.hi)) bad.add("negative: " + at());
      if (mpfr_cmp(err, limit) > 0)
        bad.add(std::to_string(mpfr_get_d(err, MPFR_RNDN) / mpfr_get_d(exact, MPFR_RNDN) * 0x1p106) + " u^2: " + at());
      mpfr_div(t, err, limit, MPFR_RNDN);
      if (const double q = mpfr_get_d(t, MPFR_RNDN); q > worst_to_bound) worst_to_bound = q, to_bound_at = at();
      if (mpfr_cmp(exact, trailing_underflows) >= 0) {
        mpfr_div(t, err, exact, MPFR_RNDN);
        if (const double q = in_u2(t); q > worst_relative) worst_relative = q, relative_at = at();
      }
    }
    char line[160];
    std::snprintf(line, sizeof line, "largest relative error %.4f u^2 where e^x >= 2^-968 (bound %.0f u^2), at ",
                  worst_relative, m.c2);
    char ratio[80];
    std::snprintf(ratio, sizeof ratio, "; largest error/bound %.4f, at ", worst_to_bound);
    report(m.name, line + relative_at + ratio + to_bound_at);
  }
}

// Beyond the ends, at zero and for NaN the same values in every rounding mode
// (+0, not -0): rounded downward, an overflow of the scaling would give the
// largest double.
TEST(Exponential, ExactBeyondTheEndsAndAtZero) {
  const double inf = HUGE_VAL;
  const std::pair<dd, dd> cases[] = {
      {0.0, 1.0}, {-0.0, 1.0}, {709.79, inf}, {{709.79, -0x1p-50}, inf}, {1e300, inf}, {inf, inf},
      {-746.0, 0.0}, {{-746.0, 0x1p-50}, 0.0}, {-1e300, 0.0}, {-inf, 0.0}};
  for (const rounding_mode& m : rounding_modes) {
    for (const auto& [x, expected] : cases) {
      const dd r = exp_rounded(m.mode, x);
      // The leading part to the bit, the trailing one zero of either sign.
      EXPECT_TRUE(std::bit_cast<std::uint64_t>(r.hi) == std::bit_cast<std::uint64_t>(expected.hi) && r.lo == 0)
          << m.name << ": x = " << hex(x) << " gives " << hex(r);
    }
    EXPECT_TRUE(std::isnan(exp_rounded(m.mode, std::nan("")).hi)) << m.name;
  }
}

// --- Operators, exact operations, comparisons ------------------------------------

// Every operator is its named operation with the operands in the written order.
TEST(Operators, AreTheirNamedOperationsBitForBit) {
  using ddouble::add, ddouble::mul, ddouble::div;
  // Both functions take the full set of operand types so that all rows fit one table, and each row
  // names those it uses. Operands are passed by value, so the compound assignments change only the
  // lambda's own copy.
  struct wiring {
    const char* name;
    std::function<dd(dd, dd, double, float, int)> by_operator, by_name;
  };
  const std::vector<wiring> table = {
      {"dd + dd", [](dd x, dd y, double, float, int) { return x + y; }, [](dd x, dd y, double, float, int) { return add(x, y); }},
      {"dd - dd", [](dd x, dd y, double, float, int) { return x - y; }, [](dd x, dd y, double, float, int) { return add(x, -y); }},
      {"dd * dd", [](dd x, dd y, double, float, int) { return x * y; }, [](dd x, dd y, double, float, int) { return mul(x, y); }},
      {"dd / dd", [](dd x, dd y, double, float, int) { return x / y; }, [](dd x, dd y, double, float, int) { return div(x, y); }},
      {"dd + double", [](dd x, dd, double d, float, int) { return x + d; }, [](dd x, dd, double d, float, int) { return add(x, d); }},
      {"double + dd", [](dd x, dd, double d, float, int) { return d + x; }, [](dd x, dd, double d, float, int) { return add(x, d); }},
      {"dd - double", [](dd x, dd, double d, float, int) { return x - d; }, [](dd x, dd, double d, float, int) { return add(x, -d); }},
      {"double - dd", [](dd x, dd, double d, float, int) { return d - x; }, [](dd x, dd, double d, float, int) { return add(-x, d); }},
      {"dd * double", [](dd x, dd, double d, float, int) { return x * d; }, [](dd x, dd, double d, float, int) { return mul(x, d); }},
      {"double * dd", [](dd x, dd, double d, float, int) { return d * x; }, [](dd x, dd, double d, float, int) { return mul(x, d); }},
      {"dd / double", [](dd x, dd, double d, float, int) { return x / d; }, [](dd x, dd, double d, float, int) { return div(x, d); }},
      {"double / dd", [](dd x, dd, double d, float, int) { return d / x; }, [](dd x, dd, double d, float, int) { return div(dd(d), x); }},
      {"dd + float", [](dd x, dd, double, float f, int) { return x + f; }, [](dd x, dd, double, float f, int) { return add(x, double(f)); }},
      {"float + dd", [](dd x, dd, double, float f, int) { return f + x; }, [](dd x, dd, double, float f, int) { return add(x, double(f)); }},
      {"dd - float", [](dd x, dd, double, float f, int) { return x - f; }, [](dd x, dd, double, float f, int) { return add(x, -double(f)); }},
      {"float - dd", [](dd x, dd, double, float f, int) { return f - x; }, [](dd x, dd, double, float f, int) { return add(-x, double(f)); }},
      {"dd * float", [](dd x, dd, double, float f, int) { return x * f; }, [](dd x, dd, double, float f, int) { return mul(x, double(f)); }},
      {"float * dd", [](dd x, dd, double, float f, int) { return f * x; }, [](dd x, dd, double, float f, int) { return mul(x, double(f)); }},
      {"dd / float", [](dd x, dd, double, float f, int) { return x / f; }, [](dd x, dd, double, float f, int) { return div(x, double(f)); }},
      {"float / dd", [](dd x, dd, double, float f, int) { return f / x; }, [](dd x, dd, double, float f, int) { return div(dd(double(f)), x); }},
      {"dd + int", [](dd x, dd, double, float, int i) { return x + i; }, [](dd x, dd, double, float, int i) { return add(x, double(i)); }},
      {"dd - int", [](dd x, dd, double, float, int i) { return x - i; }, [](dd x, dd, double, float, int i) { return add(x, -double(i)); }},
      {"dd * int", [](dd x, dd, double, float, int i) { return x * i; }, [](dd x, dd, double, float, int i) { return mul(x, double(i)); }},
      {"dd / int", [](dd x, dd, double, float, int i) { return x / i; }, [](dd x, dd, double, float, int i) { return div(x, double(i)); }},
      {"dd += dd", [](dd x, dd y, double, float, int) { return x += y; }, [](dd x, dd y, double, float, int) { return add(x, y); }},
      {"dd -= dd", [](dd x, dd y, double, float, int) { return x -= y; }, [](dd x, dd y, double, float, int) { return add(x, -y); }},
      {"dd *= dd", [](dd x, dd y, double, float, int) { return x *= y; }, [](dd x, dd y, double, float, int) { return mul(x, y); }},
      {"dd /= dd", [](dd x, dd y, double, float, int) { return x /= y; }, [](dd x, dd y, double, float, int) { return div(x, y); }},
      {"dd(float), dd(int)", [](dd, dd, double, float f, int i) { return dd(f) + dd(i); },
       [](dd, dd, double, float f, int i) { return add(dd(double(f), 0.0), dd(double(i), 0.0)); }},
  };
  sampler s(1618);
  for (const auto& w : table) {
    failures bad{w.name};
    for (int n = 0; n < 2000; ++n) {
      const dd x = s.value(-60, 60), y = s.value(-60, 60);
      const double d = s.binary64(-60, 60);
      // Exponents within ±60 are inside the normal range of binary32, so the conversion rounds to
      // 24 bits but cannot overflow or give zero, which matters where f is a divisor.
      const float f = static_cast<float>(s.binary64(-60, 60));
      // Setting the lowest bit makes i odd and therefore nonzero for the division row: 0 becomes 1
      // and -2 becomes -1.
      const int i = s.integer(-1000000, 1000000) | 1;
      const dd a = w.by_operator(x, y, d, f, i), b = w.by_name(x, y, d, f, i);
      if (!same_bits(a, b))
        bad.add("x = " + hex(x) + ", y = " + hex(y) + ", d = " + hex(d) + ", f = " + hex(double(f)) +
                ", i = " + std::to_string(i) + ": " + hex(a) + " instead of " + hex(b));
    }
  }
}

// Negation, scaling by 2^k and the absolute value are exact; the comparisons
// of normalised values agree with the order of their exact values, also
// between neighbours that share the leading part or straddle a midpoint.
TEST(ExactOperations, NegationScalingAbsoluteValueAndComparisons) {
  sampler s(2718);
  big xv, yv, r;
  failures bad{"exact operations and comparisons"};
  for (int n = 0; n < 100000; ++n) {
    const dd x = s.value(-300, 300);
    dd y;
    switch (s.integer(0, 4)) {
      case 0: y = s.value(-300, 300); break;
      case 1: y = x; break;
      // Steps of 2^-106 relative to the leading power of two, about the last bit of a large
      // trailing part. Mostly x.hi is unchanged, so the comparison is decided by lo; an offset of
      // 0 gives equality.
      case 2: y = ddouble::fast_two_sum(x.hi, x.lo + s.integer(-2, 2) * std::ldexp(1.0, std::ilogb(x.hi) - 106)); break;
      case 3: {  // the neighbouring leading part, the value near the midpoint between them
        const double h = std::nextafter(x.hi, s.sign() * 1e300);
        // (x.hi - h)/2 points from the neighbour back to the midpoint, and the factor shifts it by
        // a few units of 2^-53. After renormalisation the leading part is h or x.hi depending on
        // the side, with a trailing part of about half an ulp.
        y = ddouble::fast_two_sum(h, (x.hi - h) / 2 * (1 - std::ldexp(s.integer(-2, 2), -53)));
        break;
      }
      default: y = -x;
    }
    set_exact(xv, x);
    set_exact(yv, y);
    const std::string at = "x = " + hex(x) + ", y = " + hex(y);
    const int c = mpfr_cmp(xv, yv);
    // c carries the sign of the exact difference, so each operator is checked against the matching
    // test of c with 0.
    if ((x == y) != (c == 0) || (x < y) != (c < 0) || (x > y) != (c > 0) || (x <= y) != (c <= 0) ||
        (x >= y) != (c >= 0))
      bad.add("comparisons disagree with " + std::to_string(c) + ": " + at);

    // Values start near 2^±300, so scaling by up to 2^±200 leaves even the lowest trailing bits
    // above the subnormal range, and ldexp can be exact.
    const int k = s.integer(-200, 200);
    const dd neg = -x, scaled = ddouble::ldexp(x, k), abs = ddouble::fabs(x);
    mpfr_neg(r, xv, MPFR_RNDN);
    // yv is reused for the results from here on, so the comparisons with y have to come before
    // this point.
    set_exact(yv, neg);
    const bool neg_ok = mpfr_equal_p(r, yv) && normalised(neg);
    mpfr_mul_2si(r, xv, k, MPFR_RNDN);
    set_exact(yv, scaled);
    const bool scaled_ok = mpfr_equal_p(r, yv) && normalised(scaled);
    mpfr_abs(r, xv, MPFR_RNDN);
    set_exact(yv, abs);
    const bool abs_ok = mpfr_equal_p(r, yv) && normalised(abs);
    if (!neg_ok || !scaled_ok || !abs_ok) bad.add("negation, ldexp(x, " + std::to_string(k) + ") or fabs inexact: " + at);
  }
}

}  // namespace
