// orbisca-reference --model physical, run as an executable: the sphere of the
// typed decimals with π correctly rounded, summed to convergence, 45 digits.
//
// Each check holds its printed digits against something it does not compute
// itself: Bohren & Huffman's textbook sphere (their Qext to the digits known,
// and their BHMIE algorithm, written out below in long double: logarithmic
// derivatives, not the field carried shell by shell); the same sphere
// described another way (split into two shells of one index, the graded lens
// of one shell against its index typed out); more orders or more bits than
// the run chose.  Since every run checks that each printed digit is settled,
// two descriptions of one sphere must print the same 45 digits, not merely
// nearly the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace {

using testing_support::program_result;
using testing_support::read_file;
using testing_support::scratch_directory;
using testing_support::write_file;

// One run in `dir` (run_reference: in a directory of its own, with `shells`,
// when not empty, written to shells.txt there).  The efficiencies go to
// eff.txt, the amplitudes to amp.csv.
struct reference_run {
  program_result result;
  std::map<std::string, std::string> efficiencies;  // name -> value as printed
  std::vector<std::vector<std::string>> rows;       // the CSV's rows after the header
  std::string header;
};

reference_run run_reference_in(const std::filesystem::path& dir, const std::string& options) {
  reference_run run;
  run.result = testing_support::run_in(dir, "'" ORBISCA_REFERENCE_PROGRAM "' --model physical " + options +
                                                " --efficiencies eff.txt --amplitudes amp.csv");
  std::istringstream eff(read_file(dir / "eff.txt"));
  for (std::string line; std::getline(eff, line);) {
    const auto eq = line.find(" = ");
    if (eq != std::string::npos) run.efficiencies[line.substr(0, eq)] = line.substr(eq + 3);
  }
  std::istringstream csv(read_file(dir / "amp.csv"));
  std::getline(csv, run.header);
  for (std::string line; std::getline(csv, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    run.rows.push_back(fields);
  }
  return run;
}

reference_run run_reference(const std::string& options, const std::string& shells = "") {
  scratch_directory dir;
  if (!shells.empty()) write_file(dir.path() / "shells.txt", shells);
  return run_reference_in(dir.path(), options);
}

// A successful run with every column and efficiency present.
void expect_complete(const reference_run& run, std::size_t angles) {
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.header, "angle,S1_re,S1_im,S2_re,S2_im,S1sq,S2sq");
  ASSERT_EQ(run.rows.size(), angles);
  for (const auto& row : run.rows) {
    ASSERT_EQ(row.size(), 7u);
    for (const std::string& value : row) EXPECT_EQ(value.find('e'), value.find('-') == 0 ? 47u : 46u) << value;
  }
  for (const char* name : {"Qext", "Qsca", "Qback", "g", "terms", "size_parameter"})
    ASSERT_TRUE(run.efficiencies.count(name)) << name;
}

// The same printed digits, bar the number of orders summed (which depends on
// the precision asked for).
void expect_same_digits(const reference_run& a, const reference_run& b) {
  for (const char* name : {"Qext", "Qsca", "Qback", "g", "size_parameter"})
    EXPECT_EQ(a.efficiencies.at(name), b.efficiencies.at(name)) << name;
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) EXPECT_EQ(a.rows[i], b.rows[i]) << "row " << i + 1;
}

long double value(const std::string& printed) { return std::strtold(printed.c_str(), nullptr); }

// ---- Bohren & Huffman's homogeneous sphere (BHMIE), in long double ------------

struct mie_solution {
  long double qext = 0, qsca = 0, qback = 0, g = 0;
  std::vector<std::complex<long double>> s1, s2;
};

