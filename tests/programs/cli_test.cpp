// orbisca-cli through its executable: a table of good and bad invocations,
// its table format against the dialogue programs' "OUT.DAT", its other
// formats against that table.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <quadmath.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

namespace {

using namespace testing_support;

// orbisca-cli with `arguments` (shell words) in `dir`.
program_result run_cli(const std::string& arguments, const std::filesystem::path& dir) {
  return run_in(dir, "'" ORBISCA_CLI_PROGRAM "' " + arguments + " < /dev/null");
}

const std::string worked = "--radius 1 --focal 1 --mp 1 --wavelength 0.5";

TEST(Cli, GoodInvocations) {
  scratch_directory dir;
  const program_result version = run_cli("--version", dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "orbisca-cli 1.0.0\n");

  const program_result help = run_cli("--help", dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: orbisca-cli [options]\n")) << help.out;

  // The worked example's efficiencies in the dialogue's model: every digit of
  // each precision with its error estimate, the digits the estimate vouches
  // for (those of the MPFR reference, 2.65717008492878731063354750021 ...),
  // and the two precisions agreeing to the digits the 80-bit one keeps (its
  // size parameter is 4π with the binary32 π, within 4·10^-7 of 4π itself,
  // where ψ₁/χ₁ come from sine and cosine).
  const program_result all = run_cli(worked + " --efficiencies --model dialogue --precision quad --digits all", dir.path());
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(all.out.starts_with("Qext = 2.6571700849287873106335475002143e+00\nQext_err = ")) << all.out;
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 20);
  const program_result quad = run_cli(worked + " --efficiencies --model dialogue --precision quad", dir.path());
  EXPECT_EQ(quad.status, 0) << quad.err;
  EXPECT_TRUE(quad.out.starts_with("Qext = 2.65717008492878731063354750021e+00\n"
                                   "Qsca = 2.65717008492878731063354750021e+00\n"
                                   "Qback = 1.6359792645519925889069880574e-01\n"
                                   "g = 8.5591492998771633578781732308e-01\n"
                                   "Qabs = 0.00000000000000000000000000000e+00\n"
                                   "Qpr = "))
      << quad.out;
  const program_result ext = run_cli(worked + " --efficiencies --model dialogue --precision extended", dir.path());
  EXPECT_EQ(ext.status, 0) << ext.err;
  EXPECT_TRUE(ext.out.starts_with("Qext = 2.65717008492878")) << ext.out;
  EXPECT_EQ(std::count(ext.out.begin(), ext.out.end(), '\n'), 10);

  // A:A:1 is the one angle A, as the list of it.
  const program_result one = run_cli(worked + " --angles 90:90:1", dir.path());
  const program_result listed = run_cli(worked + " --angles 90", dir.path());
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, listed.out);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);

  // The vector lanes or the scalar code (ORBISCA_LANES=off): the same bytes,
  // every digit with its bound, in both models and every precision (the
  // bounds' lanes serve all three), a lens of 64 shells and a layered
  // sphere.
  write_file(dir.path() / "shells.txt", "0.3 1.6\n0.5 1.3\n0.62 1.45\n0.7 1.2\n0.9 1.7\n");
  for (const std::string& sphere : {std::string("--radius 6 --focal 1.2 --mp 6 --wavelength 0.5"),
                                   std::string("--shells shells.txt --wavelength 0.45")})
    for (const char* model : {"physical", "dialogue"})
      for (const char* precision : {"dd", "quad", "extended"}) {
        const std::string run = sphere + " --model " + model + " --angles 0:180:203 --format csv --digits all "
                                "--efficiencies --precision " + precision;
        const program_result lanes = run_cli(run, dir.path());
        EXPECT_EQ(lanes.status, 0) << lanes.err;
        EXPECT_EQ(run_in(dir.path(), "ORBISCA_LANES=off '" ORBISCA_CLI_PROGRAM "' " + run).out, lanes.out)
            << sphere << ", " << model << ", " << precision;
      }

  // One thread or several: the same bytes, every digit with its bound, of
  // a real and an absorbing sphere, in each format (the rows of 301 angles
  // are formed in three blocks).
  for (const std::string& sphere : {worked, std::string("--radius 0.8 --index 1.6,0.05 --medium 1.33 --wavelength 0.6328")})
    for (const char* precision : {"dd", "quad", "extended"})
      for (const char* form : {"--format csv --digits all --efficiencies", "--format table --output -",
                               "--format json --mueller"}) {
        const std::string run = sphere + " --angles 0:180:301 " + form + " --precision " + precision + " --threads ";
        const program_result single = run_cli(run + "1", dir.path());
        EXPECT_EQ(single.status, 0) << single.err;
        EXPECT_EQ(run_cli(run + "3", dir.path()).out, single.out) << sphere << ", " << precision << ", " << form;
      }
}

