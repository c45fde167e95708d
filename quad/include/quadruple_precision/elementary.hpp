// Square root, exponential, natural logarithm and powers of a `quad`.
//
// Each starts from a binary64 first value (the square root, the binary64
// logarithm, or a rational approximation evaluated in quad arithmetic) and
// corrects it with the quad operations, to double-double accuracy.
#pragma once

#include "mixed_arithmetic.hpp"

namespace quadruple_precision {

// sqrt(a): one Newton correction of the 64-bit root of a.hi rounded to
// binary64; (0, 0) for a.hi = 0.  For a.hi < 0 it writes the line
// "  *** Negative argument for longsqrt ***" and returns (NaN, NaN).
quad longsqrt(quad a);

// e^x: reduction by ln 2 (the multiple taken through binary32), (9, 9) Pade
// approximant of the halved remainder, squaring and scaling.  Relative error
// about 1e-31 for moderate x.  Beyond binary64 the components overflow or
// underflow as scaling makes them; where x/ln 2 no longer fits a 32-bit
// integer (|x| >= about 1.49e9) the result is (+inf, 0), or (0, 0) for x < 0.
quad longexp(quad x);

// ln x: one Newton step y - 2(e^y - x)/(e^y + x) from y = binary64 ln x.hi.
// The argument is not tested (x.hi <= 0 propagates -inf or NaN).
quad longlog(quad x);

// a^i by binary powering for 1 <= |i| <= 1023 (with guards on the exponent
// sum), through the logarithm for |i| >= 1024; (1, 0) for i = 0.  An overflow
// writes "  ** Exponential overflow in routine QUAD_POW_INT **" and returns the
// product accumulated so far (not inverted for i < 0), or (NaN, NaN) when no
// factor has been taken yet or on the logarithm route.
quad quad_pow_int(quad a, int i);

// a^r = e^(ln a * r) for a.hi > 0, (0, 0) for a.hi = 0 or NaN.  A negative base
// writes "  *** Error: attempt to raise negative quad. prec. number to a real
// power ***" and gives (0, 0).  The same for the next two.
quad quad_pow_real(quad a, float r);
quad quad_pow_dp(quad a, double d);
quad quad_pow_quad(quad a, quad q);

}  // namespace quadruple_precision