// Index m in a medium of index 1, size parameter x.  D_n(mx) = ψ_n'/ψ_n run
// down from zero far above (BH 4.89); ψ_n(x) by Miller's downward recurrence
// scaled to ψ₀ = sin x, χ_n(x) upward, ξ_n = ψ_n - iχ_n; then (BH 4.88)
//   a_n = ((D_n/m + n/x)ψ_n - ψ_{n-1}) / ((D_n/m + n/x)ξ_n - ξ_{n-1}),
//   b_n = ((m·D_n + n/x)ψ_n - ψ_{n-1}) / ((m·D_n + n/x)ξ_n - ξ_{n-1});
// the efficiencies (4.61, 4.62, 4.82, and g from BHMIE), S1, S2 (4.74).
mie_solution textbook_sphere(long double m, long double x, const std::vector<long double>& degrees) {
  using complex = std::complex<long double>;
  const int orders = int(x + 4 * std::cbrt(x) + 2) + 40, start = orders + 60 + int(m * x);
  std::vector<long double> d(start + 1, 0.0L), p(start + 2, 0.0L);
  for (int n = start; n >= 1; --n) d[n - 1] = n / (m * x) - 1 / (d[n] + n / (m * x));
  p[start] = 1e-300L;
  for (int n = start; n >= 1; --n) p[n - 1] = (2 * n + 1) / x * p[n] - p[n + 1];
  const long double scale = std::sin(x) / p[0];
  std::vector<long double> psi(orders + 1), chi(orders + 1);
  for (int n = 0; n <= orders; ++n) psi[n] = p[n] * scale;
  chi[0] = std::cos(x);
  chi[1] = std::cos(x) / x + std::sin(x);
  for (int n = 1; n < orders; ++n) chi[n + 1] = (2 * n + 1) / x * chi[n] - chi[n - 1];
  std::vector<complex> a(orders + 2), b(orders + 2);
  for (int n = 1; n <= orders; ++n) {
    const complex xi(psi[n], -chi[n]), xi_before(psi[n - 1], -chi[n - 1]);
    const long double da = d[n] / m + n / x, db = m * d[n] + n / x;
    a[n] = (da * psi[n] - psi[n - 1]) / (da * xi - xi_before);
    b[n] = (db * psi[n] - psi[n - 1]) / (db * xi - xi_before);
  }
  mie_solution s;
  long double ext = 0, sca = 0, asymmetry = 0;
  complex back = 0;
  for (int n = 1; n <= orders; ++n) {
    const long double w = 2 * n + 1;
    ext += w * (a[n] + b[n]).real();
    sca += w * (std::norm(a[n]) + std::norm(b[n]));
    back += (n % 2 ? -w : w) * (a[n] - b[n]);
    asymmetry += n * (n + 2.0L) / (n + 1) * (a[n] * std::conj(a[n + 1]) + b[n] * std::conj(b[n + 1])).real() +
                 w / (n * (n + 1.0L)) * (a[n] * std::conj(b[n])).real();
  }
  s.qext = 2 / (x * x) * ext;
  s.qsca = 2 / (x * x) * sca;
  s.qback = std::norm(back) / (x * x);
  s.g = 4 / (x * x * s.qsca) * asymmetry;
  const long double pi = 3.141592653589793238462643383279502884L;
  for (long double theta : degrees) {
    const long double c = std::cos(theta * pi / 180);
    long double pi_before = 0, pi_n = 1;
    complex s1 = 0, s2 = 0;
    for (int n = 1; n <= orders; ++n) {
      const long double tau = n * c * pi_n - (n + 1) * pi_before, w = (2 * n + 1) / (n * (n + 1.0L));
      s1 += w * (a[n] * pi_n + b[n] * tau);
      s2 += w * (a[n] * tau + b[n] * pi_n);
      const long double next = ((2 * n + 1) * c * pi_n - (n + 1) * pi_before) / n;
      pi_before = pi_n;
      pi_n = next;
    }
    s.s1.push_back(s1);
    s.s2.push_back(s2);
  }
  return s;
}

// ---- the tests -------------------------------------------------------------------

// Bohren & Huffman's example (Absorption and Scattering of Light by Small
// Particles, appendix A): radius 0.525 µm, index 1.55, wavelength 0.6328 µm.
TEST(PhysicalReference, BohrenHuffmanSphere) {
  const reference_run run = run_reference("--shells shells.txt --wavelength 0.6328 --angles 0:180:7", "0.525 1.55\n");
  expect_complete(run, 7);
  // The textbook's Qext to its 14 digits; Qsca = Qext for a lossless sphere.
  EXPECT_LT(std::fabs(value(run.efficiencies.at("Qext")) - 3.1054255314659L), 0.5e-13L) << run.efficiencies.at("Qext");
  EXPECT_EQ(run.efficiencies.at("Qsca"), run.efficiencies.at("Qext"));

  // BHMIE in long double agrees to its own precision (x and m rounded to 64
  // bits, about 10^-18 of each value and of the largest |S|).
  const long double x = 2 * 3.141592653589793238462643383279502884L * 0.525L / 0.6328L;
  EXPECT_LT(std::fabs(value(run.efficiencies.at("size_parameter")) / x - 1), 1e-18L);
  std::vector<long double> degrees;
  for (const auto& row : run.rows) degrees.push_back(value(row[0]));
  EXPECT_EQ(run.rows[2][0], "6.00000000000000000000000000000000000000000000e+01");
  const mie_solution mie = textbook_sphere(1.55L, x, degrees);
  const struct {
    const char* name;
    long double textbook;
  } efficiencies[] = {{"Qext", mie.qext}, {"Qsca", mie.qsca}, {"Qback", mie.qback}, {"g", mie.g}};
  for (const auto& [name, textbook] : efficiencies)
    EXPECT_LT(std::fabs(value(run.efficiencies.at(name)) / textbook - 1), 1e-17L) << name;
  const long double largest = std::abs(mie.s1[0]);
  for (std::size_t i = 0; i < degrees.size(); ++i) {
    const auto& row = run.rows[i];
    SCOPED_TRACE(row[0]);
    EXPECT_LT(std::abs(std::complex<long double>(value(row[1]), value(row[2])) - mie.s1[i]), 1e-17L * largest);
    EXPECT_LT(std::abs(std::complex<long double>(value(row[3]), value(row[4])) - mie.s2[i]), 1e-17L * largest);
    EXPECT_LT(std::fabs(value(row[5]) - std::norm(mie.s1[i])), 1e-17L * largest * largest);
    EXPECT_LT(std::fabs(value(row[6]) - std::norm(mie.s2[i])), 1e-17L * largest * largest);
  }
}

