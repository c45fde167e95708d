// orbisca-ext through its executable: the dialogue, the report, the table
// file and every way a run can stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

namespace {

using testing_support::program_result;
using testing_support::record;
using testing_support::scratch_directory;

const std::string prompts = testing_support::first_prompts(6);

const std::string worked_example = "1.\n1.\n1\n0.5\n0.\n180.\n\n";

class OrbiscaExt : public ::testing::Test {
 protected:
  program_result run(const std::string& input) { return testing_support::run_program(ORBISCA_EXT_PROGRAM, input, dir.path()); }
  std::string report_line(const program_result& r, const std::string& label) {
    return testing_support::output_line(r.out, label);
  }
  scratch_directory dir;
};

TEST_F(OrbiscaExt, WorkedExampleGivesTheIndependentTable) {
  const program_result r = run(worked_example);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.substr(0, prompts.size()), prompts);
  EXPECT_EQ(report_line(r, "lstart"), "lstart =     39");
  EXPECT_EQ(report_line(r, "mmax"), "mmax =      2");
  EXPECT_EQ(report_line(r, "lmax"), "lmax =     24");
  EXPECT_TRUE(r.out.ends_with("lmax =     24\n"));  // no "nmax = " line in this program
  EXPECT_NE(report_line(r, "Time = ").find(" seconds."), std::string::npos);
  EXPECT_EQ(report_line(r, "Time = ").size(), std::string("Time =  0.000 seconds.").size());

  const std::string table = r.table();
  testing_support::expect_worked_example_table(table);
}

TEST_F(OrbiscaExt, FieldRulesApplyAtThePrompts) {
  // "5" without a point is 0.000005 microns: a size parameter of 6e-5 and two orders.
  EXPECT_EQ(report_line(run("5\n1.\n0\n0.5\n0.\n180.\n\n"), "lmax"), "lmax =      2");
  EXPECT_EQ(report_line(run("5.\n1.\n0\n0.5\n0.\n180.\n\n"), "lmax"), "lmax =     81");
  // An empty MP line is mp = 0, and " 9" or "9   " is 9.
  EXPECT_EQ(report_line(run("1.\n1.\n\n0.5\n0.\n180.\n\n"), "mmax"), "mmax =      1");
  EXPECT_EQ(report_line(run("1.\n1.\n 3\n0.5\n0.\n180.\n\n"), "mmax"), "mmax =      8");
  EXPECT_EQ(report_line(run("1.\n1.\n3   \n0.5\n0.\n180.\n\n"), "mmax"), "mmax =      8");
}

TEST_F(OrbiscaExt, ReversedAndEqualAnglesAreTabulated) {
  const program_result reversed = run("1.\n1.\n1\n0.5\n180.\n0.\n\n");
  ASSERT_EQ(reversed.status, 0);
  EXPECT_EQ(record(reversed.table(), 1801).substr(0, 14), "           0.0");
  EXPECT_EQ(record(reversed.table(), 2).substr(0, 14), "         179.9");
  const program_result equal = run("1.\n1.\n1\n0.5\n30.\n30.\n\n");
  ASSERT_EQ(equal.status, 0);
  EXPECT_EQ(record(equal.table(), 1801), record(equal.table(), 1));
}

struct stop_case {
  const char* input;
  const char* message;
};