// Bad usage: one line on standard error, status 2, nothing on standard
// output, and the output file named on the command line left as it was.
TEST(Cli, BadInvocationsChangeNothing) {
  struct bad {
    std::string arguments;
    std::string message;
  };
  const bad cases[] = {
      {"--bogus " + worked, "unknown option \"--bogus\" (see --help)"},
      {"--radius 1 --focal 1 --mp 1", "missing --wavelength"},
      {"--focal 1 --mp 1 --wavelength 0.5", "missing --radius (or --shells FILE)"},
      {"--radius 1x --focal 1 --mp 1 --wavelength 0.5", "--radius: not a number: \"1x\""},
      {"--radius 1 --focal 1 --mp 1.5 --wavelength 0.5", "--mp: not an integer: \"1.5\""},
      {worked + " --precision double", "--precision: quad, extended or dd expected, read \"double\""},
      {worked + " --format xml", "--format: table, csv or json expected, read \"xml\""},
      {worked + " --angles 0:180:1", "number of angles out of range: it must lie in 2 ... 1000000 (read 1)"},
      {worked + " --angles '0;180'", "--angles: not a number: \"0;180\""},
      {"--radius 1 --focal 9 --mp 1 --wavelength 0.5", "focal position/a out of range: it must be non-zero and at most 5 in magnitude (read 9)"},
      {"--radius 60 --focal 1 --mp 1 --wavelength 0.5",
       "size parameter 2*pi*a/wl = 753.9822368615504 too large: it needs more than 785 partial-wave orders (lmax at most 785, size parameter below about 744.89)"},
      {worked + " --shells shells.txt", "--shells and --radius, --focal, --mp describe two spheres: give one"},
      {"--shells missing.txt --wavelength 0.5", "--shells: cannot read \"missing.txt\": No such file or directory"},
      {"--shells disordered.txt --wavelength 0.5",
       "\"disordered.txt\":3: outer radius \"0.3\" not above the shell inside it (\"0.3\")"},
      {worked + " --angles 90:91:1", "number of angles out of range: it must lie in 2 ... 1000000 (read 1)"},
      {worked + " stray", "unexpected argument \"stray\" (see --help)"},
      {worked + " --radius", "--radius needs a value"},
  };
  scratch_directory dir;
  write_file(dir.path() / "shells.txt", "0.5 1.4\n1.0 1.2\n");
  write_file(dir.path() / "disordered.txt", "0.1 1.4\n0.3 1.2\n0.3 1.1\n");
  for (const bad& c : cases) {
    SCOPED_TRACE(c.arguments);
    write_file(dir.path() / "kept.txt", "precious\n");
    const program_result r = run_cli("--output kept.txt " + c.arguments, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbisca-cli: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir.path() / "kept.txt"), "precious\n");
  }
  const program_result both = run_cli(worked + " --efficiencies --output -", dir.path());
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err,
            "orbisca-cli: --efficiencies and --output - would both write standard output (CSV and JSON hold both)\n");
}

// --format table is "OUT.DAT" byte for byte, for the dialogue program of
// each precision and the same input; --output replaces a file.
TYPED_TEST_SUITE_P(CliTable);
template <class P>
class CliTable : public ::testing::Test {};
TYPED_TEST_P(CliTable, IsTheDialogueTable) {
  const bool quad = std::string(TypeParam::name) == "orbisca";
  for (const auto& [lines, arguments] :
       {std::pair<std::string, std::string>{"1.\n1.\n1\n0.5\n0.\n180.\n", worked},
        {"2.\n-0.7\n6\n0.45\n10.\n170.\n", "--radius 2 --focal -0.7 --mp 6 --wavelength 0.45 --angles 10:170"},
        // A last angle that is no binary64 number: orbisca-ext reads its
        // 80-bit value, orbisca its binary64 high part (read as binary64 for
        // both, 3 records of the extended table differed).
        {"0.0017331\n3.1789\n9\n1.7777\n0.7\n179.3\n",
         "--radius 0.0017331 --focal 3.1789 --mp 9 --wavelength 1.7777 --angles 0.7:179.3"},
        {"1.\n1.\n3\n0.5\n0.\n-123.456789\n", "--radius 1 --focal 1 --mp 3 --wavelength 0.5 --angles 0:-123.456789"}}) {
    SCOPED_TRACE(arguments);
    scratch_directory dialogue_dir, cli_dir;
    const program_result dialogue = run_program(TypeParam::path, session(lines), dialogue_dir.path());
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    write_file(cli_dir.path() / "table.dat", "an older table\n");
    const program_result cli =
        run_cli(arguments + " --output table.dat --model dialogue --precision " + (quad ? "quad" : "extended"),
                cli_dir.path());
    // 5: the table is written, but the error estimate does not vouch for the
    // 8 digits of some value (the 80-bit |S2|² at 90 degrees of the lens of
    // radius 0.0017331, a minimum cancelled to 10^-3 of its terms).
    ASSERT_TRUE(cli.status == 0 || cli.status == 5) << cli.err;
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(read_file(cli_dir.path() / "table.dat"), dialogue.table());
  }
}
REGISTER_TYPED_TEST_SUITE_P(CliTable, IsTheDialogueTable);
INSTANTIATE_TYPED_TEST_SUITE_P(BothPrecisions, CliTable, both_programs);