// One sphere described twice must print the same digits: split into two
// shells of its index; the graded lens of one shell (index sqrt(1 + f² - 1/4)/f
// at the middle radius a/2) against a shell of that index typed out (exact
// for f = 0.5, to 66 digits for f = 1.3); a negative f gives the lens of |f|.
struct same_sphere_case {
  const char* name;
  const char *options, *shells;          // one description
  const char *other_options, *other_shells;  // the other
};

void PrintTo(const same_sphere_case& c, std::ostream* out) { *out << c.name; }

class PhysicalReferenceSameSphere : public ::testing::TestWithParam<same_sphere_case> {};

TEST_P(PhysicalReferenceSameSphere, PrintsTheSameDigits) {
  const same_sphere_case& c = GetParam();
  const reference_run one = run_reference(std::string(c.options) + " --angles 0:180:13", c.shells);
  const reference_run other = run_reference(std::string(c.other_options) + " --angles 0:180:13", c.other_shells);
  expect_complete(one, 13);
  expect_complete(other, 13);
  expect_same_digits(one, other);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, PhysicalReferenceSameSphere,
    ::testing::Values(
        same_sphere_case{"TwoShellsOfOneIndex", "--shells shells.txt --wavelength 0.6328", "0.525 1.55\n",
                         "--shells shells.txt --wavelength 0.6328", "# split at 0.3\n0.3 1.55\n\n0.525 1.55  # outer\n"},
        same_sphere_case{"GradedLensOneShellIndexTwo", "--radius 0.6 --focal 0.5 --mp 0 --wavelength 0.5", "",
                         "--shells shells.txt --wavelength 0.5", "0.6 2\n"},
        same_sphere_case{"GradedLensOneShell", "--radius 0.6 --focal 1.3 --mp 0 --wavelength 0.5", "",
                         "--shells shells.txt --wavelength 0.5",
                         "0.6 1.20157687321640836832764965165524637131820079025362512310419134772\n"},
        same_sphere_case{"NegativeFocalParameter", "--radius 0.8 --focal -1.3 --mp 2 --wavelength 0.5", "",
                         "--radius 0.8 --focal 1.3 --mp 2 --wavelength 0.5", ""}),
    [](const ::testing::TestParamInfo<same_sphere_case>& info) { return std::string(info.param.name); });

// The run's own choices do not show in its digits: more orders than it summed,
// more bits than it used.  Among the spheres, arguments at multiples of π/2,
// where sin or cos vanishes: X = π exactly (radius 0.5, wavelength 1) with
// the inner argument 3π/2 (index 1.5), and the decimals that put the
// dialogue's X at π (the physical X is 8.7e-8 below).
struct settled_case {
  const char* name;
  const char *options, *shells;
};

void PrintTo(const settled_case& c, std::ostream* out) { *out << c.name; }

class PhysicalReferenceSettled : public ::testing::TestWithParam<settled_case> {};

