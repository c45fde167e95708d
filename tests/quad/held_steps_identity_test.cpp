// Two kinds of intermediate values of the operations are kept in 64 bits
// instead of being stored to binary64 and loaded back: the halves of the
// Dekker split in the exact product, and q = a.hi - z in the sums (and, in
// longmul_in_range, for leading parts inside its range, t of the split and lo
// of the exact product as well).  That is
// only allowed because the stores would not change a bit of any result; here
// every result bit of the operations is compared with the steps as stored, on
// many millions of operands: random bit patterns (every exponent, subnormals,
// infinities, NaNs), ordinary magnitudes, ties of the split, sums next to a
// rounding midpoint (where the double rounding differs from one rounding), the
// edges where the split overflows or goes subnormal, results at the edges of
// the range, and every pair of a list of special values.
#include <cfloat>
#include <limits>
#include <vector>

#include "quad/quad_test_support.hpp"

namespace {

using namespace quad_test;
using quadruple_precision::ext;

// exactmul2 with every step stored to binary64, as the steps are written:
// t, a1, a2, c1, c2, hi and lo each rounded where assigned.
[[gnu::noinline]] quad exactmul2_stored(double a, double c) {
  double t = quadruple_precision::constant * ext(a);
  const double a1 = (ext(a) - t) + t;
  const double a2 = ext(a) - a1;
  t = quadruple_precision::constant * ext(c);
  const double c1 = (ext(c) - t) + t;
  const double c2 = ext(c) - c1;
  quad ac;
  ac.hi = ext(a) * c;
  ac.lo = (((ext(a1) * c1 - ac.hi) + ext(a1) * c2) + ext(c1) * a2) + ext(c2) * a2;
  return ac;
}

quad quick_two_sum_stored(double z, double zz) {
  quad r;
  r.hi = ext(z) + zz;
  r.lo = (ext(z) - r.hi) + zz;
  return r;
}

[[gnu::noinline]] quad longmul_stored(quad a, quad c) {
  const quad z = exactmul2_stored(a.hi, c.hi);
  const double zz = (((ext(a.hi) + a.lo) * c.lo) + (ext(a.lo) * c.hi)) + z.lo;
  return quick_two_sum_stored(z.hi, zz);
}

[[gnu::noinline]] quad longdiv_stored(quad a, quad c) {
  const double z = ext(a.hi) / c.hi;
  const quad q = exactmul2_stored(c.hi, z);
  const double zz = ((((ext(a.hi) - q.hi) - q.lo) + a.lo) - ext(c.lo) * z) / (ext(c.hi) + c.lo);
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad longadd_stored(quad a, quad c) {
  const double z = ext(a.hi) + c.hi;
  const double q = ext(a.hi) - z;
  const double zz = (((ext(c.hi) + q) + (ext(a.hi) - (ext(q) + z))) + a.lo) + c.lo;
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad longsub_stored(quad a, quad c) {
  const double z = ext(a.hi) - c.hi;
  const double q = ext(a.hi) - z;
  const double zz = (((ext(q) - c.hi) + (ext(a.hi) - (ext(q) + z))) + a.lo) - c.lo;
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad quad_add_dp_stored(quad x, double v) {
  const double z = ext(x.hi) + v;
  const double q = ext(x.hi) - z;
  const double zz = ((ext(v) + q) + (ext(x.hi) - (ext(q) + z))) + x.lo;
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad quad_sub_dp_stored(quad x, double v) {
  const double z = ext(x.hi) - v;
  const double q = ext(x.hi) - z;
  const double zz = ((ext(q) - v) + (ext(x.hi) - (ext(q) + z))) + x.lo;
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad dp_sub_quad_stored(double v, quad x) {
  const double z = ext(v) - x.hi;
  const double q = ext(v) - z;
  const double zz = ((ext(q) - x.hi) + (ext(v) - (ext(q) + z))) - x.lo;
  return quick_two_sum_stored(z, zz);
}

[[gnu::noinline]] quad mult_quad_dp_stored(quad x, double v) {
  const quad z = exactmul2_stored(x.hi, v);
  const double zz = ext(x.lo) * v + z.lo;
  return quick_two_sum_stored(z.hi, zz);
}

// Compares the operations on one pair of leading parts (trailing parts chosen
// small against them) and counts the mismatches, reporting the first few.
class identity_check {
 public:
  void pair(double a, double c) {
    namespace qp = quadruple_precision;
    compare("exactmul2", a, c, qp::exactmul2(opaque(a), opaque(c)), exactmul2_stored(a, c));
    const quad x(a, a * 0x1p-60), y(c, -c * 0x1.8p-57);
    compare("longmul", a, c, qp::longmul(opaque(x), opaque(y)), longmul_stored(x, y));
    compare("longdiv", a, c, qp::longdiv(opaque(x), opaque(y)), longdiv_stored(x, y));
    compare("mult_quad_dp", a, c, qp::mult_quad_dp(opaque(x), opaque(c)), mult_quad_dp_stored(x, c));
    compare("longadd", a, c, qp::longadd(opaque(x), opaque(y)), longadd_stored(x, y));
    compare("longsub", a, c, qp::longsub(opaque(x), opaque(y)), longsub_stored(x, y));
    compare("quad_add_dp", a, c, qp::quad_add_dp(opaque(x), opaque(c)), quad_add_dp_stored(x, c));
    compare("quad_sub_dp", a, c, qp::quad_sub_dp(opaque(x), opaque(c)), quad_sub_dp_stored(x, c));
    compare("dp_sub_quad", a, c, qp::dp_sub_quad(opaque(a), opaque(y)), dp_sub_quad_stored(a, y));
    pair_in_range(a, c);
    ++pairs_;
  }

  // longmul_in_range against the stored steps of longmul, when both leading
  // parts are inside its range (pairs outside are skipped).
  void pair_in_range(double a, double c) {
    namespace qp = quadruple_precision;
    if (!qp::in_product_range(a) || !qp::in_product_range(c)) return;
    const quad x(a, a * 0x1p-60), y(c, -c * 0x1.8p-57);
    compare("longmul_in_range", a, c, qp::longmul_in_range(opaque(x), opaque(y)), longmul_stored(x, y));
    ++pairs_in_range_;
  }

  void expect_none() const {
    EXPECT_EQ(mismatches_, 0u) << "in " << pairs_ << " pairs";
    EXPECT_GT(pairs_ + pairs_in_range_, 0u);
  }

 private:
  void compare(const char* what, double a, double c, const quad& got, const quad& stored) {
    if (bits(got.hi) == bits(stored.hi) && bits(got.lo) == bits(stored.lo)) return;
    if (++mismatches_ <= 5)
      ADD_FAILURE() << what << "(" << hex(a) << ", " << hex(c) << "): " << same_bits(got, stored).message();
  }

  std::uint64_t pairs_ = 0, pairs_in_range_ = 0;
  std::uint64_t mismatches_ = 0;
};

// A binary64 with the given unbiased exponent (subnormal below -1022), a
// random significand and sign.
double with_exponent(std::mt19937_64& rng, int e) {
  const std::uint64_t mantissa = rng() & 0x000FFFFFFFFFFFFFull;
  const std::uint64_t sign = rng() & 0x8000000000000000ull;
  if (e < -1022) return from_bits(sign | (mantissa >> std::min(-1022 - e, 52)));
  return from_bits(sign | (std::uint64_t(e + 1023) << 52) | mantissa);
}

TEST(HeldStepsIdentity, RandomBitPatterns) {
  std::mt19937_64 rng(20261216);
  identity_check check;
  for (int i = 0; i < 4'000'000; ++i) check.pair(from_bits(rng()), from_bits(rng()));
  check.expect_none();
}

TEST(HeldStepsIdentity, OrdinaryMagnitudes) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> exponent(-60, 60);
  identity_check check;
  for (int i = 0; i < 4'000'000; ++i) check.pair(with_exponent(rng, exponent(rng)), with_exponent(rng, exponent(rng)));
  check.expect_none();
}

// Significands whose low bits are exactly half a unit of the split's grid (and
// one unit beside it), where the split's rounding is a tie.
TEST(HeldStepsIdentity, TiesOfTheSplit) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> exponent(-1022, 1023);
  identity_check check;
  for (int i = 0; i < 2'000'000; ++i) {
    double v[2];
    for (double& x : v) {
      const int shift = 25 + int(rng() % 3);  // the half unit of a 26- or 27-bit split, and one beside
      const std::uint64_t low = (std::uint64_t{1} << shift) + (rng() % 3) - 1;
      const std::uint64_t mask = (std::uint64_t{1} << (shift + 1)) - 1;
      const std::uint64_t b = bits(with_exponent(rng, exponent(rng)));
      x = from_bits((b & ~mask) | (low & mask));
    }
    check.pair(v[0], v[1]);
  }
  check.expect_none();
}

// Sums within a few 2^-64 units of the last place of a rounding midpoint,
// where rounding to 64 and then to 53 bits differs from one rounding: c is
// (2^(e+1) - r ulp) + half an ulp of a + a few units of c's last place, for
// every exponent distance e from 30 below a to 2 below, and the same with
// the roles and signs exchanged.
TEST(HeldStepsIdentity, SumsNextToAMidpoint) {
  std::mt19937_64 rng(17);
  identity_check check;
  for (int i = 0; i < 2'000'000; ++i) {
    const int e = -30 + int(rng() % 28);
    const double a = 1.0 + double(rng() >> 12) * 0x1p-52;
    const long double below_power = std::ldexp(1.0L, e + 53) - double(rng() % 8);
    const long double last_places = double(int(rng() % 9) - 4) * std::ldexp(1.0L, e - 52);
    const long double c = below_power * 0x1p-52L + 0x1p-53L + last_places;
    const double cd = double(c);
    if (static_cast<long double>(cd) != c) continue;
    const double sa = (rng() & 1) ? -a : a, sc = (rng() & 1) ? -cd : cd;
    check.pair(sa, sc);
    check.pair(sc, sa);
  }
  check.expect_none();
}

// Where (2^38 + 1) a overflows (|a| near 2^986), where it is subnormal
// (|a| near 2^-1060), subnormal factors, and products whose low part or whole
// value leaves the normal range.
TEST(HeldStepsIdentity, EdgesOfTheRange) {
  std::mt19937_64 rng(13);
  identity_check check;
  const auto near = [&](int centre, int spread) {
    std::uniform_int_distribution<int> e(centre - spread, centre + spread);
    return with_exponent(rng, e(rng));
  };
  std::uniform_int_distribution<int> any(-1074, 1023);
  for (int i = 0; i < 500'000; ++i) {
    check.pair(near(985, 2), with_exponent(rng, any(rng)));
    check.pair(with_exponent(rng, any(rng)), near(985, 2));
    check.pair(near(-1060, 3), with_exponent(rng, any(rng)));
    check.pair(with_exponent(rng, any(rng)), near(-1060, 3));
    check.pair(near(-1050, 25), near(0, 60));
    const int e = any(rng);
    check.pair(with_exponent(rng, e), near(-1000 - e, 80));  // products from 2^-1080 to 2^-920
    check.pair(with_exponent(rng, e), near(1023 - e, 2));    // products near the overflow
    check.pair(near(1023, 1), near(1023, 1));                 // sums near the overflow
    check.pair(near(1023, 0), near(970, 2));
  }
  // The doubles next to the overflow threshold of the split, one by one.
  const double threshold = DBL_MAX / 274877906945.0;
  double a = threshold;
  for (int i = 0; i < 2000; ++i) a = std::nextafter(a, 0.0);
  for (int i = 0; i < 4000; ++i, a = std::nextafter(a, INFINITY)) {
    check.pair(a, 1.5);
    check.pair(-0.75, -a);
    check.pair(DBL_MAX, -std::ldexp(a, -16));  // DBL_MAX minus just under half its ulp
  }
  check.expect_none();
}

TEST(HeldStepsIdentity, RangeOfTheProductWithMoreHeldSteps) {
  namespace qp = quadruple_precision;
  struct {
    double value;
    bool inside;
  } const cases[] = {{1.0, true},
                     {-1.5, true},
                     {0x1p-485, true},
                     {-0x1p-485, true},
                     {std::nextafter(0x1p-485, 0.0), false},
                     {std::nextafter(0x1p485, 0.0), true},
                     {-std::nextafter(0x1p485, 0.0), true},
                     {0x1p485, false},
                     {0.0, false},
                     {-0.0, false},
                     {DBL_TRUE_MIN, false},
                     {DBL_MIN, false},
                     {DBL_MAX, false},
                     {INFINITY, false},
                     {-INFINITY, false},
                     {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) EXPECT_EQ(qp::in_product_range(c.value), c.inside) << hex(c.value);
}

// longmul_in_range on leading parts inside its range: every exponent of it,
// its edges, ties of the split, products whose low part is subnormal (the
// exponents adding up to about -970) or near the top of the range.
TEST(HeldStepsIdentity, ProductsInsideTheRange) {
  std::mt19937_64 rng(19);
  std::uniform_int_distribution<int> inside(-485, 484);
  identity_check check;
  for (int i = 0; i < 3'000'000; ++i) check.pair_in_range(with_exponent(rng, inside(rng)), with_exponent(rng, inside(rng)));
  const int edges[] = {-485, -484, 483, 484};
  for (int i = 0; i < 500'000; ++i) {
    check.pair_in_range(with_exponent(rng, edges[rng() % 4]), with_exponent(rng, inside(rng)));
    check.pair_in_range(with_exponent(rng, edges[rng() % 4]), with_exponent(rng, edges[rng() % 4]));
    const int e = inside(rng);
    check.pair_in_range(with_exponent(rng, e), with_exponent(rng, -970 - e + int(rng() % 12)));
    check.pair_in_range(with_exponent(rng, e), with_exponent(rng, 968 - e - int(rng() % 4)));
    check.pair_in_range(from_bits(rng()), from_bits(rng()));
  }
  for (int i = 0; i < 1'000'000; ++i) {
    double v[2];
    for (double& x : v) {
      const int shift = 25 + int(rng() % 3);
      const std::uint64_t low = (std::uint64_t{1} << shift) + (rng() % 3) - 1;
      const std::uint64_t mask = (std::uint64_t{1} << (shift + 1)) - 1;
      x = from_bits((bits(with_exponent(rng, inside(rng))) & ~mask) | (low & mask));
    }
    check.pair_in_range(v[0], v[1]);
  }
  check.expect_none();
}

TEST(HeldStepsIdentity, EveryPairOfSpecialValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0,
                                1.0,
                                2.0,
                                0.5,
                                3.0,
                                0.1,
                                1.0 - 0x1p-53,
                                1.0 + 0x1p-52,
                                1.0 + 0x1p-26,
                                1.0 + 0x1p-27,
                                0x1.fffffffffffffp0,
                                0x1.0000018p0,
                                DBL_MAX,
                                DBL_MIN,
                                DBL_TRUE_MIN,
                                DBL_MIN - DBL_TRUE_MIN,
                                0x1p-1060,
                                0x1p986,
                                0x1p985,
                                0x1p-537,
                                0x1p511,
                                INFINITY,
                                nan,
                                -nan,
                                from_bits(0x7FF0000000000001),  // signalling NaN
                                from_bits(0x7FF8DEADBEEF0001)};
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) values.push_back(-values[i]);
  identity_check check;
  for (double a : values)
    for (double c : values) check.pair(a, c);
  check.expect_none();
}

}  // namespace