// CSV and JSON carry the header and, per angle, the columns of the table with
// every digit; their leading digits are the table's.
TEST(Cli, CsvAndJsonHoldTheTableWithEveryDigit) {
  scratch_directory dir;
  const std::string args = worked + " --angles 0:180:7 --model dialogue --precision quad --digits all";
  const program_result csv = run_cli(args + " --format csv", dir.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::vector<std::string> header, rows;
  for (std::string line; std::getline(lines, line);) (line.starts_with("#") ? header : rows).push_back(line);
  EXPECT_EQ(header[0], "# orbisca-cli 1.0.0");
  for (const char* wanted : {"# precision = quad", "# radius = 1", "# focal = 1", "# mp = 1", "# wavelength = 0.5",
                             "# angles = 0:180:7", "# size_parameter = 12.566370964050293", "# lmax = 24",
                             "# lstart = 46"})
    EXPECT_NE(std::find(header.begin(), header.end(), wanted), header.end()) << wanted;
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0],
            "angle,intensity1,intensity1_err,intensity2,intensity2_err,mean,mean_err,S1_re,S1_re_err,S1_im,S1_im_err,"
            "S2_re,S2_re_err,S2_im,S2_im_err");
  EXPECT_TRUE(rows[1].starts_with("0.0000000000000000000000000000000e+00,2.5500000000000000000000000000000e+02,"));
  EXPECT_TRUE(rows[7].starts_with("1.8000000000000000000000000000000e+02,1.4898123"));

  const program_result json = run_cli(args + " --format json --precision extended", dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\n  \"program\": \"orbisca-cli\",\n  \"version\": \"1.0.0\",")) << json.out;
  EXPECT_NE(json.out.find("\"precision\": \"extended\""), std::string::npos);
  EXPECT_NE(json.out.find("\"lstart\": 39"), std::string::npos);
  EXPECT_NE(json.out.find("\n    [1.80000000000000000000e+02, 1.4898123"), std::string::npos) << json.out;
  EXPECT_TRUE(json.out.ends_with("]\n  ]\n}\n"));
}

// The efficiencies go where --output and --format say: alone as lines, a CSV
// row or a JSON object; into the table's CSV header or JSON with --output;
// beside a table of the intensities (which holds nothing else) as lines on
// standard output.  The same digits in every form; the cross sections of
// Bohren & Huffman's sphere are π·a²·Q and Qpr is Qext - g·Qsca.
TEST(Cli, EfficienciesFollowTheOutputAndTheFormat) {
  scratch_directory dir;
  const std::string sphere = "--radius 0.525 --focal 1 --mp 0 --wavelength 0.6328 --efficiencies";
  const program_result lines = run_cli(sphere, dir.path());
  ASSERT_EQ(lines.status, 0) << lines.err;
  std::map<std::string, std::string> value;
  std::vector<std::string> names;
  std::istringstream in(lines.out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find(" = ");
    ASSERT_NE(eq, std::string::npos) << line;
    names.push_back(line.substr(0, eq));
    value[names.back()] = line.substr(eq + 3);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Qext", "Qsca", "Qback", "g", "Qabs", "Qpr", "Cext", "Csca", "Cabs",
                                             "Cback"}));
  const auto number = [&](const char* name) { return strtoflt128(value.at(name).c_str(), nullptr); };
  const __float128 radius = strtoflt128("0.525", nullptr), area = acosq(-1) * radius * radius, tolerance = 1e-27;
  for (const auto& [c, q] : {std::pair{"Cext", "Qext"}, {"Csca", "Qsca"}, {"Cback", "Qback"}})
    EXPECT_LT(fabsq(number(c) / (area * number(q)) - 1), tolerance) << c;
  EXPECT_LT(fabsq(number("Qpr") - (number("Qext") - number("g") * number("Qsca"))), tolerance);

  std::string row_names, row_values;
  for (const std::string& name : names) {
    row_names += (row_names.empty() ? "" : ",") + name;
    row_values += (row_values.empty() ? "" : ",") + value[name];
  }
  const program_result csv = run_cli(sphere + " --format csv", dir.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_TRUE(csv.out.starts_with("# orbisca-cli 1.0.0\n")) << csv.out;
  EXPECT_TRUE(csv.out.ends_with("\n" + row_names + "\n" + row_values + "\n")) << csv.out;
  const program_result json = run_cli(sphere + " --format json", dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"efficiencies\": {\n    \"Qext\": " + value["Qext"] + ",\n"), std::string::npos) << json.out;
  EXPECT_TRUE(json.out.ends_with("    \"Cback\": " + value["Cback"] + "\n  }\n}\n")) << json.out;

  // With --output: in the table's file, nothing on standard output.
  const program_result in_csv = run_cli(sphere + " --format csv --angles 0:180:3 --output t.csv", dir.path());
  ASSERT_EQ(in_csv.status, 0) << in_csv.err;
  EXPECT_EQ(in_csv.out, "");
  const std::string table = read_file(dir.path() / "t.csv");
  for (const std::string& name : names) EXPECT_NE(table.find("\n# " + name + " = " + value[name] + "\n"), std::string::npos) << name;
  EXPECT_NE(table.find("\nangle,intensity1,"), std::string::npos);
  const program_result in_json = run_cli(sphere + " --format json --angles 0:180:3 --output -", dir.path());
  ASSERT_EQ(in_json.status, 0) << in_json.err;
  EXPECT_NE(in_json.out.find("\"Qpr\": " + value["Qpr"] + ",\n"), std::string::npos) << in_json.out;
  EXPECT_NE(in_json.out.find("\"rows\": ["), std::string::npos);
  const program_result beside = run_cli(sphere + " --angles 0:180:3 --output t.dat", dir.path());
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(beside.out, lines.out);
  EXPECT_EQ(read_file(dir.path() / "t.dat").size(), 3 * 70u);  // three records of the table
}

}  // namespace