TEST_P(PhysicalReferenceSettled, MoreOrdersAndMoreBitsPrintTheSameDigits) {
  const settled_case& c = GetParam();
  const std::string options = std::string(c.options) + " --angles 0:180:7";
  const reference_run run = run_reference(options, c.shells);
  expect_complete(run, 7);
  const int terms = std::atoi(run.efficiencies.at("terms").c_str());
  ASSERT_GT(terms, 0);
  {
    SCOPED_TRACE("25 more orders");
    const reference_run more = run_reference(options + " --terms " + std::to_string(terms + 25), c.shells);
    expect_complete(more, 7);
    EXPECT_EQ(more.efficiencies.at("terms"), std::to_string(terms + 25));
    expect_same_digits(run, more);
  }
  {
    SCOPED_TRACE("1024 bits");
    const reference_run more = run_reference(options + " --bits 1024", c.shells);
    expect_complete(more, 7);
    EXPECT_GT(std::atoi(more.efficiencies.at("terms").c_str()), terms);
    expect_same_digits(run, more);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spheres, PhysicalReferenceSettled,
    ::testing::Values(settled_case{"SizeParameterPiInnerThreePiOverTwo", "--shells shells.txt --wavelength 1", "0.5 1.5\n"},
                      settled_case{"DialogueSizeParameterAtPi",
                                   "--radius 0.34216887165907217 --focal 1.3 --mp 0 --wavelength 0.684337762361577", ""},
                      settled_case{"EightShellLens", "--radius 0.8 --focal 1 --mp 3 --wavelength 0.5", ""}),
    [](const ::testing::TestParamInfo<settled_case>& info) { return std::string(info.param.name); });

// A sphere of radius 1e-30 µm: b_1 is the x⁵ remainder of terms of order x³
// (x = 6.3e-30), and 256 bits leave g's 40th digit wrong.  The run must
// print the digits of 1024 bits or refuse (status 3, an existing file kept).
TEST(PhysicalReference, DigitsRightOrRefused) {
  const std::string options = "--shells shells.txt --wavelength 1 --angles 0,180";
  const reference_run exact = run_reference(options + " --bits 1024", "1e-30 1.5\n");
  expect_complete(exact, 2);
  for (const char* bits : {"256", "320", "512"}) {
    SCOPED_TRACE(bits);
    scratch_directory dir;
    write_file(dir.path() / "shells.txt", "1e-30 1.5\n");
    write_file(dir.path() / "eff.txt", "kept\n");
    const reference_run run = run_reference_in(dir.path(), options + " --bits " + bits);
    if (run.result.status == 0) {
      expect_complete(run, 2);
      expect_same_digits(run, exact);
    } else {
      EXPECT_EQ(run.result.status, 3);
      EXPECT_NE(run.result.err.find("is not settled"), std::string::npos) << run.result.err;
      EXPECT_EQ(read_file(dir.path() / "eff.txt"), "kept\n");
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "amp.csv"));
    }
  }
}

// Input it cannot take: one line on standard error, status 2, and an existing
// output file left as it was; an output it cannot write: status 1.
TEST(PhysicalReference, RefusesBadInputAndKeepsExistingOutput) {
  const std::string sphere = " --radius 0.5 --focal 1 --mp 2 --wavelength 0.6";
  const struct {
    std::string options, shells;
  } refused[] = {
      {sphere + " --bits 255", ""},
      {sphere + " --angles 0:180:0", ""},
      {sphere + " --angles 0:180:1:2", ""},
      {sphere + " --angles 10,,20", ""},
      {sphere + " --angles 1e7", ""},
      {sphere + " --terms 0", ""},
      {sphere + " --lmax 30", ""},
      {" --radius 0.5 --focal 1 --mp 2 --wavelength nan", ""},
      {" --radius 0.5 --focal 1 --mp 2 --wavelength 0x1p-1", ""},
      {" --radius 1e-101 --focal 1 --mp 2 --wavelength 0.5", ""},
      {" --radius 0.5 --focal 0 --mp 2 --wavelength 0.5", ""},
      {" --radius 0.5 --focal 5.000001 --mp 2 --wavelength 0.5", ""},
      {" --radius 0.5 --focal 1 --mp 10 --wavelength 0.5", ""},
      {" --radius 0.5 --focal 1 --wavelength 0.5", ""},
      {" --radius 0.5 --focal 0.001 --mp 0 --wavelength 0.01", ""},  // an inner argument beyond 20000
      {" --shells shells.txt --wavelength 0.5", "0.5 1.5\n0.4 1.2\n"},
      {" --shells shells.txt --wavelength 0.5", "0.5 1.5 2 3\n"},
      {" --shells shells.txt --wavelength 0.5", "0.5 0\n"},
      {" --shells shells.txt --wavelength 0.5", "# no shell\n"},
      {" --shells shells.txt" + sphere, "0.5 1.5\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.options);
    scratch_directory dir;
    write_file(dir.path() / "shells.txt", c.shells);
    write_file(dir.path() / "amp.csv", "kept\n");
    const program_result run = testing_support::run_in(
        dir.path(), "'" ORBISCA_REFERENCE_PROGRAM "' --model physical" + c.options + " --amplitudes amp.csv");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(read_file(dir.path() / "amp.csv"), "kept\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no file left behind
  }
  scratch_directory dir;
  const program_result run = testing_support::run_in(
      dir.path(), "'" ORBISCA_REFERENCE_PROGRAM "' --model physical" + sphere + " --amplitudes missing/amp.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write missing/amp.csv"), std::string::npos) << run.err;
}

}  // namespace
