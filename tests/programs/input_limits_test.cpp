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
  std::string note = "";  // a value typed without a decimal point is noted first
};

const std::string size_limit =
    " too large: it needs more than 785 partial-wave orders (lmax at most 785, size parameter below about 744.89)";
const std::string radius_limit = "particle radius out of range: it must lie in 1e-100 ... 1e+100 microns (read ";
const std::string wavelength_limit = "wavelength out of range: it must lie in 1e-100 ... 1e+100 microns (read ";
const std::string focal_limit = "focal position/a out of range: it must be non-zero and at most 5 in magnitude (read ";
const std::string inner_limit = " too large: it must be at most 10000 (the index n grows like 1/|f|)";
const std::string angle_limit = " out of range: it must lie in -1e+06 ... 1e+06 degrees (read ";

TYPED_TEST(InputLimits, RefusedValueStopsAtItsPromptAndLeavesTheTable) {
  const std::string size_message = "size parameter 2*pi*a/wl = 744.93447074890139" + size_limit;
  const bool quad = std::string(TypeParam::name) == "orbisca";
  const refusal cases[] = {
      {"0.\n", 1, radius_limit + "0)"},
      {"-0.\n", 1, radius_limit + "-0)"},
      {"-1.\n", 1, radius_limit + "-1)"},
      {"1E999\n", 1, radius_limit + "inf)"},
      {"0.99E-100\n", 1, radius_limit + "9.9000000000000001e-101)"},
      {"1.01E100\n", 1, radius_limit + "1.01e+100)"},
      {"1.\n0.\n", 2, focal_limit + "0)"},
      {"1.\n1E999\n", 2, focal_limit + "inf)"},
      {"1.\n-1E999\n", 2, focal_limit + "-inf)"},
      {"1.\n5.0001\n", 2, focal_limit + "5.0000999999999998)"},
      {"1.\n-5.0001\n", 2, focal_limit + "-5.0000999999999998)"},
      {"1.\n1.\n-1\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read -1)"},
      {"1.\n1.\n10\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read 10)"},
      {"1.\n1.\n99999999\n", 3, "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read 99999999)"},
      {"1.\n1.\n1\n0.\n", 4, wavelength_limit + "0)"},
      {"1.\n1.\n1\n-0.5\n", 4, wavelength_limit + "-0.5)"},
      {"1.\n1.\n1\n1E999\n", 4, wavelength_limit + "inf)"},
      {"1.E-100\n1.\n1\n0.99E-100\n", 4, wavelength_limit + "9.9000000000000001e-101)"},
      {"1.E100\n1.\n1\n1.01E100\n", 4, wavelength_limit + "1.01e+100)"},
      // Just above the largest size parameter, with one shell and with 512.
      {"59.28\n1.\n0\n0.5\n", 4, size_message},
      {"59.28\n1.\n9\n0.5\n", 4, size_message},
      // Just below the smallest size parameter.
      {"7.9E-8\n1.\n9\n0.5\n", 4, "size parameter 2*pi*a/wl = 9.9274330615997319e-07 too small: it must be at least 1e-06"},
      // The largest radius over the smallest wavelength.
      {"5.E90\n1.\n4\n20.E-100\n", 4, "size parameter 2*pi*a/wl = 1.5707963705062867e+190" + size_limit},
      // The homogeneous sphere's inside size parameter just above 10000; a
      // tiny f (typed without a point, 1 reads as 1e-6), and one so small that
      // the indices leave the binary64 range, where the value is not shown
      // (the extended build still has it).
      {"45.868\n0.05\n0\n0.5\n", 4, "inner size parameter n*2*pi*r/wl = 10000.067413938617" + inner_limit},
      {"1.\n1\n3\n0.5\n", 4, "inner size parameter n*2*pi*r/wl = 6844126.7061671307" + inner_limit,
       "focal position/a read as 1E-06 (no decimal point: the last six digits are decimals)\n"},
      {"1.\n1.E-300\n0\n0.5\n", 4,
       "inner size parameter n*2*pi*r/wl" + std::string(quad ? "" : " = 1.0882796488246701e+301") + inner_limit},
      {"1.\n1.\n1\n0.5\n1.000001E6\n", 5, "initial angle" + angle_limit + "1000001)"},
      {"1.\n1.\n1\n0.5\n-1E999\n", 5, "initial angle" + angle_limit + "-inf)"},
      {"1.\n1.\n1\n0.5\n0.\n-1.000001E6\n", 6, "final angle" + angle_limit + "-1000001)"},
      {"1.\n1.\n1\n0.5\n0.\n1.E999\n", 6, "final angle" + angle_limit + "inf)"},
  };
  const std::string precious = "an earlier table\r\nkept byte for byte\r\n";
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.lines);
    write_file(this->dir.path() / "OUT.DAT", precious);
    const program_result r = this->run(c.lines);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.note + TypeParam::name + ": " + c.message + "\n");
    EXPECT_EQ(r.out, first_prompts(c.prompts_shown));
    EXPECT_EQ(r.table(), precious);
  }
}

