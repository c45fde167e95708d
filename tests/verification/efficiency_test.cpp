// The efficiencies of orbisca-cli against those orbisca-reference forms from
// its own coefficients in MPFR (the same lens, the same lmax): Qext, Qsca,
// Qback and g to 1e-25 relative in double-double, 1e-14 in 80-bit (the 512
// shells of the second lens cost the 80-bit sums a digit); the energy check
// Qabs/Qext below 1e-25 and 1e-15.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/program_run.hpp"

namespace {

using testing_support::read_file;
using testing_support::scratch_directory;

// The "name = value" lines of a file, the values as long double.
std::map<std::string, long double> values_of(const std::string& text) {
  std::map<std::string, long double> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find(" = ");
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::strtold(line.c_str() + eq + 3, nullptr);
  }
  return values;
}

struct lens_case {
  const char* dialogue;  // the six lines for the reference
  const char* options;   // the same lens for orbisca-cli
};

TEST(Efficiencies, AgreeWithTheReference) {
  const lens_case cases[] = {{"0.8\n1.\n3\n0.5\n0.\n180.\n", "--radius 0.8 --focal 1 --mp 3 --wavelength 0.5"},
                             {"5.\n-0.7\n9\n0.55\n0.\n180.\n", "--radius 5 --focal -0.7 --mp 9 --wavelength 0.55"}};
  for (const lens_case& c : cases) {
    SCOPED_TRACE(c.options);
    scratch_directory dir;
    testing_support::write_file(dir.path() / "input.txt", c.dialogue);
    const std::string in = "cd '" + dir.path().string() + "' && ";
    ASSERT_EQ(std::system((in + "'" ORBISCA_REFERENCE_PROGRAM "' --efficiencies ref.txt input.txt 2> ref.err").c_str()), 0)
        << read_file(dir.path() / "ref.err");
    const auto ref = values_of(read_file(dir.path() / "ref.txt"));
    struct bounds {
      const char* precision;
      long double efficiencies, energy;
    };
    for (const auto& [precision, bound, energy] : {bounds{"quad", 1e-25L, 1e-25L}, bounds{"extended", 1e-14L, 1e-15L}}) {
      SCOPED_TRACE(precision);
      ASSERT_EQ(std::system((in + "'" ORBISCA_CLI_PROGRAM "' " + c.options + " --efficiencies --model dialogue --digits all --precision " +
                             std::string(precision) +
                             " > cli.txt").c_str()),
                0);
      const auto got = values_of(read_file(dir.path() / "cli.txt"));
      for (const char* name : {"Qext", "Qsca", "Qback", "g"}) {
        ASSERT_TRUE(ref.count(name) && got.count(name)) << name;
        EXPECT_LT(std::fabs(got.at(name) / ref.at(name) - 1), bound) << name;
      }
      EXPECT_LT(std::fabs(got.at("Qabs") / got.at("Qext")), energy);
    }
  }
}

}  // namespace