namespace {

// A printed value as a binary128 number, and the unit of its last digit.
struct printed_number {
  __float128 value, unit;
  int digits;
};

printed_number read_printed(const std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  int digits = 0;
  for (std::size_t k = 0; k < e; ++k) digits += std::isdigit(static_cast<unsigned char>(text[k])) ? 1 : 0;
  const int exponent = std::atoi(text.c_str() + e + 1);
  return {strtoflt128(text.c_str(), nullptr), powq(10, exponent - digits + 1), digits};
}

std::vector<std::string> csv_fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

}  // namespace

// The digits the error estimate vouches for: each value of the CSV is the
// value of --digits all rounded to the unit of its last digit, that unit at
// least twice the value's error (so the printed value is within one unit of
// the true one) and less than twenty times it (no digit withheld that the
// estimate vouches for), in each precision; the efficiencies alike.
TEST(Cli, VouchedDigitsAreTheValueRoundedToItsError) {
  scratch_directory dir;
  write_file(dir.path() / "sphere.txt", "0.4 1.6\n0.7 1.35\n1.05 1.2\n");
  for (const char* precision : {"dd", "quad", "extended"}) {
    SCOPED_TRACE(precision);
    const std::string args = std::string("--shells sphere.txt --wavelength 0.55 --angles 0:180:19 --format csv --precision ") + precision;
    const program_result vouched = run_cli(args, dir.path()), all = run_cli(args + " --digits all", dir.path());
    ASSERT_EQ(vouched.status, 0) << vouched.err;
    ASSERT_EQ(all.status, 0) << all.err;
    std::vector<std::string> v_rows, a_rows;
    std::istringstream v_lines(vouched.out), a_lines(all.out);
    for (std::string line; std::getline(v_lines, line);) if (!line.starts_with("#")) v_rows.push_back(line);
    for (std::string line; std::getline(a_lines, line);) if (!line.starts_with("#")) a_rows.push_back(line);
    ASSERT_EQ(v_rows.size(), 20u);
    ASSERT_EQ(a_rows.size(), 20u);
    const int max_digits = std::string(precision) == "extended" ? 17 : 32;
    for (std::size_t n = 1; n < v_rows.size(); ++n) {
      const auto v = csv_fields(v_rows[n]), a = csv_fields(a_rows[n]);
      ASSERT_EQ(v.size(), 8u);
      ASSERT_EQ(a.size(), 15u);
      for (int c = 1; c < 8; ++c) {
        SCOPED_TRACE(v_rows[0] + " row " + std::to_string(n) + " column " + std::to_string(c));
        const printed_number p = read_printed(v[c]), full = read_printed(a[2 * c - 1]);
        const __float128 error = strtoflt128(a[2 * c].c_str(), nullptr);
        EXPECT_LE(fabsq(p.value - full.value), p.unit / 2 * (1 + __float128(1e-30)) + full.unit);
        EXPECT_GE(p.unit, 2 * error * (1 - __float128(1e-6)));
        if (p.digits < max_digits) {
          EXPECT_LT(p.unit, 20 * error * (1 + __float128(1e-6)));
        }
      }
    }
  }
}
