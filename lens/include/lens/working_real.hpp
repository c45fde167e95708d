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
// What is not the same expression in both builds lives in the binding
// working_real<R>, one specialisation per type:
//
//   program_name                 name used in messages
//   square_of_typed(v)           a2 and f2 from the typed binary64 a and f
//   shell_radius(m, a, ammax)    r(m)
//   read_final_angle(console)    the last angle (one line, or two for a pair)
//   clock_starts_early           the clock starts before the angle step (else
//                                after on_angle_step)
//   on_angle_step(console, d)    what the dialogue does once agdel is known
//   unit_roundoff                the relative precision of one operation, to
//                                which the recurrence start is chosen
//   to_binary64(v)               the value stored into a binary64
//   printed(v)                   the value the table and the report print
//   reports_nmax                 the report has an "nmax = " line
//   writes_pair_record           the diagnostic pair record of mp = 9
//   exponent_limit, binary_exponent(v), magnitude(v), scaled(v, k)
//                                the range the pairwise product is kept in
//                                and the exact power-of-two scaling that keeps it
//   angle_lanes                  how many angles the angle sums take side by
//                                side (a schedule only: every value the same)
//   checked_products             products for the hot loops, exact or exact
//                                within a range they check (lens/products.hpp)
//   exact_integer                the type that holds the orders l and l+1 of
//                                the angle sums (the same value as R)
//   keeps_orders_over_shells     l/x(m), l/y(m) formed once per order for the
//                                upward tables, or where used
#pragma once

namespace orbisca {

template <class R>
struct working_real;

}  // namespace orbisca
