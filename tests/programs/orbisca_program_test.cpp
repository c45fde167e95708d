// orbisca through its executable: the dialogue of the double-double program
// and its agreement with orbisca-ext.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

namespace {

using testing_support::program_result;
using testing_support::record;
using testing_support::scratch_directory;

class Orbisca : public ::testing::Test {
 protected:
  program_result run(const std::string& input) { return testing_support::run_program(ORBISCA_PROGRAM, input, dir.path()); }
  program_result run_ext(const std::string& input) {
    return testing_support::run_program(ORBISCA_EXT_PROGRAM, input, ext_dir.path());
  }
  scratch_directory dir, ext_dir;
};

const std::string prompts = testing_support::first_prompts(6);

TEST_F(Orbisca, WorkedExampleDialogueAndReport) {
  const program_result r = run("1.\n1.\n1\n0.5\n0.\n180.\n\n\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string echo = "  0.10000000000000001       -5.5511151231257830E-018\n";
  ASSERT_EQ(r.out.substr(0, prompts.size() + echo.size()), prompts + echo);
  const std::string report = r.out.substr(r.out.find("Time = "));
  EXPECT_EQ(report.substr(report.find('\n') + 1), "lstart =     46\nmmax =      2\nlmax =     24\nnmax =   1801\n");
  const std::string table = r.table();
  testing_support::expect_worked_example_table(table);
}

TEST_F(Orbisca, FinalAngleIsTypedAsTwoParts) {
  // "180." then "180.": the second line is the low part, the angle is 360.
  const program_result r = run("1.\n1.\n0\n0.5\n0.\n180.\n180.\n\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(record(r.table(), 1801).substr(0, 14), "         360.0");
  EXPECT_NE(r.out.find("  0.20000000000000001       -1.1102230246251566E-017\n"), std::string::npos) << r.out;
}

// Input that ends after the high part of the final angle stops at once: the
// low part is a value.  Input that ends after the low part reaches only pause
// lines, which wait: the run computes, writes its table and ends with status 0.
TEST_F(Orbisca, EndOfInputBeforeTheLowPartStopsAndAfterItRuns) {
  const program_result cut = run("1.\n1.\n1\n0.5\n0.\n180.\n");
  EXPECT_EQ(cut.status, 2);
  EXPECT_NE(cut.err.find("End of file"), std::string::npos);
  EXPECT_FALSE(cut.has_table());
  EXPECT_EQ(cut.out.find("Time = "), std::string::npos);

  const program_result ends = run("1.\n1.\n1\n0.5\n0.\n180.\n\n");
  EXPECT_EQ(ends.status, 0) << ends.err;
  EXPECT_EQ(ends.err, "");
  EXPECT_TRUE(ends.out.ends_with("nmax =   1801\n"));
  testing_support::expect_worked_example_table(ends.table());
}

// Largest difference between two tables in units of the last printed digit.
int last_digit_units(const std::string& a, const std::string& b) {
  int worst = 0;
  for (int n = 1; n <= 1801; ++n) {
    const std::string ra = record(a, n), rb = record(b, n);
    for (int field = 0; field < 3; ++field) {
      const double va = std::strtod(ra.substr(14 + 18 * field, 18).c_str(), nullptr);
      const double vb = std::strtod(rb.substr(14 + 18 * field, 18).c_str(), nullptr);
      if (va == 0 || vb == 0) {
        worst = std::max(worst, va == vb ? 0 : 1000);
        continue;
      }
      const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(va))) - 7);
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(va - vb) / unit)));
    }
  }
  return worst;
}

TEST_F(Orbisca, AgreesWithTheExtendedProgram) {
  struct agreement_case {
    const char* input;
    int units;
  };
  // The two programs differ in their arithmetic only: a few units in the last
  // printed digit at most, also where the double-double product is rescaled
  // (256 and 512 shells).
  for (const agreement_case c : {agreement_case{"1.\n1.\n1\n0.5\n0.\n180.\n", 1}, agreement_case{"3.\n1.\n0\n0.6\n0.\n180.\n", 3},
                                 agreement_case{"2.\n1.\n8\n0.5\n0.\n180.\n", 1}, agreement_case{"5.\n1.\n9\n0.55\n0.\n180.\n", 1}}) {
    SCOPED_TRACE(c.input);
    const program_result q = run(std::string(c.input) + "\n\n\n");
    const program_result e = run_ext(std::string(c.input) + "\n");
    ASSERT_EQ(q.status, 0) << q.err;
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(q.table().find("NaN"), std::string::npos);
    EXPECT_LE(last_digit_units(q.table(), e.table()), c.units);
  }
}

}  // namespace
