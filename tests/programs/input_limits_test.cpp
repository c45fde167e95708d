// Both programs through their executables at and beyond every limit of the
// data model: a refused value stops the run at its own prompt with status 2
// and one line naming the limit, before an existing table is touched; the
// largest accepted values run to the end.
#include <gtest/gtest.h>

#include <string>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

namespace {

using namespace testing_support;

template <class P>
class InputLimits : public ::testing::Test {
 protected:
  program_result run(const std::string& lines) { return run_program(P::path, session(lines), dir.path()); }
  scratch_directory dir;
};
TYPED_TEST_SUITE(InputLimits, both_programs);

struct refusal {
  const char* lines;   // typed up to and including the refused value
  int prompts_shown;   // the refused value's own prompt is the last one shown
  std::string message;
};

const std::string size_limit =
    " too large: it needs more than 785 partial-wave orders (lmax at most 785, size parameter below about 744.89)";

TYPED_TEST(InputLimits, RefusedValueStopsAtItsPromptAndLeavesTheTable) {
  const std::string size_message = "size parameter 2*pi*a/wl = 744.93447074890139" + size_limit;
  const refusal cases[] = {
      {"0.\n", 1, "particle radius out of range: it must be positive and finite (read 0)"},
      {"-0.\n", 1, "particle radius out of range: it must be positive and finite (read -0)"},
      {"-1.\n", 1, "particle radius out of range: it must be positive and finite (read -1)"},
      {"1E999\n", 1, "particle radius out of range: it must be positive and finite (read inf)"},
      {"1.\n0.\n", 2, "focal position/a out of range: it must be non-zero and finite (read 0)"},
      {"1.\n1E999\n", 2, "focal position/a out of range: it must be non-zero and finite (read inf)"},
      {"1.\n-1E999\n", 2, "focal position/a out of range: it must be non-zero and finite (read -inf)"},
      {"1.\n1.\n-1\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read -1)"},
      {"1.\n1.\n10\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read 10)"},
      {"1.\n1.\n99999999\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read 99999999)"},
      {"1.\n1.\n1\n0.\n", 4, "wavelength out of range: it must be positive and finite (read 0)"},
      {"1.\n1.\n1\n-0.5\n", 4, "wavelength out of range: it must be positive and finite (read -0.5)"},
      {"1.\n1.\n1\n1E999\n", 4, "wavelength out of range: it must be positive and finite (read inf)"},
      // Just above the largest size parameter, with one shell and with 512.
      {"59.28\n1.\n0\n0.5\n", 4, size_message},
      {"59.28\n1.\n9\n0.5\n", 4, size_message},
      // A size parameter beyond the binary64 range is not shown (the
      // double-double build showed it as "-nan"; found by fuzz/dialogue.cpp).
      {"5.\n1.\n4\n20.E-320\n", 4, "size parameter 2*pi*a/wl" + size_limit},
  };
  const std::string precious = "an earlier table\r\nkept byte for byte\r\n";
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.lines);
    write_file(this->dir.path() / "OUT.DAT", precious);
    const program_result r = this->run(c.lines);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string(TypeParam::name) + ": " + c.message + "\n");
    EXPECT_EQ(r.out, first_prompts(c.prompts_shown));
    EXPECT_EQ(r.table(), precious);
  }
}

TYPED_TEST(InputLimits, LargestSeriesRunsToTheEnd) {
  struct accepted {
    const char* lines;
    const char* mmax;
    const char* lstart_ext;
    const char* lstart_quad;
  };
  // 2π·a/wl = 743.9 just below the limit: lmax = 785, with one shell (inner
  // size parameter 982) and with the most shells, 512 (inner size parameter
  // 744.6); the starts lie above the 800 rows of the tables.
  for (const accepted c : {accepted{"59.2\n1.\n0\n0.5\n0.\n180.\n", "mmax =      1", "lstart =   1069", "lstart =   1101"},
                           accepted{"59.2\n1.\n9\n0.5\n0.\n180.\n", "mmax =    512", "lstart =    828", "lstart =    857"}}) {
    SCOPED_TRACE(c.lines);
    const program_result r = this->run(c.lines);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(output_line(r.out, "lstart"), std::string(TypeParam::name) == "orbisca" ? c.lstart_quad : c.lstart_ext);
    EXPECT_EQ(output_line(r.out, "mmax"), c.mmax);
    EXPECT_EQ(output_line(r.out, "lmax"), "lmax =    785");
    EXPECT_EQ(output_line(r.out, "nmax"), TypeParam::reports_nmax ? "nmax =   1801" : "");
    const std::string table = r.table();
    ASSERT_EQ(table.size(), 1801u * 70u);
    EXPECT_EQ(record(table, 1).substr(0, 32), "           0.0    0.25500000E+03");
    EXPECT_EQ(record(table, 1801).substr(0, 14), "         180.0");
    EXPECT_EQ(table.find("NaN"), std::string::npos);
  }
}

TYPED_TEST(InputLimits, NegativeFocalParameterIsAcceptedAsItsMagnitude) {
  const program_result negative = this->run("2.\n-0.7\n3\n0.45\n0.\n180.\n");
  ASSERT_EQ(negative.status, 0) << negative.err;
  const std::string table = negative.table();
  const program_result positive = this->run("2.\n0.7\n3\n0.45\n0.\n180.\n");
  ASSERT_EQ(positive.status, 0) << positive.err;
  EXPECT_EQ(table.size(), 1801u * 70u);
  EXPECT_EQ(table, positive.table());
}

}  // namespace
