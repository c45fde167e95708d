// Fixed-width text fields of the console dialogue and of the table file:
// the input fields "(f14.6)" and "(I8)", and the output fields Fw.d, Ew.d,
// Iw, the G editing of the echo line and the free format of the pair record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbisca {

// A field that cannot be read.  what() is the run-time text the programs
// print: "Bad value during floating point read", "Bad value during integer
// read" or "Value overflowed during integer read".
class field_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- input ---------------------------------------------------------------

// Real field read with edit (f14.6): the first 14 characters of the line
// (shorter lines padded with blanks), blanks ignored, a comma ends the field.
// Sign, digits, optional point, optional exponent (E, D, e, d, or a sign right
// after the digits).  Without a decimal point the digit string is scaled by
// 10^-6.  An all-blank field is 0.  Correctly rounded to the target.
double read_real_field(std::string_view line);
long double read_real_field_extended(std::string_view line);

// The conversion those fields end in, once the field's rules have made a
// decimal number of it: the text as strtod and strtold read it, correctly
// rounded to the 80-bit format.  orbisca-cli reads the last angle of an
// extended run with it, so that it is the value orbisca-ext reads.
long double extended_of_decimal(const std::string& text);

// Whether a readable real field was scaled by 10^-6: it holds digits and no
// decimal point ("5" reads as 0.000005).
bool real_field_without_point(std::string_view line);

// Integer field read with edit (I8): the first 8 characters, blanks ignored,
// an optional sign and digits; an all-blank field is 0.
std::int32_t read_integer_field(std::string_view line);

// ---- output --------------------------------------------------------------

// Fw.d: fixed notation with d decimals, right-justified in w characters.  The
// value is rounded to 23 significant digits first, and that digit string is
// cut after the d-th decimal, rounding the magnitude up on a next digit of 5
// or more.  A leading zero before the point (left out only when the field
// has no room for it, as in ".500" for F4.3); -0.0 keeps its sign; a value
// that does not fit fills the field with asterisks; NaN, Infinity, -Infinity
// right-justified.
std::string format_fixed(long double value, int width, int decimals);

// Ew.d: 0.d1...dd followed by E+ee (|e| <= 99) or +eee (100 <= |e| <= 999),
// right-justified; digits correctly rounded (ties to even); a larger exponent
// fills the field with asterisks; zero is 0.000...E+00.  The zero before the
// point is left out only when the field has no room for it.
std::string format_exponent(long double value, int width, int digits);

// Iw: right-justified integer, asterisks when it does not fit.
std::string format_integer(long long value, int width);

// 1PG25.17E3 of a binary64: fixed notation with 17 significant digits in 20
// characters plus 5 blanks when the rounded magnitude is 0 or in [0.1, 1e17),
// otherwise d.dddddddddddddddd E+eee right-justified in 25 characters.
std::string format_general_17(double value);

// One 80-bit value in the 29-character free format of the console trace.
std::string format_free_extended(long double value);

}  // namespace orbisca