// Input that cannot be read or that the run cannot hold: status 2, one line
// naming the problem, and an existing table left exactly as it was.
TEST_F(OrbiscaExt, BadInputStopsBeforeTouchingTheTable) {
  const stop_case cases[] = {
      {"abc\n", "Bad value during floating point read"},
      {"1.\n1.x\n", "Bad value during floating point read"},
      {"1.\n1.\n9.\n", "Bad value during integer read"},
      {"1.\n1.\nx\n", "Bad value during integer read"},
      {"", "End of file"},
      {"1.\n1.\n1\n", "End of file"},
      {"1.\n1.\n1\n0.5\n0.\n", "End of file"},
      {"0.\n", "particle radius out of range"},
      {"-1.\n", "particle radius out of range"},
      {"1E999\n", "particle radius out of range"},
      {"1.\n0.\n", "focal position/a out of range"},
      {"1.\n1.\n10\n", "MP out of range: it must lie in 0 ... 9"},
      {"1.\n1.\n-1\n", "MP out of range: it must lie in 0 ... 9"},
      {"1.\n1.\n1\n0.\n", "wavelength out of range"},
      {"1.\n1.\n1\n-0.5\n", "wavelength out of range"},
      {"59.28\n1.\n9\n0.5\n", "too large"},
      {"1.\n1.\n0\n1.E-90\n", "too large"},
  };
  const std::string precious = "an earlier table\r\n";
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.input);
    testing_support::write_file(dir.path() / "OUT.DAT", precious);
    const program_result r = run(c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.table(), precious);
    EXPECT_EQ(r.out.find("Time = "), std::string::npos);
  }
}

TEST_F(OrbiscaExt, LargestSeriesIsAccepted) {
  // 2π·a/wl just below 744.89 gives lmax = 785; the homogeneous sphere's
  // inner size parameter, 982, needs a start above the 800 rows of the tables.
  const program_result r = run("59.2\n1.\n0\n0.5\n0.\n180.\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(report_line(r, "lmax"), "lmax =    785");
  EXPECT_EQ(report_line(r, "lstart"), "lstart =   1069");
}

TEST_F(OrbiscaExt, ExistingLongerTableIsCutToTheNewOne) {
  testing_support::write_file(dir.path() / "OUT.DAT", std::string(300000, 'x'));
  const program_result r = run(worked_example);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.table().size(), 1801u * 70u);
  EXPECT_TRUE(r.table().ends_with("         180.0    0.14898123E+00    0.14898123E+00    0.14898123E+00\r\n"));
}

// The closing line only waits: whatever it holds (a line no field could
// read, one longer than any read line may be) and the end of the input end
// the run that wrote its table with status 0 and nothing on standard error.
template <class Program>
class ClosingLine : public ::testing::Test {};
TYPED_TEST_SUITE(ClosingLine, testing_support::both_programs);

TYPED_TEST(ClosingLine, EndsTheRunWithStatusZeroWhateverItHolds) {
  // orbisca reads the low part of the last angle and waits once more before it computes.
  const std::string typed = std::string("1.\n1.\n1\n0.5\n0.\n180.\n") + (TypeParam::reports_nmax ? "\n\n" : "");
  const std::string last_report_line = TypeParam::reports_nmax ? "nmax =   1801\n" : "lmax =     24\n";
  for (const std::string& closing : {std::string("\n"), std::string("xyz\n"), std::string(""), std::string(70000, '9')}) {
    SCOPED_TRACE(closing.substr(0, 8));
    scratch_directory dir;
    const program_result r = testing_support::run_program(TypeParam::path, typed + closing, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.ends_with(last_report_line));
    testing_support::expect_worked_example_table(r.table());
  }
}

TEST_F(OrbiscaExt, FailureToWriteTheTableIsReported) {
  std::filesystem::create_symlink("/dev/full", dir.path() / "OUT.DAT");
  const program_result r = run(worked_example);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the table file \"OUT.DAT\""), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.ends_with("lmax =     24\n"));
}

TEST_F(OrbiscaExt, PairRecordIsWrittenOnceWithNineLevels) {
  for (const char* mp : {"9", "8"}) {
    const program_result r = run(std::string("1.\n1.\n") + mp + "\n0.5\n0.\n180.\n\n");
    ASSERT_EQ(r.status, 0);
    const std::string between = r.out.substr(prompts.size(), r.out.find("Time = ") - prompts.size());
    if (std::string(mp) == "8") {
      EXPECT_EQ(between, "");
      continue;
    }
    // " " + three 11-character integers and five 29-character reals, blank-separated.
    ASSERT_EQ(between.size(), 3 * 12 + 5 * 30 + 1u) << between;
    EXPECT_EQ(between.substr(0, 36), "           1           9           1");
    EXPECT_EQ(between.back(), '\n');
  }
}

}  // namespace
