/*
 * Turns a computed scattering result into the text of a table, CSV or JSON document, and decides
 * how many digits of a value its error estimate lets through. results_text picks the format; the
 * CSV and JSON paths share row_fields for the fields and joined_rows, which forms rows in parallel
 * blocks and joins them in order. The optional parts come first: mueller_columns builds the extra
 * columns and the entry functions the efficiencies, and the caller hands both to results_text. An
 * absorbing result is first copied by in_table_layout into the ordinary layout, so that one set of
 * writers serves both kinds. Options and results are taken by const reference and text, entries or
 * counts are returned, so writing the output is left to the caller.
 */
#include "apps/cli/cli_output.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <tuple>

#include "apps/printed_value.hpp"
#include "io/table_file.hpp"
#include "orbisca/points_in_parallel.hpp"

#if ORBISCA_HAVE_X87
#include <quadmath.h>
#endif

namespace orbisca::cli {

// The text of rows 0 to count - 1 in order, whatever the number of threads. With more than one
// thread, `row` is called from several at once and in no fixed order, so it must depend on n alone
// and change nothing shared.
std::string joined_rows(std::size_t count, unsigned threads, const std::function<std::string(std::size_t)>& row) {
  constexpr std::size_t block = 128;
  // Rounded up, so a partial last block counts: 300 rows give (300 + 127) / 128 = 3 blocks, the
  // last holding rows 256 to 299. A count of 0 gives no blocks and an empty text.
  const std::size_t blocks = (count + block - 1) / block;
  // One string for each block, sized before the work starts: a block appends to its own string
  // alone, so the threads need no lock and finishing order does not matter.
  std::vector<std::string> parts(blocks);
  const auto form = [&](std::size_t b) {
    for (std::size_t n = b * block; n < std::min(count, b * block + block); ++n) parts[b] += row(n);
  };
  // A single block gains nothing from threads, and a sweep's point asks for one thread, so both
  // run in the calling thread.
  if (threads == 1 || blocks <= 1) {
    for (std::size_t b = 0; b < blocks; ++b) form(b);
  } else {
    compute_points(blocks, threads, form);
  }
  // The sizes are added up first so that the joined text is allocated once, not regrown while a
  // long table is copied.
  std::size_t size = 0;
  for (const std::string& p : parts) size += p.size();
  std::string text;
  text.reserve(size);
  for (const std::string& p : parts) text += p;
  return text;
}

namespace {

// Whatever is neither quad nor extended is named dd, so a new precision needs its own case here.
const char* precision_name(precision p) {
  return p == precision::quad ? "quad" : p == precision::extended ? "extended" : "dd";
}

// The threads that form a text: a single run's, one within a sweep's point.
unsigned text_threads(const options& o) { return o.sweep.empty() ? unsigned(o.threads) : 1u; }

// The table carries rounded values alone, with no errors and no extra columns;
// unvouched_table_values tells how many of its intensities and means have digits the errors do not
// support.
template <class R>
std::string table_text(const options& o, const scattering<R>& result) {
  return joined_rows(result.angle.size(), text_threads(o), [&](std::size_t n) {
    return table_record(printed_value(result.angle[n]), printed_value(result.intensity1[n]),
                        printed_value(result.intensity2[n]), printed_value(result.mean[n]));
  });
}

// This order is shared by position with the arrays in error_of and row_fields: a column moved or
// added here must be moved or added there too, and the loops' bound of 8 changed with it.
const char* const columns[] = {"angle", "intensity1", "intensity2", "mean", "S1_re", "S1_im", "S2_re", "S2_im"};

// The error of column c (1 ... 7) at angle n.
double error_of(const scattering_errors& e, std::size_t n, int c) {
  // The leading 0 stands in the angle's place, so that c indexes this list as it does `columns`.
  const double errors[] = {0, e.intensity1[n], e.intensity2[n], e.mean[n], e.S1[n].re, e.S1[n].im, e.S2[n].re, e.S2[n].im};
  return errors[c];
}

// The column names: with --digits all each value but the angle is followed
// by its error.
std::vector<std::string> column_names(const options& o) {
  std::vector<std::string> names;
  for (int c = 0; c < 8; ++c) {
    names.push_back(columns[c]);
    // The name follows from the option alone, while row_fields adds the error field when it also
    // has errors; with all_digits a caller must therefore pass errors, or the rows come out
    // shorter than the header.
    if (o.all_digits && c > 0) names.push_back(std::string(columns[c]) + "_err");
  }
  return names;
}

// The fields of row n, printed as the options ask.
template <class R>
std::vector<std::string> row_fields(const options& o, const scattering<R>& result, const scattering_errors* errors,
                                    std::size_t n) {
  // Pointers, so that the wide reals are not copied for each row; they stay valid because `result`
  // outlives the call.
  const R* values[] = {&result.angle[n], &result.intensity1[n], &result.intensity2[n], &result.mean[n],
                       &result.S1[n].re, &result.S1[n].im,      &result.S2[n].re,      &result.S2[n].im};
  std::vector<std::string> fields;
  for (int c = 0; c < 8; ++c) {
    const std::string digits = all_digits(*values[c]);
    // The angle is an input and has no error, and without estimates there is nothing to round by:
    // both are printed with all their digits.
    if (c == 0 || errors == nullptr) {
      fields.push_back(digits);
      continue;
    }
    const double error = error_of(*errors, n, c);
    fields.push_back(printed_digits(o, digits, error));
    if (o.all_digits) fields.push_back(error_digits(error));
  }
  return fields;
}

// "NAME = value" lines (and "NAME_err = error"), each led by `lead`.
std::string efficiency_lines(const efficiency_entries& entries, const std::string& lead) {
  std::string text;
  for (const efficiency_entry& e : entries) {
    text += lead + e.name + " = " + e.value + "\n";
    // An empty error marks an entry made without all_digits (see entry_of) and leaves the second
    // line out.
    if (!e.error.empty()) text += lead + e.name + "_err = " + e.error + "\n";
  }
  return text;
}

template <class R>
std::string csv_header(const options& o, const scattering<R>& result) {
  std::string text = "# orbisca-cli " ORBISCA_VERSION "\n";
  // Values may hold a file name typed by the user; header_text escapes line breaks, which would
  // otherwise end the '#' line and put stray text among the data.
  for (const auto& [name, value] : parameters(o)) text += "# " + name + " = " + header_text(value) + "\n";
  text += "# size_parameter = " + shown_input(result.size_parameter) + "\n";
  text += "# lmax = " + std::to_string(result.lmax) + "\n";
  text += "# lstart = " + std::to_string(result.lstart) + "\n";
  return text;
}

// The column names and each row's fields, with the extra columns after.
std::vector<std::string> all_column_names(const options& o, const extra_columns* extra) {
  std::vector<std::string> names = column_names(o);
  // The extra names go last, in the same place where full_rows_text appends the extra fields,
  // which keeps header and rows aligned.
  if (extra != nullptr) names.insert(names.end(), extra->names.begin(), extra->names.end());
  return names;
}

// Every row's fields with the extra columns after, each row's text
// `row_text(n, fields)`, joined.
template <class R, class Text>
std::string full_rows_text(const options& o, const scattering<R>& result, const scattering_errors* errors,
                           const extra_columns* extra, Text row_text) {
  return joined_rows(result.angle.size(), text_threads(o), [&](std::size_t n) {
    std::vector<std::string> fields = row_fields(o, result, errors, n);
    // `extra->rows` is indexed by angle, so it needs one row for each angle of `result`;
    // mueller_columns builds it so from the same result.
    if (extra != nullptr) fields.insert(fields.end(), extra->rows[n].begin(), extra->rows[n].end());
    return row_text(n, fields);
  });
}

// The '#' lines come first, then one line of names, then the rows, so a reader that skips '#'
// lines finds the names on its first line.
template <class R>
std::string csv_text(const options& o, const scattering<R>& result, const scattering_errors* errors,
                     const efficiency_entries* efficiencies, const extra_columns* extra) {
  std::string text = csv_header(o, result);
  if (extra != nullptr) text += "# " + extra->header + " = " + extra->header_value + "\n";
  if (efficiencies != nullptr) text += efficiency_lines(*efficiencies, "# ");
  const auto names = all_column_names(o, extra);
  for (std::size_t c = 0; c < names.size(); ++c) text += (c ? "," : "") + names[c];
  text += "\n";
  text += full_rows_text(o, result, errors, extra, [](std::size_t, const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t c = 0; c < fields.size(); ++c) row += (c ? "," : "") + fields[c];
    return row + "\n";
  });
  return text;
}

// A number as JSON has it: digits, or null for NaN and infinities.
std::string json_number(const std::string& digits) {
  // JSON has no literal for NaN or infinity, and a bare nan would make the whole document
  // unparsable.
  return digits == "nan" || digits == "inf" || digits == "-inf" ? "null" : digits;
}

// Leaves the outer object open and ends without a comma: whatever follows begins with its own ",",
// and the caller writes the closing brace.
template <class R>
std::string json_header(const options& o, const scattering<R>& result) {
  std::string text = "{\n  \"program\": \"orbisca-cli\",\n  \"version\": \"" ORBISCA_VERSION "\",\n  \"parameters\": {";
  bool first = true;
  for (const auto& [name, value] : parameters(o)) {
    // The comma is written before each member but the first, so none trails after the last, which
    // JSON forbids.
    text += std::string(first ? "" : ",") + "\n    " + json_string(name) + ": " + json_string(value);
    first = false;
  }
  text += "\n  },\n  \"size_parameter\": " + shown_input(result.size_parameter) + ",\n  \"lmax\": " +
          std::to_string(result.lmax) + ",\n  \"lstart\": " + std::to_string(result.lstart);
  return text;
}

// The member "efficiencies": {"Qext": value, "Qext_err": error, ...}.
std::string json_efficiencies(const efficiency_entries& entries) {
  std::string text = ",\n  \"efficiencies\": {";
  bool first = true;
  for (const efficiency_entry& e : entries) {
    // The name goes in unescaped, which holds for the fixed names that the entry functions give.
    text += std::string(first ? "" : ",") + "\n    \"" + e.name + "\": " + json_number(e.value);
    if (!e.error.empty()) text += ",\n    \"" + e.name + "_err\": " + json_number(e.error);
    first = false;
  }
  return text + "\n  }";
}

template <class R>
std::string json_text(const options& o, const scattering<R>& result, const scattering_errors* errors,
                      const efficiency_entries* efficiencies, const extra_columns* extra) {
  std::string text = json_header(o, result);
  if (extra != nullptr) text += ",\n  " + json_string(extra->header) + ": " + json_string(extra->header_value);
  if (efficiencies != nullptr) text += json_efficiencies(*efficiencies);
  text += ",\n  \"columns\": [";
  const auto names = all_column_names(o, extra);
  for (std::size_t c = 0; c < names.size(); ++c) text += std::string(c ? ", " : "") + "\"" + names[c] + "\"";
  text += "],\n  \"rows\": [";
  text += full_rows_text(o, result, errors, extra, [](std::size_t n, const std::vector<std::string>& fields) {
    // Rows are formed independently and perhaps out of order, so the separator is decided by n
    // alone: row 0 has no comma before it, the others do.
    std::string row = n ? ",\n    [" : "\n    [";
    for (std::size_t c = 0; c < fields.size(); ++c) row += (c ? ", " : "") + json_number(fields[c]);
    return row + "]";
  });
  text += "\n  ]\n}\n";
  return text;
}

}  // namespace

