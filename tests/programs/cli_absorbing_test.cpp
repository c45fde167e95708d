// orbisca-cli's absorbing spheres through the executable: the three ways to
// give one, what --efficiencies prints of it, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.hpp"

namespace {

using namespace testing_support;

std::string cli() { return "'" ORBISCA_CLI_PROGRAM "' "; }

// The homogeneous sphere of --index, the same sphere as a shells file with
// kappa, and again in a medium with the indices and the wavelength scaled
// by the medium's index (exact decimals): one sphere, the same digits.
TEST(CliAbsorbing, ThreeWaysToOneSphere) {
  scratch_directory dir;
  write_file(dir.path() / "one.txt", "0.525 1.55 0.1  # an absorbing sphere\n");
  write_file(dir.path() / "water.txt", "0.525 1.9375 0.125\n");
  const program_result by_index =
      run_in(dir.path(), cli() + "--radius 0.525 --index 1.55,0.1 --wavelength 0.6328 --efficiencies");
  const program_result by_file = run_in(dir.path(), cli() + "--shells one.txt --wavelength 0.6328 --efficiencies");
  const program_result in_medium =
      run_in(dir.path(), cli() + "--shells water.txt --medium 1.25 --wavelength 0.791 --efficiencies");
  ASSERT_EQ(by_index.status, 0) << by_index.err;
  EXPECT_EQ(by_file.out, by_index.out);
  ASSERT_EQ(in_medium.status, 0) << in_medium.err;
  // The efficiencies agree to their vouched digits but for the last; the
  // cross sections are those of the same radius.
  const auto line = [](const std::string& text, const std::string& name) {
    const auto at = text.find(name + " = ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  for (const char* name : {"Qext", "Qsca", "Qabs", "Qback", "Qpr", "g", "Cext", "Csca", "Cabs", "Cback"}) {
    SCOPED_TRACE(name);
    const std::string a = line(by_index.out, name), b = line(in_medium.out, name);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a.substr(0, a.size() - 8), b.substr(0, a.size() - 8));
  }
  EXPECT_EQ(line(by_index.out, "Qext"), "Qext = 2.86165188243203965029693609790e+00");
}

// A sweep's rows are single runs: over the wavelength with a shell whose
// index is tabulated (a nanoshell in water; at a tabulated wavelength the
// index is the table's row), and over the radius of --index.
TEST(CliAbsorbing, SweepRowsAreSingleRuns) {
  scratch_directory dir;
  write_file(dir.path() / "metal.txt", "# wavelength n kappa\n0.4 0.3 2.0\n0.5 0.25 2.5\n0.6 0.2 3.5\n");
  write_file(dir.path() / "nanoshell.txt", "0.05 1.5\n0.06 @metal.txt\n");
  write_file(dir.path() / "at-0.5.txt", "0.05 1.5\n0.06 0.25 2.5\n");
  const program_result sweep = run_in(dir.path(), cli() + "--shells nanoshell.txt --medium 1.33 --sweep wavelength "
                                                          "0.4:0.6:3 --digits all");
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  const program_result single =
      run_in(dir.path(), cli() + "--shells at-0.5.txt --medium 1.33 --wavelength 0.5 --efficiencies --digits all");
  ASSERT_EQ(single.status, 0) << single.err;
  const auto row = sweep.out.find("\n2,0.5,");
  ASSERT_NE(row, std::string::npos) << sweep.out;
  const auto qext = single.out.substr(7, single.out.find('\n') - 7);  // "Qext = ..."
  EXPECT_NE(sweep.out.find(qext, row), std::string::npos) << qext;
  EXPECT_NE(sweep.out.find("point,wavelength,size_parameter,lmax,lstart,Qext,Qext_err,Qsca"), std::string::npos);
  // The header names the tabulated shell's material, whose index changes
  // from point to point.
  EXPECT_NE(sweep.out.find("\n# shell_radius:n:kappa = 0.05:1.5:0 0.06:@metal.txt\n"), std::string::npos) << sweep.out;

  // With --tables: the same rows, and each table a single run's.
  std::filesystem::create_directory(dir.path() / "tables");
  const program_result with_tables =
      run_in(dir.path(), cli() + "--shells nanoshell.txt --medium 1.33 --sweep wavelength 0.4:0.6:3 --digits all "
                                 "--tables tables --angles 0:180:7");
  ASSERT_EQ(with_tables.status, 0) << with_tables.err;
  EXPECT_EQ(with_tables.out, sweep.out.substr(0, sweep.out.find("# angles")) + "# angles = 0:180:7" +
                                 sweep.out.substr(sweep.out.find('\n', sweep.out.find("# angles"))));
  const program_result table = run_in(dir.path(), cli() + "--shells at-0.5.txt --medium 1.33 --wavelength 0.5 "
                                                          "--angles 0:180:7 --output single.dat");
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(read_file(dir.path() / "tables" / "point-00002.dat"), read_file(dir.path() / "single.dat"));

  const program_result radii =
      run_in(dir.path(), cli() + "--radius 0.1 --index 1.5,0.1 --wavelength 0.5 --sweep radius 0.1:0.3:3 --digits all");
  const program_result one =
      run_in(dir.path(), cli() + "--radius 0.2 --index 1.5,0.1 --wavelength 0.5 --efficiencies --digits all");
  ASSERT_EQ(radii.status, 0) << radii.err;
  const auto cabs_at = one.out.find("Cabs = ") + 7;
  const std::string cabs = one.out.substr(cabs_at, one.out.find('\n', cabs_at) - cabs_at);
  EXPECT_NE(radii.out.find(cabs, radii.out.find("\n2,0.2,")), std::string::npos) << cabs;
}

TEST(CliAbsorbing, Refusals) {
  struct refusal {
    std::string arguments, message;
  };
  const refusal cases[] = {
      {"--radius 1 --index 1.5 --focal 1 --wavelength 0.5",
       "--index is the homogeneous sphere of --radius: not with --shells, --focal or --mp"},
      {"--index 1.5 --wavelength 0.5", "missing --radius (the homogeneous sphere of --index)"},
      {"--radius 1 --index 1.5,0.1 --wavelength 0.5 --model dialogue",
       "--model dialogue: the dialogue's model knows no absorbing sphere and no medium"},
      {"--radius 1 --focal 1 --mp 2 --wavelength 0.5 --medium 1.33",
       "--medium: give the sphere as --shells FILE or --radius R --index n[,kappa]"},
      {"--radius 1 --index 1.5,0.1 --sweep focal 1:2:3 --wavelength 0.5",
       "--sweep focal: the sphere of --index has no focal to sweep"},
      {"--shells lossy.txt --sweep wavelength 0.3:0.6:3",
       "the material \"metal.txt\" is tabulated from 0.400000 to 0.800000 microns, not at the wavelength 0.300000"},
      {"--shells kappa-and-material.txt --wavelength 0.5",
       "\"kappa-and-material.txt\":1: a material (@FILE) takes no kappa"},
      {"--shells nameless.txt --wavelength 0.5", "\"nameless.txt\":1: a material file's name expected after @"},
      {"--radius 1 --index 1.5,-1 --wavelength 0.5",
       "shell 1: absorption index kappa out of range: it must lie in 0 ... 100 (read -1)"},
      {"--radius 1 --index 1.5,0.1 --medium 1000 --wavelength 0.5",
       "index of the medium out of range: it must lie in 0.01 ... 100 (read 1000)"},
      {"--radius 1 --index 1.5,0.1,2 --wavelength 0.5", "--index: n or n,kappa expected, read \"1.5,0.1,2\""},
  };
  scratch_directory dir;
  write_file(dir.path() / "metal.txt", "0.4 0.3 2.0\n0.8 0.15 5.0\n");
  write_file(dir.path() / "lossy.txt", "0.05 1.5\n0.06 @metal.txt\n");
  write_file(dir.path() / "kappa-and-material.txt", "0.06 @metal.txt 0.1\n");
  write_file(dir.path() / "nameless.txt", "0.06 @\n");
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.arguments);
    const program_result r = run_in(dir.path(), cli() + c.arguments + " --output out.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbisca-cli: " + c.message + "\n");
  }
}

}  // namespace
