/*
 * Turns the command line into one checked options record and holds the usage text. parse_options
 * walks the arguments once, converts the values with the small readers above it and notes in a map
 * which options were typed. Rules that join several options are checked after that walk, so the
 * order of the options does not matter. The points file, the shells file and the material files it
 * names are also opened after the walk, through one bounded line reader. index_at works on a
 * material table once a wavelength is known. Bad usage ends in a thrown usage_error.
 */
#include "apps/cli/cli_options.hpp"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/dialogue/console.hpp"
#include "orbisca/error_estimate.hpp"
#include "lens/limits.hpp"
#include "io/fixed_fields.hpp"

namespace orbisca::cli {

// The limits and defaults stand here as plain text, while the code below checks against named
// constants such as max_at_angles, max_jobs and max_points_per_run and writes the default 1801 in
// read_angles. A change to one of them needs the same change in this text.
const char* const help_text = R"(usage: orbisca-cli [options]

Far-field scattering of a plane wave by a graded lens (or by shells given one
by one, absorbing or not) in a medium of index 1 (or --medium N), in more
than double precision; the near field at points (--field).

The sphere, one of:
  --radius A --focal F --mp MP   the graded lens: radius A (microns), focal
                                 position over the radius F, 2^MP shells of
                                 equal thickness, each with the index
                                 sqrt(1 + F^2 - (r/A)^2)/|F| at its middle radius
  --shells FILE                  shells from the centre outward, one a line:
                                 outer radius (microns), index n and, for an
                                 absorbing shell, kappa (the index n + i*kappa,
                                 kappa >= 0, time factor exp(-i*omega*t)); or
                                 outer radius and @MATERIAL, a file of lines
                                 "wavelength n kappa" (increasing wavelengths,
                                 interpolated linearly; beside the shells file)
  --radius R --index n[,kappa]   a homogeneous sphere of radius R
  --medium N                     the real index of the surrounding medium
                                 (default 1); the shells' indices are given
                                 as they are and enter relative to it (m/N)
  --wavelength WL                the wavelength in vacuum in microns (required)
  A sphere with kappa, a material, --index or --medium is computed by the
  method of absorbing spheres (the physical model only; sweeps over the
  wavelength, or the radius of --index).

  --angles FIRST:LAST[:COUNT]    COUNT angles (default 1801) from FIRST to LAST
                                 degrees, both included (default 0:180:1801);
                                 A:A:1 is the one angle A
  --angles A,B,...               these angles, in degrees

