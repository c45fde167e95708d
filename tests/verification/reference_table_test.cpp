// Both programs' tables against orbisca-reference (tools/reference-solver), the
// same stepped lens solved by another route in MPFR: a lens of 8 shells, f = 1,
// size parameter 2π·a/wl = 10.05 (lmax 21), angles 0 to 180.  At this size
// both programs are accurate to 14 or more digits, so every printed digit must
// be the reference's correctly rounded one.  The one allowance: a reference
// value within 1e-3 units of the 8th digit of a rounding boundary may be
// printed one unit to either side (an error of 1e-11 relative could tip it).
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

const std::string lens_input = "0.8\n1.\n3\n0.5\n0.\n180.\n\n\n\n";
constexpr int records = 1801;

struct reference_solution {
  std::string table;                   // OUT.DAT format
  std::vector<long double> precise;    // 3 values per angle, 30 digits printed
};

const reference_solution& reference() {
  static const reference_solution solution = [] {
    scratch_directory dir;
    testing_support::write_file(dir.path() / "input.txt", lens_input);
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
  }();
  return solution;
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
void expect_printed_digits(const std::string& program_table) {
  const reference_solution& ref = reference();
  ASSERT_EQ(program_table.size(), ref.table.size());
  ASSERT_EQ(ref.precise.size(), std::size_t(3 * records));
  for (int n = 1; n <= records; ++n) {
    const std::string got = record(program_table, n), want = record(ref.table, n);
    if (got == want) continue;
    ASSERT_EQ(got.substr(0, 14), want.substr(0, 14)) << "angle of record " << n;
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

TEST(ReferenceSolution, OrbiscaExtPrintsTheReferenceDigits) {
  scratch_directory dir;
  const program_result run = testing_support::run_program(ORBISCA_EXT_PROGRAM, lens_input, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  expect_printed_digits(run.table());
}

TEST(ReferenceSolution, OrbiscaPrintsTheReferenceDigits) {
  scratch_directory dir;
  const program_result run = testing_support::run_program(ORBISCA_PROGRAM, lens_input, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  expect_printed_digits(run.table());
}

}  // namespace
