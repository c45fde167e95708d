#include "apps/cli/cli_output.hpp"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>

#include "apps/printed_value.hpp"
#include "io/table_file.hpp"

#if ORBISCA_HAVE_X87
#include <quadmath.h>
#endif

namespace orbisca::cli {

namespace {

const char* precision_name(precision p) {
  return p == precision::quad ? "quad" : p == precision::extended ? "extended" : "dd";
}

template <class R>
std::string table_text(const scattering<R>& result) {
  std::string text;
  for (std::size_t n = 0; n < result.angle.size(); ++n)
    text += table_record(printed_value(result.angle[n]), printed_value(result.intensity1[n]),
                         printed_value(result.intensity2[n]), printed_value(result.mean[n]));
  return text;
}

const char* const columns[] = {"angle", "intensity1", "intensity2", "mean", "S1_re", "S1_im", "S2_re", "S2_im"};

template <class R, class Field>
void each_row(const scattering<R>& result, Field field) {
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    const R* values[] = {&result.angle[n], &result.intensity1[n], &result.intensity2[n], &result.mean[n],
                         &result.S1[n].re, &result.S1[n].im,      &result.S2[n].re,      &result.S2[n].im};
    for (int c = 0; c < 8; ++c) field(n, c, all_digits(*values[c]));
  }
}

template <class R>
std::string csv_text(const options& o, const scattering<R>& result) {
  std::string text = "# orbisca-cli " ORBISCA_VERSION "\n";
  for (const auto& [name, value] : parameters(o)) text += "# " + name + " = " + value + "\n";
  text += "# size_parameter = " + shown_input(result.size_parameter) + "\n";
  text += "# lmax = " + std::to_string(result.lmax) + "\n";
  text += "# lstart = " + std::to_string(result.lstart) + "\n";
  for (int c = 0; c < 8; ++c) text += std::string(c ? "," : "") + columns[c];
  text += "\n";
  each_row(result, [&](std::size_t, int c, const std::string& v) { text += (c ? "," : "") + v + (c == 7 ? "\n" : ""); });
  return text;
}

// A number as JSON has it: digits, or null for NaN and infinities.
std::string json_number(const std::string& digits) {
  return digits == "nan" || digits == "inf" || digits == "-inf" ? "null" : digits;
}

template <class R>
std::string json_text(const options& o, const scattering<R>& result) {
  std::string text = "{\n  \"program\": \"orbisca-cli\",\n  \"version\": \"" ORBISCA_VERSION "\",\n  \"parameters\": {";
  bool first = true;
  for (const auto& [name, value] : parameters(o)) {
    text += std::string(first ? "" : ",") + "\n    " + json_string(name) + ": " + json_string(value);
    first = false;
  }
  text += "\n  },\n  \"size_parameter\": " + shown_input(result.size_parameter) + ",\n  \"lmax\": " +
          std::to_string(result.lmax) + ",\n  \"lstart\": " + std::to_string(result.lstart) + ",\n  \"columns\": [";
  for (int c = 0; c < 8; ++c) text += std::string(c ? ", " : "") + "\"" + columns[c] + "\"";
  text += "],\n  \"rows\": [";
  each_row(result, [&](std::size_t n, int c, const std::string& v) {
    text += (c == 0 ? std::string(n ? ",\n    [" : "\n    [") : std::string(", ")) + json_number(v) + (c == 7 ? "]" : "");
  });
  text += "\n  ]\n}\n";
  return text;
}

}  // namespace

std::string double_double_digits(double hi, double lo) {
  if (!std::isfinite(hi) || !std::isfinite(lo)) return all_digits(static_cast<long double>(hi + lo));
  char text[80];
#if ORBISCA_HAVE_X87
  const __float128 sum = static_cast<__float128>(hi) + lo;
  quadmath_snprintf(text, sizeof text, "%.31Qe", sum);
#else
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
      {"pi", with_working_real(o.working, [&o]<class R>(std::type_identity<R>) { return all_digits(pi_of<R>(o.how)); })}};
  if (o.shells.empty()) {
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

std::string shown_input(double v) {
  char text[64];
  // Fixed notation where it is short (180, 0.5), else exponent notation; in
  // either the fewest digits that read back as v.
  if (const double size = std::fabs(v); size == 0 || (size >= 1e-5 && size < 1e16)) {
    for (int decimals = 0; decimals <= 24; ++decimals) {
      std::snprintf(text, sizeof text, "%.*f", decimals, v);
      if (std::strtod(text, nullptr) == v) return text;
    }
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

std::string shown_input(const number& v) { return v.text().empty() ? shown_input(v.binary64()) : v.text(); }

template <class R>
std::string results_text(const options& o, const scattering<R>& result) {
  switch (o.form) {
    case format::table:
      return table_text(result);
    case format::csv:
      return csv_text(o, result);
    case format::json:
      return json_text(o, result);
  }
  return {};
}

template <class R>
std::string efficiencies_text(const scattering<R>& result) {
  const efficiencies<R>& q = result.efficiency;
  return "Qext = " + all_digits(q.qext) + "\nQsca = " + all_digits(q.qsca) + "\nQback = " + all_digits(q.qback) +
         "\ng = " + all_digits(q.g) + "\nQabs = " + all_digits(q.qabs) + "\n";
}

template <class R>
int non_finite_count(const scattering<R>& result) {
  int count = 0;
  const auto check = [&](const R& v) {
    const std::string digits = all_digits(v);
    count += digits == "nan" || digits == "inf" || digits == "-inf";
  };
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    for (const R* v : {&result.intensity1[n], &result.intensity2[n], &result.mean[n], &result.S1[n].re,
                       &result.S1[n].im, &result.S2[n].re, &result.S2[n].im})
      check(*v);
  }
  for (const R* v : {&result.efficiency.qext, &result.efficiency.qsca, &result.efficiency.qback, &result.efficiency.g})
    check(*v);
  return count;
}

template std::string results_text(const options&, const scattering<ddouble::dd>&);
template std::string efficiencies_text(const scattering<ddouble::dd>&);
template int non_finite_count(const scattering<ddouble::dd>&);
#if ORBISCA_HAVE_X87
template std::string results_text(const options&, const scattering<quadruple_precision::quad>&);
template std::string results_text(const options&, const scattering<long double>&);
template std::string efficiencies_text(const scattering<quadruple_precision::quad>&);
template std::string efficiencies_text(const scattering<long double>&);
template int non_finite_count(const scattering<quadruple_precision::quad>&);
template int non_finite_count(const scattering<long double>&);
#endif

}  // namespace orbisca::cli