// The low part of orbisca's final angle has the limit of every angle.
TEST(InputLimitsOfOrbisca, FinalAngleLowPartIsLimited) {
  scratch_directory dir;
  const program_result r = run_program(orbisca_program::path, "1.\n1.\n1\n0.5\n0.\n180.\n1.E300\n\n\n", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "orbisca: final angle (low part)" + angle_limit + "1.0000000000000001e+300)\n");
  EXPECT_FALSE(r.has_table());
}

// The values at each edge, on the accepted side, run to the end and give a
// table of finite numbers (their digits are checked against the reference in
// tests/verification).
TYPED_TEST(InputLimits, ValuesAtTheEdgesRunToTheEnd) {
  for (const char* lines : {"1.E-100\n1.\n3\n1.E-100\n0.\n180.\n", "1.E100\n-1.\n3\n1.E100\n0.\n180.\n",
                            "1.\n5.\n6\n0.5\n0.\n180.\n", "1.\n-5.\n6\n0.5\n0.\n180.\n",
                            "8.E-8\n1.\n9\n0.5\n0.\n180.\n", "45.867\n0.05\n0\n0.5\n0.\n180.\n",
                            "1.\n1.\n2\n0.5\n-1.E6\n1.E6\n"}) {
    SCOPED_TRACE(lines);
    const program_result r = this->run(lines);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string table = r.table();
    ASSERT_EQ(table.size(), 1801u * 70u);
    EXPECT_EQ(table.find("NaN"), std::string::npos);
    EXPECT_EQ(table.find("Infinity"), std::string::npos);
    EXPECT_EQ(table.find('*'), std::string::npos);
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

namespace {

// A real typed without a decimal point is read as having six decimals: the
// run goes on as before, and one line on standard error says what the value
// was read as.
TYPED_TEST(InputLimits, ValueWithoutDecimalPointIsNoted) {
  const program_result bare = this->run("5\n1.\n0\n0.5\n0.\n180\n");
  const std::string bare_table = bare.table();
  const program_result explicit_value = this->run("5.E-6\n1.\n0\n0.5\n0.\n180.E-6\n");
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(bare.err,
            "radius read as 5E-06 (no decimal point: the last six digits are decimals)\n"
            "final angle read as 0.00018 (no decimal point: the last six digits are decimals)\n");
  EXPECT_EQ(explicit_value.err, "");
  EXPECT_EQ(bare_table, explicit_value.table());
  const auto without_time = [](const std::string& out) { return out.substr(out.find("lstart")); };
  EXPECT_EQ(without_time(bare.out), without_time(explicit_value.out));
}

}  // namespace

namespace {

// The shells of --shells: each index within 0.01 ... 100, and the size
// parameter at the outside of every shell but the innermost at least 1e-9
// times lmax.  A value just outside is refused with one line, status 2 and
// the output file untouched; just inside, each precision writes a table of
// finite numbers (before these limits an index of 1e-300 gave a NaN table
// with status 3 in quad, and two shells of radii 1e-20 and 1e-19 µm one in
// every precision), with status 0, or 5 where the error estimate cannot
// vouch for all 8 digits of a value at these extremes.
TEST(InputLimitsOfShells, EdgesOfTheIndexAndOfTheShellSizeParameter) {
  struct edge {
    const char* shells;
    const char* wavelength;
    std::string refusal;  // empty: accepted
  };
  const std::string index_limit = "index out of range: it must lie in 0.01 ... 100 (read ";
  const edge cases[] = {
      {"1 0.01\n", "1", ""},
      {"1 100\n", "1", ""},
      {"1 0.0099999\n", "1", "shell 1: " + index_limit + "0.0099999000000000008)"},
      {"1 100.0001\n", "1", "shell 1: " + index_limit + "100.0001)"},
      {"0.5 1.5\n1 1e-300\n", "1", "shell 2: " + index_limit + "1e-300)"},
      {"0.5 1.5\n1 -1.5\n", "1", "shell 2: " + index_limit + "-1.5)"},
      // The extremes of index and length together: the smallest argument
      // 6e-202, the largest index times derivative about 1e205.
      {"1e-100 0.01\n1e94 100\n", "1e100", ""},
      {"1e-100 100\n1e94 0.01\n", "1e100", ""},
      // Shell 2 of index 1.5 with its outer size parameter just above and
      // just below 1e-9 * lmax (lmax 667 at wavelength 0.01, 16 at 1).
      {"3.5388986574e-10 1.5\n7.077797314842242e-10 1.5\n1 1.5\n", "0.01", ""},
      {"1e-100 1.5\n7.077797314842242e-10 1.5\n1 1.5\n", "0.01", ""},
      {"3.5e-10 1.5\n7.07e-10 1.5\n1 1.5\n", "0.01",
       "shell 2: size parameter n*2*pi*r/wl at its outer radius = 6.663318203687668e-07 too small: it must be at "
       "least 1e-09 times lmax = 667"},
      {"1e-20 1.5\n1e-19 1.5\n1 1.5\n", "1",
       "shell 2: size parameter n*2*pi*r/wl at its outer radius = 9.4247782230377203e-19 too small: it must be at "
       "least 1e-09 times lmax = 16"},
      // A core far smaller than the shell around it is no such case.
      {"1e-20 1.5\n1 1.5\n", "1", ""},
  };
  scratch_directory dir;
  for (const edge& c : cases) {
    for (const char* precision : {"quad", "extended", "dd"}) {
      SCOPED_TRACE(std::string(c.shells) + " at wavelength " + c.wavelength + ", " + precision);
      write_file(dir.path() / "shells.txt", c.shells);
      write_file(dir.path() / "table.dat", "precious\n");
      const program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --model dialogue --shells shells.txt --wavelength " +
                                                      std::string(c.wavelength) + " --precision " + precision +
                                                      " --output table.dat < /dev/null");
      const std::string table = read_file(dir.path() / "table.dat");
      if (!c.refusal.empty()) {
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "orbisca-cli: " + c.refusal + "\n");
        EXPECT_TRUE(table == "precious\n") << "the output file was touched";
        continue;
      }
      EXPECT_TRUE(r.status == 0 || r.status == 5) << r.err;
      if (r.status == 0) {
        EXPECT_EQ(r.err, "");
      }
      ASSERT_EQ(table.size(), 1801u * 70u);
      EXPECT_EQ(table.find("NaN"), std::string::npos);
      EXPECT_EQ(table.find("Infinity"), std::string::npos);
      EXPECT_EQ(table.find('*'), std::string::npos);
    }
  }
}

}  // namespace