// The value hi + lo in exponent notation, the form vouched_digits takes apart. Summing in binary64
// would lose lo, so the sum is made in a 113-bit type.
std::string double_double_digits(double hi, double lo) {
  // If either part is not finite the sum is infinite or NaN and has no digits to preserve, so the
  // ordinary printing serves.
  if (!std::isfinite(hi) || !std::isfinite(lo)) return all_digits(static_cast<long double>(hi + lo));
  char text[80];
#if ORBISCA_HAVE_X87
  const __float128 sum = static_cast<__float128>(hi) + lo;
  // One digit before the point and 31 after it make 32 significant digits, about what the 106 bits
  // of a double-double hold.
  quadmath_snprintf(text, sizeof text, "%.31Qe", sum);
#else
  // Where long double is narrower the code would still compile but print digits that lo never
  // reached, so the build stops instead.
  static_assert(LDBL_MANT_DIG == 113, "long double is binary128 here");
  const long double sum = static_cast<long double>(hi) + lo;
  std::snprintf(text, sizeof text, "%.31Le", sum);
#endif
  return text;
}

// The parameters of the run, name and value, as every header shows them.
std::vector<std::pair<std::string, std::string>> parameters(const options& o) {
  std::vector<std::pair<std::string, std::string>> p = {
      {"precision", precision_name(o.working)},
      {"model", o.how.of == model::kind::dialogue ? "dialogue" : "physical"},
      {"digits", o.all_digits ? "all, with the error estimate of each value" : "those the error estimate vouches for"},
      {"pi", with_working_real(o.working, [&o]<class R>(std::type_identity<R>) { return all_digits(pi_of<R>(o.how)); })}};
  // The three kinds of body are told apart by which list is filled: absorbing shells, then plain
  // shells, and with both empty the graded lens.
  if (o.absorbing()) {
    if (o.shells_file.empty()) {
      p.push_back({"radius", shown_input(o.radius)});
      p.push_back({"index", shown_input(o.absorbing_shells[0].n) + "," + shown_input(o.absorbing_shells[0].kappa)});
    } else {
      p.push_back({"shells", o.shells_file});
      // A shell of a tabulated material shows its table's name (its index
      // depends on the wavelength), as the shells file names it.
      std::string list;
      for (std::size_t l = 0; l < o.absorbing_shells.size(); ++l) {
        const absorbing_shell& s = o.absorbing_shells[l];
        // `materials` may be shorter than the shells, so the index is checked before the element
        // is read, as absorbing_body does.
        const bool tabulated = l < o.materials.size() && o.materials[l].has_value();
        list += (list.empty() ? "" : " ") + shown_input(s.outer_radius) + ":" +
                (tabulated ? "@" + o.materials[l]->name : shown_input(s.n) + ":" + shown_input(s.kappa));
      }
      p.push_back({"shell_radius:n:kappa", list});
    }
    p.push_back({"medium", shown_input(o.medium)});
  } else if (o.shells.empty()) {
    // The swept quantity is not a fixed parameter of the run, so it is left out here, as the focal
    // length and the wavelength are below.
    if (o.sweep != "radius") p.push_back({"radius", shown_input(o.radius)});
    if (o.sweep != "focal") p.push_back({"focal", shown_input(o.focal)});
    p.push_back({"mp", std::to_string(o.mp)});
  } else {
    p.push_back({"shells", o.shells_file});
    std::string list;
    for (const shell& s : o.shells) list += (list.empty() ? "" : " ") + shown_input(s.outer_radius) + ":" + shown_input(s.index);
    p.push_back({"shell_radius:index", list});
  }
  if (o.sweep != "wavelength") p.push_back({"wavelength", shown_input(o.wavelength)});
  p.push_back({"angles", o.angles_text});
  return p;
}

