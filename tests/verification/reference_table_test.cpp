// Both programs' tables against orbisca-reference (tools/reference-solver), the
// same stepped lens solved by another route in MPFR: every printed digit must
// be the reference's correctly rounded one.  The one allowance: a reference
// value within 1e-3 units of the 8th digit of a rounding boundary may be
// printed one unit to either side (an error of 1e-11 relative could tip it).
//
// The lenses: one of 8 shells at size parameter 10; those whose inner size
// parameters pass the old start of the downward recurrence, lmax + 15 (a
// homogeneous sphere at 60, where every digit was lost, and a lens with the
// focus inside); and the accepted side of every edge of the input limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace {

using testing_support::program_result;
using testing_support::record;
using testing_support::scratch_directory;

constexpr int records = 1801;

struct reference_solution {
  std::string table;                   // OUT.DAT format
  std::vector<long double> precise;    // 3 values per angle, 30 digits printed
};

reference_solution solve(const std::string& input) {
  scratch_directory dir;
  testing_support::write_file(dir.path() / "input.txt", input);
  const std::string command = "cd '" + dir.path().string() + "' && '" ORBISCA_REFERENCE_PROGRAM
                              "' --table ref.dat --precise ref.txt input.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << testing_support::read_file(dir.path() / "stderr.txt");
  reference_solution s;
  s.table = testing_support::read_file(dir.path() / "ref.dat");
  std::istringstream text(testing_support::read_file(dir.path() / "ref.txt"));
  for (std::string line; std::getline(text, line);) {
    std::istringstream fields(line);
    long double angle, v;
    fields >> angle;
    while (fields >> v) s.precise.push_back(v);
  }
  return s;
}

// The E18.8 field c (0 ... 2) of a record.
std::string field(const std::string& rec, int c) { return rec.substr(14 + 18 * c, 18); }

// One unit of the 8th digit of a printed value 0.dddddddd E±ee.
long double unit_of(const std::string& printed) {
  const long double v = std::strtold(printed.c_str(), nullptr);
  return std::pow(10.0L, std::floor(std::log10(v)) + 1 - 8);
}

// The printed value is the precise one correctly rounded, or, for a precise
// value at a rounding boundary, the neighbour on the other side.
// An angle that is zero in exact arithmetic may come out as a tiny negative
// value, printed -0.0.
void expect_printed_digits(const std::string& program_table, const reference_solution& ref) {
  ASSERT_EQ(program_table.size(), ref.table.size());
  ASSERT_EQ(ref.precise.size(), std::size_t(3 * records));
  for (int n = 1; n <= records; ++n) {
    const std::string got = record(program_table, n), want = record(ref.table, n);
    if (got == want) continue;
    if (got.substr(0, 14) != want.substr(0, 14)) {
      ASSERT_TRUE(got.substr(0, 14) == "          -0.0" && want.substr(0, 14) == "           0.0") << "angle of record " << n;
    }
    for (int c = 0; c < 3; ++c) {
      if (field(got, c) == field(want, c)) continue;
      const long double exact = ref.precise[3 * (n - 1) + c], unit = unit_of(field(want, c));
      const long double fraction = exact / unit - std::floor(exact / unit);
      const long double printed = std::strtold(field(got, c).c_str(), nullptr);
      EXPECT_TRUE(std::fabs(fraction - 0.5L) < 1e-3L && std::fabs(std::fabs(printed - exact) - unit / 2) < 1e-2L * unit)
          << "record " << n << " column " << c + 1 << ": printed" << field(got, c) << ", reference "
          << field(want, c) << " (" << double(exact) << ")";
    }
  }
}

struct lens_case {
  const char* name;
  const char* lines;  // the six values
};

void PrintTo(const lens_case& c, std::ostream* out) { *out << c.name; }

class ReferenceSolution : public ::testing::TestWithParam<lens_case> {};

// The same lens for orbisca-cli: the six values as its options.
std::string cli_options(const std::string& lines) {
  std::istringstream in(lines);
  std::string a, f, mp, wl, first, last;
  in >> a >> f >> mp >> wl >> first >> last;
  return " --radius " + a + " --focal " + f + " --mp " + mp + " --wavelength " + wl + " --angles " + first + ":" + last;
}

TEST_P(ReferenceSolution, BothProgramsPrintTheReferenceDigits) {
  const std::string input = std::string(GetParam().lines) + "\n\n\n";
  const reference_solution ref = solve(input);
  ASSERT_EQ(ref.precise.size(), std::size_t(3 * records));
  for (const char* program : {ORBISCA_EXT_PROGRAM, ORBISCA_PROGRAM}) {
    SCOPED_TRACE(program);
    scratch_directory dir;
    const program_result run = testing_support::run_program(program, input, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    expect_printed_digits(run.table(), ref);
  }
  // And the portable double-double's table.
  SCOPED_TRACE("orbisca-cli --precision dd");
  scratch_directory dir;
  const program_result run = testing_support::run_in(
      dir.path(), "'" ORBISCA_CLI_PROGRAM "' --model dialogue --precision dd" + cli_options(GetParam().lines) + " --output OUT.DAT");
  ASSERT_EQ(run.status, 0) << run.err;
  expect_printed_digits(run.table(), ref);
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, ReferenceSolution,
    ::testing::Values(lens_case{"EightShells", "0.8\n1.\n3\n0.5\n0.\n180.\n"},
                      lens_case{"HomogeneousSphereAt60", "4.7746483\n1.\n0\n0.5\n0.\n180.\n"},
                      lens_case{"FocusInside", "1.5915494\n0.2\n6\n0.5\n0.\n180.\n"},
                      lens_case{"SmallestSizeParameter", "8.E-8\n1.\n9\n0.5\n0.\n180.\n"},
                      lens_case{"LargestFocalParameter", "2.\n5.\n6\n0.5\n0.\n180.\n"},
                      lens_case{"SmallestLengths", "1.E-100\n1.\n3\n1.E-100\n0.\n180.\n"},
                      lens_case{"LargestLengths", "1.E100\n-1.\n3\n1.E100\n0.\n180.\n"},
                      lens_case{"LargestAngles", "1.\n1.\n2\n0.5\n-1.E6\n1.E6\n"},
                      lens_case{"LargestInnerSizeParameter", "45.867\n0.05\n0\n0.5\n0.\n180.\n"}),
    [](const ::testing::TestParamInfo<lens_case>& info) { return std::string(info.param.name); });

}  // namespace
