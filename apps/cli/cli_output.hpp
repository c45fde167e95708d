// The results of orbisca-cli as text: the table of the dialogue programs, CSV
// or JSON with every digit of the working real, and the efficiencies.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/cli/cli_options.hpp"
#include "io/output_file.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca::cli {

// Every digit the working real carries: 17 significant digits of an 80-bit
// value, 32 of a double-double (its two parts summed in 113 bits, which holds
// them to 2 digits beyond the 32nd).  NaN and infinities as "nan", "inf".
inline std::string all_digits(long double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.16Le", v);
  return text;
}

// 32 significant digits of hi + lo, summed in binary128 (113 bits).
std::string double_double_digits(double hi, double lo);

inline std::string all_digits(const ddouble::dd& v) { return double_double_digits(v.hi, v.lo); }
#if ORBISCA_HAVE_X87
inline std::string all_digits(const quadruple_precision::quad& v) { return double_double_digits(v.hi, v.lo); }
#endif

// A binary64 input value, shortest text that reads back as it.
std::string shown_input(double v);
// A number of the input as typed, or its binary64 value.
std::string shown_input(const number& v);

// The parameters of the run, name and value, as every header shows them.
std::vector<std::pair<std::string, std::string>> parameters(const options& o);

// A text as a JSON string.
std::string json_string(const std::string& s);

// The text of the results in the chosen format (table, csv or json).
template <class R>
std::string results_text(const options& o, const scattering<R>& result);

// The efficiencies, one "name = value" a line.
template <class R>
std::string efficiencies_text(const scattering<R>& result);

// How many values of the results are not finite numbers.
template <class R>
int non_finite_count(const scattering<R>& result);

}  // namespace orbisca::cli
