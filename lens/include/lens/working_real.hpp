// The working real of the scattering computation.
//
// The lens code is written once over a number type R and reads like the
// mathematics: R + R, float * R, double / R, -R, sqrt, cos, tan, pow(R, float).
// Every literal constant enters as a float (binary32) and every order or
// binary64 input as a double, so that each operation of the double-double
// build is the mixed operation of that operand type, with its operands in the
// order written.  An expression such as `alx - 1.0f / (ex + alx)` gives, for
// the extended build, exactly the value of the same operations rounded once
// each in the 80-bit format: one IEEE addition or multiplication is
// commutative and negation is exact.
//
// What is not the same expression in every build lives in two bindings, one
// specialisation per type each:
//
// working_real<R>, what decides the bits:
//   unit_roundoff                the relative precision of one operation, to
//                                which the recurrence start is chosen
//   function_argument_units,     the errors of sin, cos and tan that no
//   function_value_units,        rounding direction moves (their tables and
//   table_error_units(z)         constants), in units u: each is the function
//                                at an argument within the first (relative)
//                                of its own, within the second of its value
//                                (relative) and, for sin and cos, within the
//                                third (absolute; tan is their quotient)
//                                (lens/shared_errors.hpp)
//   last_place(v)                the unit of the last place of v's last part,
//                                the least move that changes v
//   reading_error_units          how far a further run of an error estimate
//                                moves a decimal number as read, in units u
//                                (lens/decimal_reading.hpp)
//   further_runs,                the further runs of an error estimate, and the
//   further_run_margin           factor on the largest of their differences that
//                                stands for the error (lens/src/estimate_impl.hpp)
//   square_of_typed(v)           a2 and f2 from the typed binary64 a and f
//   shell_radius(m, a, ammax)    r(m)
//   to_binary64(v)               the value stored into a binary64
//   pi()                         π correctly rounded (the physical model)
//   exponent_limit, binary_exponent(v), magnitude(v), scaled(v, k)
//                                the range the pairwise product is kept in
//                                and the exact power-of-two scaling that keeps it
//   checked_products             products for the hot loops, exact or exact
//                                within a range they check (lens/products.hpp)
//   exact_integer                the type that holds the orders l and l+1 of
//                                the angle sums (the same value as R)
//
// schedule<R>, knobs of the schedule that never change a value:
//   angle_lanes                  how many angles the angle sums take side by side
//   keeps_orders_over_shells     l/x(m), l/y(m) formed once per order for the
//                                upward tables, or where used
//
// What a program shows of a working real (its name, how a value is printed)
// belongs to that program, not here.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace orbisca {

template <class R>
struct working_real;

// Unbiased exponent of a normal binary64 value, read from its bits; 0 for
// zero, subnormal, infinite and NaN values (the leading part of a
// double-double tells its exponent).
inline int binary64_exponent(double v) {
  const int e = static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff);
  return e == 0 || e == 0x7ff ? 0 : e - 1023;
}

// The unit of the last place of a double-word hi + lo: of lo, or below hi's
// last place when lo is zero.
inline double double_word_last_place(double hi, double lo) {
  if (hi == 0 || !std::isfinite(hi)) return 0;
  return lo != 0 ? std::ldexp(1.0, std::ilogb(lo) - 52) : std::ldexp(1.0, std::ilogb(hi) - 105);
}

template <class R>
struct schedule;

// What the lens code asks of a working real and its bindings.
template <class R>
concept working_real_type = std::copyable<R> && requires(R x, const R y, float f, double d, int m) {
  R(f);
  R(d);
  { y + y } -> std::convertible_to<R>;
  { y - y } -> std::convertible_to<R>;
  { y * y } -> std::convertible_to<R>;
  { y / y } -> std::convertible_to<R>;
  { -y } -> std::convertible_to<R>;
  { f * y } -> std::convertible_to<R>;
  { y * f } -> std::convertible_to<R>;
  { y + f } -> std::convertible_to<R>;
  { f + y } -> std::convertible_to<R>;
  { f / y } -> std::convertible_to<R>;
  { y / f } -> std::convertible_to<R>;
  { d + y } -> std::convertible_to<R>;
  { y * d } -> std::convertible_to<R>;
  { d / y } -> std::convertible_to<R>;
  { y / d } -> std::convertible_to<R>;
  { sqrt(y) } -> std::convertible_to<R>;
  { cos(y) } -> std::convertible_to<R>;
  { tan(y) } -> std::convertible_to<R>;
  { pow(y, f) } -> std::convertible_to<R>;
  { working_real<R>::unit_roundoff } -> std::convertible_to<double>;
  { working_real<R>::function_argument_units } -> std::convertible_to<double>;
  { working_real<R>::function_value_units } -> std::convertible_to<double>;
  { working_real<R>::table_error_units(d) } -> std::convertible_to<double>;
  { working_real<R>::reading_error_units } -> std::convertible_to<double>;
  { working_real<R>::further_runs } -> std::convertible_to<int>;
  { working_real<R>::further_run_margin } -> std::convertible_to<double>;
  { working_real<R>::last_place(y) } -> std::convertible_to<double>;
  { working_real<R>::square_of_typed(d) } -> std::convertible_to<R>;
  { working_real<R>::shell_radius(m, d, y) } -> std::convertible_to<R>;
  { working_real<R>::to_binary64(y) } -> std::convertible_to<double>;
  { working_real<R>::pi() } -> std::convertible_to<R>;
  { working_real<R>::exponent_limit } -> std::convertible_to<int>;
  { working_real<R>::binary_exponent(y) } -> std::convertible_to<int>;
  { working_real<R>::magnitude(y) } -> std::convertible_to<long double>;
  { working_real<R>::scaled(y, m) } -> std::convertible_to<R>;
  typename working_real<R>::checked_products;
  typename working_real<R>::exact_integer;
  { schedule<R>::angle_lanes } -> std::convertible_to<int>;
  { schedule<R>::keeps_orders_over_shells } -> std::convertible_to<bool>;
};

// A working real compiled for a particular processor says so before it runs.
template <class R>
void check_processor() {
  if constexpr (requires { working_real<R>::check_processor(); }) working_real<R>::check_processor();
}

}  // namespace orbisca