// Makes a string fit on one header line. The backslash is escaped too, so that an escape cannot be
// confused with typed text: a tab becomes \x09 and a typed backslash \x5C. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 names readable.
std::string header_text(const std::string& s) {
  std::string text;
  for (const char c : s) {
    // char may be signed, and a byte from 0x80 up would then be negative and pass for a control
    // character.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

std::string json_string(const std::string& s) {
  std::string text = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// For 0.5, no decimals print "0", which reads back as 0, and one decimal prints "0.5", which
// matches and is returned. 1e16 is past the fixed range and comes out as "1e+16".
std::string shown_input(double v) {
  char text[64];
  // Fixed notation where it is short (180, 0.5), else exponent notation; in
  // either the fewest digits that read back as v.
  if (const double size = std::fabs(v); size == 0 || (size >= 1e-5 && size < 1e16)) {
    // 24 decimals are enough for the smallest size allowed here: at 1e-5 the first digit is the
    // fifth decimal, so 17 significant digits end at the 21st.
    for (int decimals = 0; decimals <= 24; ++decimals) {
      std::snprintf(text, sizeof text, "%.*f", decimals, v);
      if (std::strtod(text, nullptr) == v) return text;
    }
  }
  // 17 significant digits identify any finite binary64, so the loop ends with a match. NaN equals
  // nothing, so the loop runs out and the last text, the library's word for NaN, is returned.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

// Prefers the digits as they were given, since the binary64 value may be only a rounding of them.
std::string shown_input(const number& v) { return v.text().empty() ? shown_input(v.binary64()) : v.text(); }

// Cuts `digits` to the last decimal place whose half unit is at least `error`, which must not be
// negative. For 1.23456e+00 and error 0.003, 2 * error is 0.006 and its log10 about -2.2, so unit
// is -2, kept is 0 + 2 + 1 = 3 and the result 1.23e+00. `digits` must be in exponent notation
// unless it names a non-finite value.
std::string vouched_digits(const std::string& digits, double error) {
  if (digits == "nan" || digits == "inf" || digits == "-inf") return digits;
  // With no finite error not one digit can be vouched for, so the value itself is printed as nan.
  if (!std::isfinite(error)) return "nan";
  const std::size_t e = digits.find('e');
  const bool negative = digits[0] == '-';
  std::string mantissa;
  for (std::size_t k = negative ? 1 : 0; k < e; ++k)
    if (digits[k] != '.') mantissa += digits[k];
  int exponent = std::atoi(digits.c_str() + e + 1);
  // An exact value keeps all its digits. It must leave before the logarithm: log10(0) is minus
  // infinity, which has no conversion to int.
  if (error == 0) return digits;
  const int unit = static_cast<int>(std::ceil(std::log10(2 * error)));  // the last digit kept is 10^unit
  const int kept = exponent - unit + 1;
  // The error lies below the last digit printed, so there is nothing to cut; from here on the tail
  // has at least one digit and tail[0] exists.
  if (kept >= int(mantissa.size())) return digits;
  const auto power = [](int k) {
    char text[16];
    std::snprintf(text, sizeof text, "e%c%02d", k < 0 ? '-' : '+', k < 0 ? -k : k);
    return std::string(text);
  };
  // Round the mantissa to `kept` digits, half to even (kept <= 0: to a
  // multiple of 10^unit, which is 0 or 1 of it).
  std::string head = kept > 0 ? mantissa.substr(0, kept) : "0";
  // For kept <= 0 the zeros bring the value to the place just below 10^unit. With 7.0e-03 and
  // error 0.004, unit is -2 and kept 0: the tail "70" is beyond half, the head "0" becomes 1 and
  // the result is 1e-02.
  const std::string tail = kept > 0 ? mantissa.substr(kept) : std::string(-kept, '0') + mantissa;
  const bool beyond_half = tail[0] > '5' || (tail[0] == '5' && tail.find_first_not_of('0', 1) != std::string::npos);
  const bool half = tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
  // An exact half goes to the even digit: to two digits, 1.25 stays 1.2 and 1.35 becomes 1.4.
  if (beyond_half || (half && (head.back() - '0') % 2 == 1)) {
    // Carries through trailing nines, leaving k at the digit to raise, or at -1 if all were nines.
    int k = int(head.size()) - 1;
    while (k >= 0 && head[k] == '9') head[k--] = '0';
    if (k >= 0) {
      ++head[k];
    } else {
      // All nines: 9.996 to three digits turns "999" into "000", then "1000", and dropping the
      // last zero gives 1.00e+01. The number of digits stays the same while the exponent rises by
      // one.
      head.insert(head.begin(), '1');
      head.pop_back();
      ++exponent;
    }
  }
  // The exponent is that of the rounding place, not of the value, so a result of 0 still shows its
  // uncertainty: 0e-02 means zero to within hundredths. The sign is dropped from a zero.
  if (kept <= 0) return std::string(negative && head != "0" ? "-" : "") + head + power(unit);
  return std::string(negative ? "-" : "") + head.substr(0, 1) + (head.size() > 1 ? "." + head.substr(1) : "") +
         power(exponent);
}

std::string printed_digits(const options& o, const std::string& digits, double error) {
  return o.all_digits ? digits : vouched_digits(digits, error);
}

// Three significant digits are enough for an estimate; a non-finite one is written nan, which
// json_number turns into null.
std::string error_digits(double error) {
  if (!std::isfinite(error)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", error);
  return text;
}

// `errors`, `efficiencies` and `extra` may each be null, which leaves that part out; the table
// format uses none of them.
template <class R>
std::string results_text(const options& o, const scattering<R>& result, const scattering_errors* errors,
                         const efficiency_entries* efficiencies, const extra_columns* extra) {
  switch (o.form) {
    case format::table:
      return table_text(o, result);
    case format::csv:
      return csv_text(o, result, errors, efficiencies, extra);
    case format::json:
      return json_text(o, result, errors, efficiencies, extra);
  }
  return {};
}

// The header's words for a --normalise name's normalisation: the integral
// of p over all directions.
std::string integral_named(const std::string& name) {
  if (name == "unity") return "1: p = S11/(k^2 Csca)";
  if (name == "albedo") return "4pi Qsca/Qext: p = 4pi S11/(k^2 Cext)";
  if (name == "qsca") return "4pi Qsca: p = 4 S11/(k a)^2";
  if (name == "bhmie") return "k^2 Csca/S11(0): p = S11/S11(0), as BHMIE prints S11";
  if (name == "wiscombe") return "4pi: p = 4pi S11/(k^2 Csca), its mean over all directions 1 (Wiscombe's, DISORT's)";
  return "4pi: p = 4pi S11/(k^2 Csca), its mean over all directions 1";
}

// Builds one row of extra fields for each angle of `result`. The options must describe this very
// result, since radius, wavelength and medium are read from them, not from `result`.
template <class R>
extra_columns mueller_columns(const options& o, const scattering<R>& result, const scattering_errors& errors) {
  // The sphere's outer radius and wavelength, and the wavenumber in the
  // medium: k = 2π·N/wl.
  sphere outer;
  // For an absorbing sphere the radius is taken from the body as built, because absorbing_body
  // puts --radius in place of the shell's own radius when there is no shells file.
  outer.radius = o.absorbing() ? o.absorbing_body().shells.back().outer_radius
                               : (o.shells.empty() ? o.radius : o.shells.back().outer_radius);
  outer.wavelength = o.wavelength;
  R k = wavenumber_of<R>(outer, o.how);
  // wavenumber_of sees a sphere without its medium, so the medium's index is multiplied in here;
  // an index of 1.33 makes k 1.33 times larger.
  if (o.absorbing()) k = k * working_value<R>(o.medium);
  const cross_sections<R> c = cross_sections_of(outer, result.efficiency, o.how);
  const cross_sections<double> ce = cross_section_errors(outer, result.efficiency, errors.efficiency, o.how);
  const mueller_elements<R> m = mueller_of(result);
  const mueller_errors me = mueller_errors_of(result, errors);
  const std::string integral = integral_named(o.normalise);
  const angular_function<R> dc = phase_function_of(result, errors, m, me, c, ce, k, phase_normalisation::none);
  // "table" takes the phase function from the table's mean column with its errors; it is handled
  // first because the other branch dereferences a lookup by name, which must succeed.
  const angular_function<R> phase =
      o.normalise == "table" ? angular_function<R>{result.mean, errors.mean}
                             : phase_function_of(result, errors, m, me, c, ce, k, *phase_normalisation_named(o.normalise));
  extra_columns x;
  // The names and the values in the loop below are matched by position, and both add an error
  // under the same option.
  for (const char* name : {"S11", "S12", "S33", "S34", "dCsca_dOmega", "phase"}) {
    x.names.push_back(name);
    if (o.all_digits) x.names.push_back(std::string(name) + "_err");
  }
  x.header = "phase_normalisation";
  x.header_value = o.normalise == "table" ? "the table's mean: 255 for |S1|^2 at the first angle"
                                          : "the integral over all directions is " + integral;
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    std::vector<std::string> fields;
    // Pairs of a pointer and an error, so the reals are printed in place; m, dc and phase live
    // until the function returns.
    for (const auto& [value, error] :
         {std::pair{&m.s11[n], me.s11[n]}, {&m.s12[n], me.s12[n]}, {&m.s33[n], me.s33[n]},
          {&m.s34[n], me.s34[n]}, {&dc.value[n], dc.error[n]}, {&phase.value[n], phase.error[n]}}) {
      fields.push_back(printed_digits(o, all_digits(*value), error));
      if (o.all_digits) fields.push_back(error_digits(error));
    }
    x.rows.push_back(std::move(fields));
  }
  return x;
}

// The error text is left empty unless all digits are asked for, and the writers take that as the
// sign to omit the _err part.
template <class R>
efficiency_entry entry_of(const options& o, const char* name, const R& value, double error) {
  return {name, printed_digits(o, all_digits(value), error), o.all_digits ? error_digits(error) : std::string()};
}

// For the spheres without absorbing shells: o.sphere() reads the lens or the plain shells, and Qpr
// and the cross sections are derived here from the efficiencies. Absorbing spheres use
// absorbing_efficiency_entries, whose results already hold these values.
template <class R>
efficiency_entries efficiency_entries_of(const options& o, const scattering<R>& result,
                                         const efficiencies<double>& e) {
  const efficiencies<R>& q = result.efficiency;
  const sphere body = o.sphere();
  const cross_sections<R> c = cross_sections_of(body, q, o.how);
  const cross_sections<double> ce = cross_section_errors(body, q, e, o.how);
  return {entry_of(o, "Qext", q.qext, e.qext),   entry_of(o, "Qsca", q.qsca, e.qsca),
          entry_of(o, "Qback", q.qback, e.qback), entry_of(o, "g", q.g, e.g),
          entry_of(o, "Qabs", q.qabs, e.qabs),   entry_of(o, "Qpr", c.qpr, ce.qpr),
          entry_of(o, "Cext", c.cext, ce.cext),  entry_of(o, "Csca", c.csca, ce.csca),
          entry_of(o, "Cabs", c.cabs, ce.cabs),  entry_of(o, "Cback", c.cback, ce.cback)};
}

template <class R>
std::string efficiencies_text(const options& o, const scattering<R>& result, const efficiency_entries& entries) {
  // The efficiencies alone become CSV or JSON just when --format was given; otherwise, and for a
  // named table format, they are plain lines without a header.
  if (o.format_given && o.form == format::csv) {
    std::string names, values;
    for (const efficiency_entry& e : entries) {
      // Names and values grow under the same test on e.error, so the two CSV lines have equally
      // many fields.
      names += (names.empty() ? "" : ",") + e.name + (e.error.empty() ? "" : "," + e.name + "_err");
      values += (values.empty() ? "" : ",") + e.value + (e.error.empty() ? "" : "," + e.error);
    }
    return csv_header(o, result) + names + "\n" + values + "\n";
  }
  if (o.format_given && o.form == format::json) return json_header(o, result) + json_efficiencies(entries) + "\n}\n";
  return efficiency_lines(entries, "");
}

// Copies an absorbing result into the ordinary layout, so that the table, CSV and JSON writers can
// take it.
template <class R>
scattering<R> in_table_layout(const absorbing_scattering<R>& r) {
  scattering<R> t;
  t.size_parameter = r.size_parameter;
  t.pi = r.pi;
  t.shells = r.shells;
  t.lmax = r.lmax;
  t.lstart = r.lstart;
  t.a = r.a;
  t.b = r.b;
  t.angle = r.angle;
  t.S1 = r.S1;
  t.S2 = r.S2;
  t.intensity1 = r.intensity1;
  t.intensity2 = r.intensity2;
  t.mean = r.mean;
  const absorbing_efficiencies<R>& q = r.efficiency;
  // Five efficiencies fit this layout. Qpr and the cross sections stay behind, so the entries of
  // an absorbing sphere must be made from the original efficiencies, not from this copy.
  t.efficiency = {q.qext, q.qsca, q.qback, q.g, q.qabs};
  return t;
}

// The braces fill scattering_errors by position, so this order must follow its declaration;
// members of the same type would swap without a compile error.
scattering_errors in_table_layout(const absorbing_errors& e) {
  const absorbing_efficiencies<double>& q = e.efficiency;
  return {e.a, e.b, e.intensity1, e.intensity2, e.mean, e.S1, e.S2, {q.qext, q.qsca, q.qback, q.g, q.qabs}};
}

// Takes the values straight from q. The list's order is the order of output and differs from
// efficiency_entries_of: Qabs is third here and fifth there, so readers should go by name.
template <class R>
efficiency_entries absorbing_efficiency_entries(const options& o, const absorbing_efficiencies<R>& q,
                                                const absorbing_efficiencies<double>& e) {
  return {entry_of(o, "Qext", q.qext, e.qext), entry_of(o, "Qsca", q.qsca, e.qsca),
          entry_of(o, "Qabs", q.qabs, e.qabs), entry_of(o, "Qback", q.qback, e.qback),
          entry_of(o, "Qpr", q.qpr, e.qpr),    entry_of(o, "g", q.g, e.g),
          entry_of(o, "Cext", q.cext, e.cext), entry_of(o, "Csca", q.csca, e.csca),
          entry_of(o, "Cabs", q.cabs, e.cabs), entry_of(o, "Cback", q.cback, e.cback)};
}

// Counts values that are not finite themselves or whose error is not. A value and its error count
// once together, so two angles give at most 2 * 7 + 4 = 18.
template <class R>
int non_finite_count(const scattering<R>& result, const scattering_errors& errors) {
  int count = 0;
  const auto check = [&](const R& v, double error) { count += !is_finite(v) || !std::isfinite(error); };
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    check(result.intensity1[n], errors.intensity1[n]);
    check(result.intensity2[n], errors.intensity2[n]);
    check(result.mean[n], errors.mean[n]);
    check(result.S1[n].re, errors.S1[n].re);
    check(result.S1[n].im, errors.S1[n].im);
    check(result.S2[n].re, errors.S2[n].re);
    check(result.S2[n].im, errors.S2[n].im);
  }
  const efficiencies<R>& q = result.efficiency;
  const efficiencies<double>& e = errors.efficiency;
  for (const auto& [v, error] : {std::pair{&q.qext, e.qext}, {&q.qsca, e.qsca}, {&q.qback, e.qback}, {&q.g, e.g}})
    check(*v, error);
  return count;
}

// How many table values have an error too large for the digits printed, and the first angle with
// one; the angle's text is empty when the count is 0.
template <class R>
std::pair<int, std::string> unvouched_table_values(const scattering<R>& result, const scattering_errors& errors) {
  int count = 0;
  std::string first;
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    for (const auto& [v, error] : {std::pair{&result.intensity1[n], errors.intensity1[n]},
                                   {&result.intensity2[n], errors.intensity2[n]}, {&result.mean[n], errors.mean[n]}}) {
      // The table prints 0.dddddddd·10^(E+1): its last digit is 10^(E-7).
      const double size = std::fabs(double(printed_value(*v)));
      // The error may be at most half a unit of the last printed digit. For 3.2, E is 0 and the
      // unit 1e-7: an error of 4e-8 passes and 6e-8 is counted. Zero has no leading digit, so it
      // passes only with an error of 0. A NaN fails the comparison and is counted.
      const bool vouched = size == 0 ? error == 0 : 2 * error <= std::pow(10.0, std::floor(std::log10(size)) - 7);
      if (!vouched && count++ == 0) first = shown_input(double(printed_value(result.angle[n])));
    }
  }
  return {count, first};
}

// The templates are defined in this source file, so other files can link only to the instances
// made here; a template added for use elsewhere needs its line in this list.
#define ORBISCA_OUTPUT_OF(R)                                                                                  \
  template std::string results_text(const options&, const scattering<R>&, const scattering_errors*,             \
                                    const efficiency_entries*, const extra_columns*);                           \
  template extra_columns mueller_columns(const options&, const scattering<R>&, const scattering_errors&);        \
  template efficiency_entries efficiency_entries_of(const options&, const scattering<R>&,                       \
                                                    const efficiencies<double>&);                               \
  template std::string efficiencies_text(const options&, const scattering<R>&, const efficiency_entries&);      \
  template int non_finite_count(const scattering<R>&, const scattering_errors&);                               \
  template std::pair<int, std::string> unvouched_table_values(const scattering<R>&, const scattering_errors&);   \
  template scattering<R> in_table_layout(const absorbing_scattering<R>&);                                      \
  template efficiency_entries absorbing_efficiency_entries(const options&, const absorbing_efficiencies<R>&,    \
                                                           const absorbing_efficiencies<double>&);
// The same reals under the same condition as in with_working_real: a type it can pass on without
// an instance here would fail at link time.
ORBISCA_OUTPUT_OF(ddouble::dd)
#if ORBISCA_HAVE_X87
ORBISCA_OUTPUT_OF(quadruple_precision::quad)
ORBISCA_OUTPUT_OF(long double)
#endif
#undef ORBISCA_OUTPUT_OF

}  // namespace orbisca::cli
