// The results of orbisca-cli as text: the table of the dialogue programs, CSV
// or JSON with every digit of the working real, and the efficiencies.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "apps/cli/cli_options.hpp"
#include "apps/printed_value.hpp"
#include "io/output_file.hpp"
#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca::cli {

// Every digit the working real carries: 21 significant digits of an 80-bit
// value (its 64-bit significand read back from them), 32 of a double-double (its two parts summed in 113 bits, which holds
// them to 2 digits beyond the 32nd).  NaN and infinities as "nan", "inf".
inline std::string all_digits(long double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.20Le", v);
  return text;
}

// 32 significant digits of hi + lo, summed in binary128 (113 bits).
std::string double_double_digits(double hi, double lo);

inline std::string all_digits(const ddouble::dd& v) { return double_double_digits(v.hi, v.lo); }
#if ORBISCA_HAVE_X87
inline std::string all_digits(const quadruple_precision::quad& v) { return double_double_digits(v.hi, v.lo); }
#endif

// Whether all_digits writes v as digits, not as "nan", "inf" or "-inf": a
// double-word value is finite when both parts are (two finite binary64
// parts sum in binary128 without overflow).
inline bool is_finite(long double v) { return std::isfinite(v); }
inline bool is_finite(const ddouble::dd& v) { return std::isfinite(v.hi) && std::isfinite(v.lo); }
#if ORBISCA_HAVE_X87
inline bool is_finite(const quadruple_precision::quad& v) { return std::isfinite(v.hi) && std::isfinite(v.lo); }
#endif

// The text of rows 0 ... count-1, row(n) each, formed in blocks of rows on
// up to `threads` threads (0: every core the process may use) and joined in
// order: the bytes one thread gives.  (Turning a double-double into decimal
// digits is the slow part of writing a table.)
std::string joined_rows(std::size_t count, unsigned threads, const std::function<std::string(std::size_t)>& row);

// A binary64 input value, shortest text that reads back as it.
std::string shown_input(double v);
// A number of the input as typed, or its binary64 value.
std::string shown_input(const number& v);

// The parameters of the run, name and value, as every header shows them.
std::vector<std::pair<std::string, std::string>> parameters(const options& o);

// A text as a line of a CSV header shows it: control characters and the
// backslash as \xHH, so that a value cannot end the line or begin another.
std::string header_text(const std::string& s);

// A text as a JSON string.
std::string json_string(const std::string& s);

// The significant digits of `digits` (a value as d.ddd...e+XX, as
// all_digits writes it) that the error bound `error` vouches for: the value
// rounded to the unit 10^k of the least power of ten with 10^k >= 2·error,
// so that |printed - true| <= 10^k/2 + error <= 10^k, one unit of the last
// digit printed.  A value the bound leaves no digit of is 0 or ±1 in that
// unit ("0e-31"); an error that is not a finite number leaves "nan".
std::string vouched_digits(const std::string& digits, double error);

// A value as the options ask: every digit, or those its error vouches for.
std::string printed_digits(const options& o, const std::string& digits, double error);

// An error bound as printed beside a value (--digits all): 3 digits.
std::string error_digits(double error);

// One efficiency or cross section as printed: its name, its value with the
// digits the options ask for and, with --digits all, its error.
struct efficiency_entry {
  std::string name, value, error;
};
using efficiency_entries = std::vector<efficiency_entry>;

// Columns beside those of every table (--mueller): their names and, per
// angle, their fields as printed.
struct extra_columns {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  std::string header;  // a line of the header: name and text
  std::string header_value;
};

// The Mueller elements, dCsca/dOmega and the phase function of a result, as
// columns (with their errors where the options print them).
template <class R>
extra_columns mueller_columns(const options& o, const scattering<R>& result, const scattering_errors& errors);

// The text of the results in the chosen format (table, csv or json), with
// the errors of the values where the options print them, and in CSV and JSON
// the efficiencies where given.
template <class R>
std::string results_text(const options& o, const scattering<R>& result, const scattering_errors* errors = nullptr,
                         const efficiency_entries* efficiencies = nullptr, const extra_columns* extra = nullptr);

// A real sphere's efficiencies (Qext, Qsca, Qback, g, Qabs), Qpr = Qext -
// g·Qsca and the cross sections π·a²·Q in µm² (a the outer radius, π the
// model's), each with its error bound.
template <class R>
efficiency_entries efficiency_entries_of(const options& o, const scattering<R>& result,
                                         const efficiencies<double>& errors);

// An absorbing sphere's efficiencies and cross sections.
template <class R>
efficiency_entries absorbing_efficiency_entries(const options& o, const absorbing_efficiencies<R>& q,
                                                const absorbing_efficiencies<double>& errors);

// The efficiencies where no table is written: one "NAME = value" a line
// (and "NAME_err = error"), or, where --format csv or json is named, a CSV
// header and row or a JSON object with the header of the table's.
template <class R>
std::string efficiencies_text(const options& o, const scattering<R>& result, const efficiency_entries& entries);

// An absorbing sphere's results in the layout of the real spheres' (the
// table, CSV and JSON show the same columns; lstart the highest start of
// its recurrences), and its errors likewise.
template <class R>
scattering<R> in_table_layout(const absorbing_scattering<R>& r);
scattering_errors in_table_layout(const absorbing_errors& e);

// |S|² of an amplitude with its error: 2|S|·|ΔS| + |ΔS|² and the rounding
// (a sweep's |S1|², |S2|² columns of an absorbing sphere).
template <class R>
std::pair<R, double> squared_with_error(const complex_number<R>& s, const complex_number<double>& e) {
  const R square = (s.re * s.re) + (s.im * s.im);
  // The leading part of each (printed_value) is within 2^-52 of it, which
  // the factor 1.01 covers; the square's three roundings are below four
  // units of the working real: 2^-104 of it (2^-62 in the 80-bit format).
  const double size = 1.01 * std::hypot(double(printed_value(s.re)), double(printed_value(s.im)));
  const double error = std::hypot(e.re, e.im);
  const int unit = std::is_same_v<R, long double> ? -62 : -104;
  return {square, 2 * size * error + error * error + std::ldexp(size * size, unit)};
}

// How many values of the results are not finite numbers, or have an error
// estimate that is not.
template <class R>
int non_finite_count(const scattering<R>& result, const scattering_errors& errors);

// The table's values (the three intensities) whose 8 printed digits the error
// estimate does not vouch for: how many, and the angle of the first.
template <class R>
std::pair<int, std::string> unvouched_table_values(const scattering<R>& result, const scattering_errors& errors);

}  // namespace orbisca::cli
