// Conversion between a `quad` and decimal text.
//
// Both cut the number into pieces that binary64 holds exactly (15-digit
// integers on output, digit groups of 9 characters on input), convert each
// piece with a formatted number conversion and do the scaling and
// accumulation in quad arithmetic.  Both report through a status `ier`,
// never through the console, and never stop.
//
// The texts are fixed-length character fields in the manner of Fortran: the
// output is written into a caller's field whose length is the size of the
// span and padded with blanks (no terminating NUL); the input is the whole
// view, trailing blanks being padding.
#pragma once

#include <span>
#include <string_view>

#include "quad_type.hpp"

namespace quadruple_precision {

// Minimum length of the field of quad_string.
inline constexpr std::size_t quad_string_min_length = 36;

// Writes value into the field `string` as a point, 30 significant digits,
// the letter E and the decimal exponent with at least two digits, a minus
// sign before the point for a negative value: value = +-0.d1...d30 x 10^x.
// pi gives ".314159265358979323846264338328E01".  Where the last 15 digits
// round up into the integer digits the text has 31 digits ("." + a 1 and 30
// zeros).  Text beyond the field is cut off, the rest padded with blanks:
// 36 characters hold every text but those of a negative value with an
// exponent of three digits, 38 hold any.
//   ier = 0  written; also " 0.00" for value.hi = 0 (lo not examined), and
//            "NaN", "Infinity" or "-Infinity" for a value that is not finite
//            (a NaN component, or an infinite one);
//   ier = 1  the field has fewer than 36 characters: it holds "***" (as much
//            of it as fits) and nothing else is done.
// The decimal exponent is taken from the binary64 log10 of value.hi, and
// corrected where that lands a decade off (just below a power of ten).  The
// value is brought to 15 integer digits by e^(n ln 10) in quad arithmetic,
// whose relative error grows with |n| as the argument n ln 10 loses low bits:
// the digits written are those of value to within a relative 1e-29 for
// exponents within +-100, 2e-29 over the whole binary64 range.
void quad_string(quad value, std::span<char> string, int& ier);

// Reads the decimal text `string`: leading blanks, an optional sign, digits
// with at most one point, and an optional exponent of one of the letters
// D, d, E, e followed by an integer of at most four characters (the letter is
// looked for among the last five characters of the text only).  Of more than
// 50 significant characters the first 50 are kept, with the exponent part of
// the whole text copied over their end.  The digits are read in groups of 9,
// accumulated exactly in quad arithmetic, and scaled by powers of ten.
//   ier = 0  converted;
//   ier = 1  more than 50 characters and no point among the kept ones:
//            value = (0, 0);
//   ier = 2  a part of the text cannot be converted: a digit group (value
//            holds the groups read before it, unsigned and unscaled; an
//            empty or all-blank text gives (0, 0)), or the exponent after the
//            letter is empty or not an integer (value holds all the digits,
//            signed but not scaled).
void string_quad(std::string_view string, quad& value, int& ier);

}  // namespace quadruple_precision
