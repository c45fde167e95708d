// The double-double number `quad`, the module's scalar constants and its
// named `quad` constants.
//
// Evaluation model.  Every floating-point expression of the module is
// evaluated in the x87 80-bit extended format (64-bit significand, round to
// nearest even, exceptions masked), and a value is rounded to binary64 only
// where it is stored: into a `double` variable, into a field of a `quad`, or
// into a `double` argument of a call.  On x86-64 GCC evaluates `long double`
// with the x87 unit and `double` with SSE, so each step is written as one
// `ext` (long double) expression stored into a double:
//
//     const double z = ext(a.hi) + c.hi;
//
// where the first operand of every innermost operation is widened, so that no
// operation of the expression is performed in binary64.  The double rounding
// at the store (64 bits, then 53) is part of the model; the exact product
// `exactmul2` depends on it.  A few intermediates are kept in 64 bits where
// storing them could not change a bit of any result (the halves of the split
// in `exactmul2`, q in the sums, and t and lo of the product in
// `longmul_in_range`, for operands inside its range); each such place says
// why.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// The arithmetic procedures are small fixed sequences called from very large
// loop bodies, where GCC's inliner would otherwise give up on some of them: they
// are always inlined.
#define QUADRUPLE_PRECISION_INLINE [[gnu::always_inline]] inline

namespace quadruple_precision {

// The 80-bit extended format in which the module's expressions are evaluated.
using ext = long double;
static_assert(std::numeric_limits<ext>::digits == 64, "the double-double module needs the x87 80-bit extended format");
static_assert(std::numeric_limits<double>::digits == 53 && std::numeric_limits<double>::is_iec559);

// Kind number of binary64 reals.
inline constexpr int dp = 8;
// Significand bits of binary64.
inline constexpr int nbits = 53;
// Splitting factor 2^38 + 1 of the exact product (bits 0x4250000000004000).
inline constexpr double constant = 274877906945.0;
inline constexpr double one = 1.0;
inline constexpr double zero = 0.0;

// A double-double number: the value is the exact sum hi + lo.  Results of the
// arithmetic are normalised (|lo| <= half an ulp of hi, a little more where the
// double rounding of the evaluation model applies); no operation requires its
// operands to be.
struct quad {
  double hi = 0.0;
  double lo = 0.0;

  constexpr quad() = default;
  // The pair (hi, lo) stored unchanged.
  constexpr quad(double hi_part, double lo_part) : hi(hi_part), lo(lo_part) {}
  // Conversions from the built-in numbers (quad_eq_int, quad_eq_real,
  // quad_eq_dp).  Explicit, so that a mixed expression always goes through its
  // own mixed-mode procedure and never through a silent conversion.
  constexpr explicit quad(int i);
  constexpr explicit quad(float r);
  constexpr explicit quad(double d);

  // Assignments from the built-in numbers (quad_eq_int, quad_eq_real, quad_eq_dp).
  constexpr quad& operator=(int i);
  constexpr quad& operator=(float r);
  constexpr quad& operator=(double d);

  // Conversions to the built-in numbers (int_eq_quad, real_eq_quad,
  // dp_eq_quad): the leading part only.
  explicit operator int() const;
  explicit operator float() const;
  explicit operator double() const;
};

namespace detail {
constexpr quad quad_from_bits(std::uint64_t hi, std::uint64_t lo) {
  return quad(std::bit_cast<double>(hi), std::bit_cast<double>(lo));
}
}  // namespace detail

// Named constants, bit for bit.  Several are not normalised (|lo| above half an
// ulp of hi); they are used exactly as stored.
inline constexpr quad pi = detail::quad_from_bits(0x400921FB54442D18, 0x3CA1A62633145C06);
inline constexpr quad piby2 = detail::quad_from_bits(0x3FF921FB54442D1A, 0xBCBB9676733AE8FF);
inline constexpr quad piby3 = detail::quad_from_bits(0x3FF0C152382D7367, 0xBCB7B9A44CD1F0AB);
inline constexpr quad piby4 = detail::quad_from_bits(0x3FE921FB54442D19, 0xBC972CECE675D1FC);
inline constexpr quad piby6 = detail::quad_from_bits(0x3FE0C152382D7367, 0xBCA7B9A44CD1F0A9);
inline constexpr quad twopi = detail::quad_from_bits(0x401921FB54442D18, 0x3CB1A62633145C08);
inline constexpr quad ln_pi = detail::quad_from_bits(0x3FF250D048E7A1BC, 0x3CB0BD5F956C6A84);
inline constexpr quad sqrtpi = detail::quad_from_bits(0x3FFC5BF891B4EF6B, 0xBC9618F13EB7CA8A);
inline constexpr quad fact_pt5 = detail::quad_from_bits(0x3FEC5BF891B4EF6C, 0xBCA5863C4FADF2A4);
inline constexpr quad sqrt2pi = detail::quad_from_bits(0x40040D931FF62707, 0xBCC69A835BE0518F);
inline constexpr quad lnsqrt2pi = detail::quad_from_bits(0x3FED67F1C864BEB5, 0xBC865B5A1B7FF5E0);
inline constexpr quad one_on2pi = detail::quad_from_bits(0x3FC45F306DC9C881, 0x3C8A53F84EAFA3EA);
inline constexpr quad two_on_rtpi = detail::quad_from_bits(0x3FF20DD750429B6F, 0xBCBEE51C56EB0129);
inline constexpr quad deg2rad = detail::quad_from_bits(0x3F91DF46A2529D3A, 0xBC4D47C4E82645B0);
inline constexpr quad rad2deg = detail::quad_from_bits(0x404CA5DC1A63C1F8, 0xBCE1E7AB456405F8);
inline constexpr quad ln2 = detail::quad_from_bits(0x3FE62E42FEFA39F0, 0xBC9950D871319FF0);
inline constexpr quad ln10 = detail::quad_from_bits(0x40026BB1BBB55516, 0xBCAF48AD494EA3E8);
inline constexpr quad log2e = detail::quad_from_bits(0x3FF71547652B8301, 0xBCC7444178012F98);
inline constexpr quad log10e = detail::quad_from_bits(0x3FDBCB7B1526E510, 0xBC9000AE48A18BAC);
inline constexpr quad log2_10 = detail::quad_from_bits(0x400A934F0979A371, 0x3CA7F2495FB7FA6D);
inline constexpr quad log10_2 = detail::quad_from_bits(0x3FD34413509F79FF, 0xBC49DC1DA994FD23);
inline constexpr quad euler = detail::quad_from_bits(0x3FE2788CFC6FB61A, 0xBCA0B65C8380FDFD);
inline constexpr quad e = detail::quad_from_bits(0x4005BF0A8B145769, 0x3CA4D57EE2B10139);
inline constexpr quad sqrt2 = detail::quad_from_bits(0x3FF6A09E667F3BCC, 0x3CA21165F626CDD6);
inline constexpr quad sqrt3 = detail::quad_from_bits(0x3FFBB67AE8584CA9, 0x3CB73B25742D707A);
inline constexpr quad sqrt10 = detail::quad_from_bits(0x40094C583ADA5B54, 0xBCC6DFB5D437CF32);

}  // namespace quadruple_precision
