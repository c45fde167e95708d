// The two programs as the parameter of a typed test: where each executable
// is, the name it signs its messages with, whether its report ends with an
// "nmax = " line.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/program_run.hpp"

namespace testing_support {

// `worked_example_lstart` is the start of the downward recurrence for the
// worked example: lmax + 15 holds it to the extended precision, the
// double-double precision needs seven orders more.
struct orbisca_ext_program {
  static constexpr const char* path = ORBISCA_EXT_PROGRAM;
  static constexpr const char* name = "orbisca-ext";
  static constexpr bool reports_nmax = false;
  static constexpr const char* worked_example_lstart = "lstart =     39";
};

struct orbisca_program {
  static constexpr const char* path = ORBISCA_PROGRAM;
  static constexpr const char* name = "orbisca";
  static constexpr bool reports_nmax = true;
  static constexpr const char* worked_example_lstart = "lstart =     46";
};

using both_programs = ::testing::Types<orbisca_ext_program, orbisca_program>;

// The typed lines followed by three empty lines, so that one text serves both
// programs: the last line of orbisca-ext, or the low part of the final
// angle, the pause and the last line of orbisca.
inline std::string session(const std::string& lines) { return lines + "\n\n\n"; }

// The first `count` prompts of the dialogue, as both programs show them.
inline std::string first_prompts(int count) {
  static const char* const prompts[] = {
      " particle radius in microns=\n",      " magnitude of focal position/a=\n",
      " INTEGER MP <=9 FOR 2**MP interfaces=\n", " WAVELENGTH EXAMINED IN MICRONS=\n",
      " initial angle in degrees=\n",        " FINAL ANGLE IN DEGREES=\n"};
  std::string text;
  for (int i = 0; i < count; ++i) text += prompts[i];
  return text;
}

// The worked example (a = 1, f = 1, mp = 1, wl = 0.5, 0 to 180 degrees): its
// table has 1801 records, and those at 0.1, 90.0 and 180.0 degrees hold the
// values of an independent 50-digit layered-sphere solution.
inline void expect_worked_example_table(const std::string& table) {
  ASSERT_EQ(table.size(), 1801u * 70u);
  EXPECT_EQ(record(table, 1), "           0.0    0.25500000E+03    0.25500000E+03    0.25500000E+03\r\n");
  EXPECT_EQ(record(table, 2), "           0.1    0.25495747E+03    0.25495834E+03    0.25495790E+03\r\n");
  EXPECT_EQ(record(table, 901), "          90.0    0.13388884E+00    0.22560209E+00    0.17974546E+00\r\n");
  EXPECT_EQ(record(table, 1801), "         180.0    0.14898123E+00    0.14898123E+00    0.14898123E+00\r\n");
}

// The whole output line that starts with `label`, "" if there is none.
inline std::string output_line(const std::string& out, const std::string& label) {
  const auto at = out.find("\n" + label);
  return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

}  // namespace testing_support