  --model physical|dialogue      physical (the default): the numbers as typed
                                 (0.6328 is 0.6328 to the working precision),
                                 pi correctly rounded, the series summed until
                                 the orders left out are below the rounding;
                                 dialogue: the dialogue programs' computation,
                                 bit for bit (binary64 input, pi as the binary32
                                 3.1415927410125732, their series length)
  --terms N                      the physical model's series: N orders instead
                                 of the converged series
  --precision dd|quad|extended   dd (the default): double-double on binary64
                                 with fused multiply-adds, about 32 digits, the
                                 same bits on every machine; quad: double-double
                                 on the x87 unit, about 32 digits (orbisca);
                                 extended: the x87 80-bit format, about 19
                                 digits (orbisca-ext)
  --output FILE                  where the table goes ("-": standard output,
                                 the default unless --efficiencies is given);
                                 an existing FILE is replaced whole or not at
                                 all; /dev/stdout, /dev/fd/N, devices and FIFOs
                                 are written as streams
  --format table|csv|json        table: the format of OUT.DAT (F14.1,3E18.8),
                                 in the dialogue model byte for byte as the
                                 dialogue program of that precision writes it;
                                 csv, json: a header with every parameter (the
                                 model, pi), the version, the size parameter,
                                 lmax and the recurrence start, then per angle
                                 the normalised |S1|^2, |S2|^2, their mean and
                                 S1, S2 (Bohren & Huffman's amplitudes)
  --efficiencies                 Qext, Qsca, Qback, g, Qabs = Qext - Qsca (zero
                                 for lossless spheres up to rounding: the run's
                                 own energy check), Qpr = Qext - g*Qsca and the
                                 cross sections Cext, Csca, Cabs, Cback = pi*a^2*Q
                                 in square microns (a the outer radius); for the
                                 absorbing method Qext, Qsca, Qabs, Qback, Qpr,
                                 g, Cext, Csca, Cabs, Cback.  Without --output:
                                 on standard output, one "NAME = value" a line,
                                 or with --format csv a header and one row, with
                                 --format json one object.  With --output and
                                 --format csv or json: in the same file as the
                                 table ("# NAME = value" header lines, or the
                                 member "efficiencies"); with the table format
                                 (which holds the intensities only) on standard
                                 output as lines
  --mueller                      CSV and JSON add per angle the Mueller matrix
                                 elements S11, S12, S33, S34 (Bohren & Huffman
                                 3.16: S11 = (|S2|^2 + |S1|^2)/2, S12 = (|S2|^2 -
                                 |S1|^2)/2, S33 = Re(S2 S1*), S34 = Im(S2 S1*)),
                                 the differential scattering cross section
                                 dCsca_dOmega = S11/k^2 (square microns per
                                 steradian, k = 2 pi N/wl) and the phase
                                 function phase, normalised as --normalise says
  --normalise 4pi|unity|albedo|qsca|bhmie|wiscombe|table
                                 the phase function's integral over all
                                 directions: 4pi (the default: its mean is 1),
                                 unity (1), albedo (4pi Qsca/Qext), qsca (4pi
                                 Qsca: phase = 4 S11/(k a)^2); bhmie: S11 over
                                 its forward value, as Bohren & Huffman's
                                 program prints it; wiscombe: the 4pi of
                                 Wiscombe's radiative-transfer codes; or table:
                                 the table's mean, 255 for |S1|^2 at the first
                                 angle
  --digits vouched|all           vouched (the default): each value with the
                                 significant digits three further
                                 computations, rounded otherwise, vouch for (the
                                 value within one unit of its last digit; 2.4 to
                                 3.5 times the time); all: every digit the
                                 precision carries (32 or 21) and each value's
                                 error estimate (columns NAME_err, lines
                                 NAME_err = ...)
  --threads N                    threads of a single run, 1 ... 1024 (default:
                                 every core the process may use); the output
                                 is the same (a sweep runs its points on
                                 --jobs threads instead)
  --help, --version

A sweep, one row per point instead of a table:
  --sweep wavelength|radius|focal FROM:TO:COUNT
                                 COUNT points from FROM to TO, evenly spaced (in
                                 the physical model each point the decimal number
                                 of 15 significant digits nearest the grid's)
  --log                          geometrically spaced instead (FROM, TO > 0)
  --at ANGLE[,ANGLE...]          add |S1|^2 and |S2|^2 (absolute) at these angles
                                 (at most 10000)
  --tables DIR                   also write each point's table, in the format of
                                 OUT.DAT at the --angles, to DIR/point-NNNNN.dat
                                 (DIR made if it does not exist)
  --jobs N                       points computed at a time, 1 ... 1024 (default:
                                 every core the process may use, never more
                                 threads than points); the output is the same;
                                 each job holds one point (about 20 MB for the
                                 largest spheres)
  --shard K/N                    only the points K, K+N, K+2N, ... (of 1 ... COUNT);
                                 orbisca-cli --merge SHARD... puts them back in order
  COUNT is at most 10^9, the points of one run (one shard) at most 10^7.
  The rows (CSV, or JSON with --format json) go to --output (default standard
  output) in the order of the points as they finish, with the digits --digits
  asks for: point, the swept value, X, lmax, the recurrence start, Qext, Qsca,
  Qback, g, Qabs and the |S1|^2, |S2|^2 asked for. On a terminal a progress
  line goes to standard error; Ctrl-C or SIGTERM (unless ignored when the run
  started) stops the sweep with the rows finished so far in order, a last line
  "# interrupted: N of M points written" (JSON: "interrupted"), and exit
  status 130.

The near field, CSV instead of a table (any sphere above, absorbing or not, in
a medium or not; the physical model, dd or quad; not with the far field's
options):
  --field --points FILE          E and H at the points of FILE, one a line:
                                 x y z in microns, the sphere's centre at the
                                 origin (blank lines and text after '#'
                                 ignored; at most 1000000 points)
  --field --plane xz|xy|yz --extent A:B,C:D --grid NxM
                                 the grid of N x M points of the plane through
                                 the centre: the first axis from A to B (N
                                 points), the second from C to D (M), rows in
                                 the order of the second axis, then the first
  Columns x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,Hy_re,Hy_im,
  Hz_re,Hz_im,E2: the total field (incident plus scattered outside, the
  shell's field inside) for the incident E = x*exp(ikz), k = 2 pi N/wl, time
  factor exp(-i*omega*t), H in units in which the incident H is y*exp(ikz);
  E2 = |E|^2.  A point on a boundary belongs to the inner shell.  Each value
  has the digits within 2^-80 of its point's largest component (or of 1);
  --digits all prints every digit.  Points at most 10^4 radii from the
  centre, k*r at most 10^5.

Numbers are ordinary decimal numbers (unlike the dialogue, "5" is 5).

Exit status: 0 done; 1 an output could not be written (an existing file kept,
unless the message ends "the old file is lost");
2 bad usage or a value outside the limits (nothing written); 3 the results (of
a sweep: its rows or tables) hold values that are not finite numbers (written
as computed); 4 out of memory or
another failure of the run; 5 the error estimate does not vouch for the 8
digits of some values of the table (--format table; written as computed, the
count and the first angle on standard error); 130 a sweep interrupted (its rows
so far written).
)";

namespace {

// The readers and checks here refuse input through this throw, so no caller has to test a returned
// status. Being noreturn, it can also stand as the last statement of a function that returns a
// value, as in precision_named.
[[noreturn]] void fail(const std::string& message) { throw usage_error(message); }

// A number as typed: a decimal number keeps its text, which the physical
// model reads to the working precision; a hexadecimal one is its binary64
// value exactly.
// White space is no part of a number: strtod and strtol would skip it where
// it leads (a line end inside an argument, say).
bool starts_with_space(const std::string& text) {
  // isspace is defined for the values of unsigned char and EOF only; without the cast a byte above
  // 127 could reach it as a negative int.
  return !text.empty() && std::isspace(static_cast<unsigned char>(text[0]));
}

// Checks the text with strtod first and only then hands it to number::decimal. The option argument
// serves the messages alone: the file readers pass "file:line" there instead of an option's name.
orbisca::number decimal_number(const std::string& option, const std::string& text) {
  if (text.empty()) fail(option + " needs a number");
  if (starts_with_space(text)) fail(option + ": not a number: " + quoted_excerpt(text));
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make a good number look out of range.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be one finite number: "5um" stops at the u, "inf" and "nan" parse but are
  // not finite, and "1e400" overflows and sets ERANGE.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || errno == ERANGE)
    fail(option + ": not a number: " + quoted_excerpt(text));
  try {
    return orbisca::number::decimal(text);
  } catch (const orbisca::invalid_input&) {
    // Reached by a text that strtod reads and number::decimal refuses, such as the hexadecimal
    // 0x1p-1, which becomes 0.5.
    return v;
  }
}

// Base 10 is fixed, so "010" is 10 and "0x10" is refused at the x. A text without digits leaves
// end at its first character and fails the same test; the empty text needs its own.
long long integer64(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || starts_with_space(text) || *end != '\0' || errno == ERANGE)
    fail(option + ": not an integer: " + quoted_excerpt(text));
  return v;
}

int integer(const std::string& option, const std::string& text) {
  const long long v = integer64(option, text);
  // The range is symmetric, so -2147483648 is refused too although an int can hold it. The test
  // comes before the cast, which would otherwise change a larger value silently.
  if (v < -2147483647LL || v > 2147483647LL) fail(option + ": not an integer: " + quoted_excerpt(text));
  return static_cast<int>(v);
}

// Empty parts are kept, so the callers see a wrong count of parts or an empty text that their
// number reader refuses. The empty text itself gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline reports no last part when the text ends in the separator. Without this line "1,2,"
  // would pass as two parts; with it the parts are "1", "2" and "", and the empty one is refused
  // as a number.
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// A colon anywhere selects the range form, otherwise the text is a list of angles. Either form
// starts from an empty list, so a repeated --angles does not add to the angles of an earlier one.
void read_angles(const std::string& text, options& o) {
  o.angles_text = text;
  o.list.clear();
  if (text.find(':') != std::string::npos) {
    const auto parts = split(text, ':');
    if (parts.size() != 2 && parts.size() != 3) fail("--angles: FIRST:LAST[:COUNT] expected, read " + quoted_excerpt(text));
    o.first = decimal_number("--angles", parts[0]);
    o.last = decimal_number("--angles", parts[1]);
    // The same text as an 80-bit value, by the conversion orbisca-ext's
    // reader ends in (number() has taken the whole text as a finite
    // binary64, so it reads the same characters to a finite value).  The
    // field's own rules, 14 columns and six implied decimals, belong to the
    // dialogue and do not apply here.
    o.last_extended = extended_of_decimal(parts[1]);
    o.count = parts.size() == 3 ? integer("--angles", parts[2]) : 1801;
    // A:A:1 is the one angle A (a grid of one angle has no step).
    if (o.count == 1 && o.first.binary64() == o.last.binary64()) {
      // 90:90:1 gives the list {90} and sets count back to the 1801 that a range without COUNT
      // has. The ends are compared as binary64 values, not as text, so 90:9e1:1 is the same single
      // angle.
      o.list = {o.first};
      o.count = 1801;
    }
  } else {
    // A trailing or doubled comma yields an empty part, which decimal_number refuses, so "10,,20"
    // is an error and not two angles.
    for (const std::string& part : split(text, ',')) o.list.push_back(decimal_number("--angles", part));
  }
}

}  // namespace

// Without an x87 unit the names quad and extended fall through both tests to the last message,
// which names the reason. ORBISCA_HAVE_X87 is used as an ordinary value here, so it must be
// defined on every machine, as zero where there is no such unit.
precision precision_named(const std::string& option, const std::string& name) {
  if (name == "quad" && ORBISCA_HAVE_X87) return precision::quad;
  if (name == "extended" && ORBISCA_HAVE_X87) return precision::extended;
  if (name == "dd") return precision::dd;
  if (ORBISCA_HAVE_X87) fail(option + ": quad, extended or dd expected, read " + quoted_excerpt(name));
  fail(option + ": dd expected (this machine has no x87 unit for quad and extended), read " + quoted_excerpt(name));
}

namespace {

// The lines of a text file, read a bounded line at a time: a device or a
// huge file is refused at the first excess, not read to its end.  `line`
// gets each line (without its end) and its number.
template <class Line>
void read_bounded_lines(const std::string& option, const std::string& path, Line line,
                        std::size_t max_file = max_shells_file) {
  // Binary mode keeps a carriage return before the line end in the text. The callers here split
  // their lines with >>, which takes it as white space.
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(option + ": cannot read " + quoted_excerpt(path) + ": " + std::strerror(errno));
  const std::string file = quoted_excerpt(path);
  std::size_t bytes = 0;
  std::string text;
  for (int number_of_line = 1;; ++number_of_line) {
    text.clear();
    int c = 0;
    while ((c = in.get()) != EOF && c != '\n') {
      // Tested before the character is added, so a line of exactly max_shells_line characters
      // passes and the next character is refused. The text held in memory therefore never grows
      // past that length, even for a device that sends no line end.
      if (text.size() == max_shells_line)
        fail(file + ":" + std::to_string(number_of_line) + ": a line longer than " + std::to_string(max_shells_line) +
             " characters");
      text += static_cast<char>(c);
    }
    // A file that ends in a line end has no further line, so the callback gets no extra empty one.
    // A last line without a line end still has text here; it is handed on, and the second test of
    // c ends the loop after it.
    if (c == EOF && text.empty()) break;
    // The 1 stands for the line end. The count is taken before the text after # is cut, so
    // comments and blank lines use up the allowance too.
    bytes += text.size() + 1;
    if (bytes > max_file) fail(option + ": " + file + " is longer than " + std::to_string(max_file) + " bytes");
    // A line that holds just a comment becomes empty or white space but is still passed on, which
    // keeps the line numbers right. The callbacks skip it when their first >> finds no field.
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    line(text, file + ":" + std::to_string(number_of_line));
    if (c == EOF) break;
  }
  // get() returns EOF for a failed read as well as for the end of the file. Without this test a
  // file that fails halfway would be taken as a complete, shorter one.
  if (in.bad()) fail(option + ": cannot read " + file + ": " + std::strerror(errno));
}

// The slash stays in the result, so a name can be appended directly: "data/a.txt" gives "data/",
// and a path without a slash gives the empty text, the current directory.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A material file: "wavelength n kappa" a line, wavelengths increasing.
material_table read_material(const std::string& name, const std::string& path) {
  material_table m{name, {}};
  read_bounded_lines("--shells", path, [&](const std::string& text, const std::string& where) {
    std::istringstream fields(text);
    std::string wl, n, kappa, rest;
    if (!(fields >> wl)) return;
    // The second >> must fail: a fourth field on the line is an error and is not ignored.
    if (!(fields >> n >> kappa) || (fields >> rest))
      fail(where + ": three numbers expected, wavelength (microns), n and kappa");
    // The rows are kept as binary64, unlike the shells' own radii and indices, because index_at
    // interpolates in binary64.
    const double row[3] = {decimal_number(where, wl).binary64(), decimal_number(where, n).binary64(),
                           decimal_number(where, kappa).binary64()};
    // Equal wavelengths are refused as well as falling ones. index_at divides by the difference of
    // two neighbouring wavelengths, which would be zero for a repeated one.
    if (!m.rows.empty() && !(row[0] > m.rows.back()[0])) fail(where + ": the wavelengths must increase");
    m.rows.push_back({row[0], row[1], row[2]});
  });
  // A single row gives no interval, and index_at reads rows[1] without asking whether it exists.
  if (m.rows.size() < 2) fail("--shells: the material " + quoted_excerpt(path) + " holds fewer than two wavelengths");
  return m;
}

}  // namespace

// Linear in the wavelength between the rows around it, in binary64; the
// index is then the decimal of 17 significant digits of that value, which
// reads back as it.
std::array<orbisca::number, 2> index_at(const material_table& m, double wl) {
  const auto& rows = m.rows;
  if (!(wl >= rows.front()[0] && wl <= rows.back()[0]))
    throw orbisca::invalid_input("the material " + quoted_excerpt(m.name) + " is tabulated from " +
                                 std::to_string(rows.front()[0]) + " to " + std::to_string(rows.back()[0]) +
                                 " microns, not at the wavelength " + std::to_string(wl));
  // k is the upper row of the interval. With rows at 0.5, 0.6 and 0.7 and wl = 0.65, k moves from
  // 1 to 2 and t is about 0.5, so indices 1.5 and 1.7 at those two rows give about 1.6. At wl =
  // 0.6 it stays at 1 with t = 1. The bound k + 1 < rows.size() keeps k on a row.
  std::size_t k = 1;
  while (k + 1 < rows.size() && rows[k][0] < wl) ++k;
  const double t = (wl - rows[k - 1][0]) / (rows[k][0] - rows[k - 1][0]);
  std::array<orbisca::number, 2> index;
  // Column 0 of a row is the wavelength, so n and kappa are columns 1 and 2 and go to places 0 and
  // 1 of the result.
  for (int c = 1; c <= 2; ++c) {
    const double v = rows[k - 1][c] + (rows[k][c] - rows[k - 1][c]) * t;
    // The longest output of %.17g for a finite value has 24 characters, as in a negative number
    // with a three-digit exponent, so 40 leaves room for it and the final zero.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    index[c - 1] = orbisca::number::decimal(text);
  }
  return index;
}

// Reads the shells from the centre outward. On return materials is as long as shells, and the
// entry at a shell's position belongs to that shell; absorbing is set if any line has a third
// column or a material.
shells_read read_shells(const std::string& path) {
  shells_read read;
  std::vector<absorbing_shell>& shells = read.shells;
  read_bounded_lines("--shells", path, [&](const std::string& text, const std::string& where) {
    std::istringstream fields(text);
    std::string radius, index, kappa, rest;
    if (!(fields >> radius)) return;
    // The third field is optional: when it is not there, kappa stays empty, and the tests below
    // use that to tell "no kappa" from a typed 0. A fourth field is refused.
    if (!(fields >> index) || ((fields >> kappa) && (fields >> rest)))
      fail(where + ": two or three numbers expected, outer radius, index and (if absorbing) kappa");
    // Tested before the shell is added, so exactly max_shells shells are allowed.
    if (shells.size() == std::size_t(max_shells))
      fail(where + ": more than " + std::to_string(max_shells) + " shells");
    // The order of the shells, with the radii as typed.
    const orbisca::number outer = decimal_number(where, radius);
    // The radii are compared as binary64 values, so two that differ only beyond that precision
    // count as equal and are refused. Equal radii would make a shell of no thickness. The first
    // shell has nothing inside it to compare with.
    if (!shells.empty() && !(outer.binary64() > shells.back().outer_radius.binary64()))
      fail(where + ": outer radius " + quoted_excerpt(radius) + " not above the shell inside it (" +
           quoted_excerpt(shells.back().outer_radius.text().empty() ? std::to_string(shells.back().outer_radius.binary64())
                                                                     : shells.back().outer_radius.text()) +
           ")");
    if (index[0] == '@') {
      // outer_radius @FILE: the index tabulated over the wavelength.
      if (!kappa.empty()) fail(where + ": a material (@FILE) takes no kappa");
      const std::string name = index.substr(1);
      if (name.empty()) fail(where + ": a material file's name expected after @");
      // A relative name is taken from the directory of the shells file, not from the one the
      // program runs in: "@glass.txt" in data/lens.txt opens data/glass.txt. A name that begins
      // with a slash is used as it is.
      const std::string file = name.starts_with("/") ? name : directory_of(path) + name;
      // A wavelength is needed to get an index from a table, and none is used here. The shell goes
      // in with n = 1 and kappa = 0, and its table is stored at the same position of materials.
      shells.push_back({decimal_number(where, radius), orbisca::number(1.0), orbisca::number(0.0)});
      // Filling up to the current shell puts empty entries before it for shells that have no
      // material. If the third line is the first with an @, materials grows from 0 to 3 and the
      // table lands at position 2.
      read.materials.resize(shells.size());
      read.materials.back() = read_material(name, file);
      read.absorbing = true;
      return;
    }
    shells.push_back({decimal_number(where, radius), decimal_number(where, index),
                      kappa.empty() ? orbisca::number(0.0) : decimal_number(where, kappa)});
    // The presence of the column decides, not its value: a kappa typed as 0 also selects the
    // absorbing method for the whole sphere.
    read.absorbing = read.absorbing || !kappa.empty();
  });
  if (shells.empty()) fail("--shells: " + quoted_excerpt(path) + " holds no shell");
  // Shells after the last material have no entry yet; this adds empty ones so that both vectors
  // end with the same length.
  read.materials.resize(shells.size());
  return read;
}

namespace {

// The options of the near field, and its points read.
void check_field_options(options& o, const std::map<std::string, bool>& given) {
  const bool plane = given.count("--plane") || given.count("--extent") || given.count("--grid");
  if (!o.field) {
    for (const char* field_only : {"--points", "--plane", "--extent", "--grid"})
      if (given.count(field_only)) fail(std::string(field_only) + " belongs to the near field (--field)");
    return;
  }
  // count is 0 or 1 for a map and plane converts to the same, so equality means both sources or
  // neither. Any one of the three plane options makes plane true; the loop below then asks for the
  // other two.
  if (given.count("--points") == plane)
    fail("--field: give the points as --points FILE or as --plane P --extent A:B,C:D --grid NxM");
  if (plane)
    for (const char* needed : {"--plane", "--extent", "--grid"})
      if (!given.count(needed)) fail(std::string("--field --plane: missing ") + needed);
  for (const char* far_only : {"--sweep", "--efficiencies", "--mueller", "--angles", "--normalise"})
    if (given.count(far_only)) fail(std::string("--field: ") + far_only + " belongs to the far field");
  // Only a typed format can conflict. One that was not typed is simply replaced by csv on the next
  // statement.
  if (given.count("--format") && o.form != format::csv) fail("--field writes CSV (--format csv)");
  o.form = format::csv;
  if (o.working == precision::extended) fail("--field: the near field is computed in dd or quad");
  if (o.how.of == orbisca::model::kind::dialogue) fail("--field: the near field is computed in the physical model");
  // The points of a plane are not listed here: extent, grid_n and grid_m describe them and
  // o.points stays empty.
  if (plane) return;
  long long count = 0;
  read_bounded_lines("--points", o.points_file, [&](const std::string& text, const std::string& where) {
    std::istringstream fields(text);
    std::array<std::string, 3> xyz;
    std::string rest;
    if (!(fields >> xyz[0])) return;
    if (!(fields >> xyz[1] >> xyz[2]) || (fields >> rest)) fail(where + ": three numbers expected, x y z (microns)");
    // Counts points, not lines, since blank and comment lines have returned before this. The test
    // comes before the point is stored, so o.points never exceeds max_field_points.
    if (++count > max_field_points)
      fail("--points: more than " + std::to_string(max_field_points) + " points in " + quoted_excerpt(o.points_file));
    // Each point keeps its three coordinates both as the text typed and as numbers.
    o.points.push_back({xyz, {decimal_number(where, xyz[0]), decimal_number(where, xyz[1]), decimal_number(where, xyz[2])}});
  }, max_points_file);
  if (o.points.empty()) fail("--points: " + quoted_excerpt(o.points_file) + " holds no point");
}

}  // namespace

// Works in two stages. The loop checks each value on its own, and a repeated option generally
// replaces the earlier value; the part after the loop checks the options against each other and
// fills in the defaults that depend on them. A test that needs a second option belongs after the
// loop, since that option may not have been read yet.
options parse_options(int argc, const char* const* argv) {
  options o;
  bool graded = false;
  // Holds the options typed, under their names without any "=value". The later checks use it where
  // a default in the record would look the same as a typed value.
  std::map<std::string, bool> given;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // Only names with two dashes take the "=" form, so -o needs its value as the next argument.
    // The split is at the first "=", and "--output=a=b" therefore names the file "a=b".
    const bool has_value_inline = arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos;
    if (has_value_inline) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Returns the inline value or else steps i on to the next argument, so it must be called once
    // for each value. The next argument is taken whatever it begins with, which lets "--focal
    // -1.5" through as a negative number.
    const auto take = [&]() -> std::string {
      if (!has_value_inline && i + 1 >= argc) fail(arg + " needs a value");
      std::string v = has_value_inline ? value : argv[++i];
      if (v.empty()) fail(arg + " needs a value (read an empty one)");
      return v;
    };
    // These options never call take(), so an inline value would be dropped without a word. A new
    // option without a value has to be added to this list.
    for (const char* flag : {"--help", "--version", "--efficiencies", "--log", "--mueller", "--field"})
      if (has_value_inline && arg == flag) fail(arg + " takes no value (read " + quoted_excerpt(arg + "=" + value) + ")");
    given[arg] = true;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--precision") {
      o.working = precision_named(arg, take());
    } else if (arg == "--model") {
      const std::string m = take();
      if (m == "physical") o.how.of = orbisca::model::kind::physical;
      else if (m == "dialogue") o.how.of = orbisca::model::kind::dialogue;
      else fail("--model: physical or dialogue expected, read " + quoted_excerpt(m));
    } else if (arg == "--terms") {
      o.how.terms = integer(arg, take());
      // The range is checked at once, so a typed --terms is at least 1 and the later test for
      // terms > 0 recognises it.
      if (o.how.terms < 1 || o.how.terms > orbisca::max_terms)
        fail("--terms: 1 ... " + std::to_string(orbisca::max_terms) + " expected, read " + std::to_string(o.how.terms));
    } else if (arg == "--radius") {
      o.radius = decimal_number(arg, take());
      graded = true;
    } else if (arg == "--focal") {
      o.focal = decimal_number(arg, take());
      graded = true;
    } else if (arg == "--mp") {
      o.mp = integer(arg, take());
      graded = true;
    } else if (arg == "--shells") {
      o.shells_file = take();
    } else if (arg == "--index") {
      // n or n,kappa: the homogeneous sphere of --radius.
      const std::string text = take();
      const auto parts = split(text, ',');
      if (parts.size() != 1 && parts.size() != 2) fail("--index: n or n,kappa expected, read " + quoted_excerpt(text));
      // The radius is 0 for now because --radius may come later on the line; it is filled in after
      // the loop. The assignment replaces the whole list, so a second --index does not add a
      // shell.
      o.absorbing_shells = {{orbisca::number(0.0), decimal_number(arg, parts[0]),
                             parts.size() == 2 ? decimal_number(arg, parts[1]) : orbisca::number(0.0)}};
    } else if (arg == "--medium") {
      o.medium = decimal_number(arg, take());
      // Set by the option itself, whatever its value: --medium 1 also selects the method of
      // absorbing spheres.
      o.in_medium = true;
    } else if (arg == "--wavelength") {
      o.wavelength = decimal_number(arg, take());
    } else if (arg == "--angles") {
      read_angles(take(), o);
    } else if (arg == "--output" || arg == "-o") {
      o.output = take();
      if (o.output.empty()) fail("--output needs a file name (or - for standard output)");
    } else if (arg == "--format") {
      const std::string f = take();
      if (f == "table") o.form = format::table;
      else if (f == "csv") o.form = format::csv;
      else if (f == "json") o.form = format::json;
      else fail("--format: table, csv or json expected, read " + quoted_excerpt(f));
    } else if (arg == "--efficiencies") {
      o.efficiencies = true;
    } else if (arg == "--mueller") {
      o.mueller = true;
    } else if (arg == "--normalise") {
      o.normalise = take();
      // The library's names but "none" (the differential cross section is a
      // column of its own), and the table's.
      const auto named = phase_normalisation_named(o.normalise);
      if (o.normalise != "table" && (!named || *named == phase_normalisation::none))
        fail("--normalise: 4pi, unity, albedo, qsca, bhmie, wiscombe or table expected, read " +
             quoted_excerpt(o.normalise));
    } else if (arg == "--digits") {
      const std::string d = take();
      if (d == "all") o.all_digits = true;
      else if (d == "vouched") o.all_digits = false;
      else fail("--digits: vouched or all expected, read " + quoted_excerpt(d));
    } else if (arg == "--sweep") {
      o.sweep = take();
      if (o.sweep != "wavelength" && o.sweep != "radius" && o.sweep != "focal")
        fail("--sweep: wavelength, radius or focal expected, read " + quoted_excerpt(o.sweep));
      // This option uses two arguments. The quantity may be inline, but the range is always the
      // argument after it, as in "--sweep=radius 1:2:11", so take() cannot fetch it.
      if (i + 1 >= argc) fail("--sweep " + o.sweep + " needs a range FROM:TO:COUNT");
      o.sweep_text = argv[++i];
      const auto parts = split(o.sweep_text, ':');
      if (parts.size() != 3) fail("--sweep: FROM:TO:COUNT expected, read " + quoted_excerpt(o.sweep_text));
      o.sweep_from = decimal_number("--sweep", parts[0]);
      o.sweep_to = decimal_number("--sweep", parts[1]);
      // COUNT as plain digits: the sweep line of the header, which a merge
      // reads back, holds the text as typed.
      if (parts[2].find_first_not_of("0123456789") != std::string::npos)
        fail("--sweep: COUNT must be plain digits, read " + quoted_excerpt(parts[2]));
      // An empty COUNT, as in "1:2:", passes the test for digits because it has no wrong
      // character; integer64 refuses it. The limits on the count are checked after the loop.
      o.sweep_count = integer64("--sweep", parts[2]);
    } else if (arg == "--log") {
      o.sweep_log = true;
    } else if (arg == "--at") {
      // Clearing first makes a second --at replace the first instead of adding to it, and keeps
      // the list within max_at_angles.
      o.at.clear();
      const auto parts = split(take(), ',');
      if (parts.size() > std::size_t(max_at_angles))
        fail("--at: at most " + std::to_string(max_at_angles) + " angles (read " + std::to_string(parts.size()) + ")");
      for (const std::string& part : parts) o.at.push_back(decimal_number("--at", part));
    } else if (arg == "--tables") {
      o.tables = take();
    } else if (arg == "--field") {
      o.field = true;
    } else if (arg == "--points") {
      o.points_file = take();
    } else if (arg == "--plane") {
      o.plane = take();
      if (o.plane != "xz" && o.plane != "xy" && o.plane != "yz") fail("--plane: xz, xy or yz expected, read " + quoted_excerpt(o.plane));
    } else if (arg == "--extent") {
      o.extent_text = take();
      const std::vector<std::string> axes = split(o.extent_text, ',');
      // axes[0] exists because take() never returns an empty text, so split gives at least one
      // part. The second axis is split only if there are exactly two; otherwise it stays empty and
      // the size test below refuses it.
      const std::vector<std::string> first = split(axes[0], ':');
      const std::vector<std::string> second = axes.size() == 2 ? split(axes[1], ':') : std::vector<std::string>{};
      if (axes.size() != 2 || first.size() != 2 || second.size() != 2)
        fail("--extent: A:B,C:D expected (microns along the plane's two axes), read " + quoted_excerpt(o.extent_text));
      o.extent = {decimal_number("--extent", first[0]), decimal_number("--extent", first[1]),
                  decimal_number("--extent", second[0]), decimal_number("--extent", second[1])};
    } else if (arg == "--grid") {
      o.grid_text = take();
      const std::vector<std::string> counts = split(o.grid_text, 'x');
      if (counts.size() != 2) fail("--grid: NxM expected, read " + quoted_excerpt(o.grid_text));
      o.grid_n = integer("--grid", counts[0]);
      o.grid_m = integer("--grid", counts[1]);
      // The product is formed in long long: 100000x100000 is 10^10 points, which would overflow an
      // int before it could be compared with the limit.
      if (o.grid_n < 1 || o.grid_m < 1 || (long long)o.grid_n * o.grid_m > max_field_points)
        fail("--grid: N and M at least 1 and N·M at most " + std::to_string(max_field_points) + ", read " +
             quoted_excerpt(o.grid_text));
    } else if (arg == "--threads") {
      o.threads = integer(arg, take());
      if (o.threads < 1 || o.threads > max_jobs)
        fail("--threads: 1 ... " + std::to_string(max_jobs) + " expected, read " + std::to_string(o.threads));
    } else if (arg == "--jobs") {
      o.jobs = integer(arg, take());
      if (o.jobs < 1 || o.jobs > max_jobs)
        fail("--jobs: 1 ... " + std::to_string(max_jobs) + " expected, read " + std::to_string(o.jobs));
    } else if (arg == "--shard") {
      const std::string text = take();
      const auto parts = split(text, '/');
      if (parts.size() != 2) fail("--shard: K/N expected, read " + quoted_excerpt(text));
      o.shard = integer64("--shard", parts[0]);
      o.shards = integer64("--shard", parts[1]);
      // Both lower bounds matter later, where the number of points is computed by dividing by
      // shards.
      if (o.shards < 1 || o.shard < 1 || o.shard > o.shards || o.shards > max_sweep_count)
        fail("--shard: K/N with 1 <= K <= N <= " + std::to_string(max_sweep_count) + " expected, read " + quoted_excerpt(text));
    } else if (arg.rfind("-", 0) == 0 && arg != "-") {
      // A lone "-" is not treated as an option name. It has a meaning only as a value, as in
      // "--output -", and by itself goes to the message below like any other stray argument.
      fail("unknown option " + quoted_excerpt(arg) + " (see --help)");
    } else {
      fail("unexpected argument " + quoted_excerpt(arg) + " (see --help)");
    }
  }
  // Returns before the checks between options, so --help works without a sphere or a wavelength. A
  // malformed value elsewhere on the line has already been refused in the loop.
  if (o.help || o.version) return o;
  check_field_options(o, given);
  if (o.how.terms > 0 && o.how.of == orbisca::model::kind::dialogue)
    fail("--terms belongs to the physical model: the dialogue's series has its own length");
  const bool homogeneous = given.count("--index") > 0;
  if (homogeneous && (!o.shells_file.empty() || given.count("--focal") || given.count("--mp")))
    fail("--index is the homogeneous sphere of --radius: not with --shells, --focal or --mp");
  if (!o.shells_file.empty() && graded) fail("--shells and --radius, --focal, --mp describe two spheres: give one");
  if (homogeneous) {
    // A radius sweep supplies the radius itself, so --radius may be left out there.
    if (!given.count("--radius") && o.sweep != "radius") fail("missing --radius (the homogeneous sphere of --index)");
    if (o.sweep == "focal") fail("--sweep focal: the sphere of --index has no focal to sweep");
    // Completes the one shell that --index stored with radius 0.
    o.absorbing_shells[0].outer_radius = o.radius;
  } else if (o.shells_file.empty()) {
    // The swept quantity need not be given: with --sweep focal the comparison is with "--focal"
    // and that option may be missing. Without a sweep the left side is just "--", which matches
    // none, and --mp is needed in every case since it cannot be swept.
    for (const char* needed : {"--radius", "--focal", "--mp"})
      if (!given.count(needed) && "--" + o.sweep != needed) fail(std::string("missing ") + needed + " (or --shells FILE)");
  }
  if (!given.count("--wavelength") && o.sweep != "wavelength") fail("missing --wavelength");
  // Recorded apart from o.form, which is overwritten where the run has a default format of its
  // own.
  o.format_given = given.count("--format") > 0;
  if (given.count("--normalise") && !o.mueller) fail("--normalise: the phase function is a column of --mueller");
  if (o.mueller && !o.sweep.empty()) fail("--mueller: a sweep's rows hold |S1|^2, |S2|^2 at the --at angles");
  if (o.mueller && o.form == format::table)
    fail("--mueller: the table format holds the intensities only (--format csv or json)");
  if (o.sweep.empty()) {
    for (const char* sweep_only : {"--log", "--at", "--tables", "--jobs", "--shard"})
      if (given.count(sweep_only)) fail(std::string(sweep_only) + " belongs to a sweep (--sweep)");
    // With --efficiencies and no --output the name stays empty, which means no table was asked
    // for; otherwise the table goes to standard output.
    if (o.output.empty() && !o.efficiencies) o.output = "-";
    // Here "-" together with --efficiencies can only have been typed, since the default above is
    // not applied then. CSV and JSON are let through because they carry the efficiencies in the
    // same output as the table.
    if (o.output == "-" && o.efficiencies && o.form == format::table)
      fail("--efficiencies and --output - would both write standard output (CSV and JSON hold both)");
  } else {
    if (o.efficiencies) fail("--efficiencies: a sweep's rows hold the efficiencies");
    if (given.count("--threads")) fail("--threads: a sweep runs its points on --jobs threads");
    if (o.sweep_count < 1 || o.sweep_count > max_sweep_count)
      fail("--sweep: COUNT must lie in 1 ... " + std::to_string(max_sweep_count) + " (read " +
           std::to_string(o.sweep_count) + ")");
    // Counts K, K+N, K+2N and so on up to COUNT: for 3/4 of 10 points, (10 - 3) / 4 + 1 = 2, the
    // points 3 and 7. A shard that starts beyond COUNT has none and needs the separate case, since
    // integer division rounds towards zero and (2 - 3) / 4 + 1 would give 1.
    const long long points = o.shard <= o.sweep_count ? (o.sweep_count - o.shard) / o.shards + 1 : 0;
    if (points > max_points_per_run)
      fail("--sweep: " + std::to_string(points) + " points in one run, at most " + std::to_string(max_points_per_run) +
           " (--shard K/N cuts the sweep)");
    // Geometric spacing multiplies by a constant ratio, which cannot lead from or to zero or
    // across it.
    if (o.sweep_log && !(o.sweep_from > 0 && o.sweep_to > 0))
      fail("--sweep --log: FROM and TO must be positive (read " + quoted_excerpt(o.sweep_text) + ")");
    // The wavelength is the one quantity that can be swept for the sphere of a shells file.
    if (o.sweep != "wavelength" && !o.shells_file.empty())
      fail("--sweep " + o.sweep + ": the sphere of --shells has no " + o.sweep + " to sweep");
    // A typed table format is an error, while an absent --format means csv. Both tests ask the
    // map, because o.form alone does not show whether it was typed.
    if (given.count("--format") && o.form == format::table) fail("--format: a sweep writes its rows as csv or json");
    if (!given.count("--format")) o.form = format::csv;
    if (o.output.empty()) o.output = "-";
  }
  if (!o.shells_file.empty()) {
    // Read this late so that a contradiction between the options is reported without opening the
    // file. The shells then go to one of two lists, absorbing_shells with its materials or the
    // plain shells, and that choice selects the method.
    shells_read read = read_shells(o.shells_file);
    // Real indices in vacuum keep the method of the real spheres (and its
    // bits); a kappa column or a medium takes the absorbing spheres'.
    if (read.absorbing || o.in_medium) {
      o.absorbing_shells = std::move(read.shells);
      o.materials = std::move(read.materials);
    }
    else
      for (const absorbing_shell& s : read.shells) o.shells.push_back({s.outer_radius, s.n});
  } else if (o.in_medium && !homogeneous) {
    // This leaves the graded lens of --radius, --focal and --mp, which is not offered in a medium.
    fail("--medium: give the sphere as --shells FILE or --radius R --index n[,kappa]");
  }
  // This check has to follow the reading of the shells file, because a kappa column or a material
  // in it can be what makes the sphere an absorbing one.
  if (o.absorbing()) {
    if (o.how.of == orbisca::model::kind::dialogue)
      fail("--model dialogue: the dialogue's model knows no absorbing sphere and no medium");
  }
  return o;
}

}  // namespace orbisca::cli
