// Arcsine, arccosine, arctangent and the two-argument arctangent of a `quad`.
//
// Each takes the binary64 function of the leading part as its first value and
// refines it with one Newton step on the quad sine, cosine or tangent, so
// that the result has double-double accuracy while the binary64 first value
// decides the branch and the quadrant.
#pragma once

#include "trigonometric.hpp"

namespace quadruple_precision {

// arcsin a in [-pi/2, pi/2], for -1 <= a.hi <= 1 (only the leading part is
// tested).  For |a.hi| below 0.866 (the binary32 constant, 0.865999996662139892578125)
// one Newton step on longsin from asin(a.hi); from there on, through
// c = sqrt(1 - a*a) and one step on longcos from acos(c.hi), negated for
// a.hi < 0.  Out of range it writes "  *** Argument outside range for
// longasin ***" and returns (NaN, NaN).  A NaN argument gives NaN without a
// report; a value such as (1, 1e-20) passes the test and gets the report of
// longsqrt.
quad longasin(quad a);

// arccos a in [0, pi], for -1 <= a.hi <= 1.  Below the same threshold one
// Newton step on longcos from acos(a.hi); from there on twice the arcsine of
// c = sqrt((1 - |a|)/2), refined on longsin from asin(c.hi), and for a.hi < 0
// its difference from `pi`.  (1, 0) gives (0, 0) and (-1, 0) gives `pi`
// exactly.  Out of range it writes "  *** Argument outside range for
// longacos ***" and returns (NaN, NaN); NaN arguments as longasin.
quad longacos(quad a);

// arctan a: y = atan(a.hi), then y - (tan y - a) cos^2 y with the quad tangent
// and the binary64 cos^2 y.  Relative error about 1e-31 for |a| up to about 10;
// beyond, the second-order term of the single step, about |a| times the
// square of the binary64 error (|a| x 1e-32), dominates.  An infinite
// argument gives NaN.
quad longatan(quad a);

// The angle of the point (x, y), in the quadrant that the binary64 atan2 of
// the leading parts gives: z = atan2(y.hi, x.hi), then for x.hi != 0 the
// Newton step of longatan on tan z = y/x (error as longatan's for a = y/x).
// For x.hi = 0 the result is the binary64 z with a zero low part.
quad qatan2(quad y, quad x);

// The same under their usual names, found by argument-dependent lookup as the
// functions of operators.hpp are.
inline quad asin(quad a) { return longasin(a); }
inline quad acos(quad a) { return longacos(a); }
inline quad atan(quad a) { return longatan(a); }
inline quad atan2(quad y, quad x) { return qatan2(y, x); }

}  // namespace quadruple_precision
