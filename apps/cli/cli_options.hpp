// The command line of orbisca-cli: what is computed and where it goes.
#pragma once

#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>
#include <array>
#include <optional>

#include "orbisca/absorbing.hpp"
#include "orbisca/near_field.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca::cli {

// Bad usage: one line, exit status 2, nothing written.
class usage_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class precision { quad, extended, dd };

// f(std::type_identity<R>{}) with R the working real of precision p.
template <class F>
decltype(auto) with_working_real([[maybe_unused]] precision p, F&& f) {
#if ORBISCA_HAVE_X87
  if (p == precision::quad) return f(std::type_identity<quadruple_precision::quad>{});
  if (p == precision::extended) return f(std::type_identity<long double>{});
#endif
  return f(std::type_identity<ddouble::dd>{});
}
enum class format { table, csv, json };

// The limits of a sweep, checked before anything runs.  COUNT: the values
// n - 1 and COUNT - 1 of every point stay exact in binary64, and point
// numbers far below the 64-bit range.  The points of one run (one shard):
// each is checked before the first is computed.  The --at angles: a row
// holds two values for each, and the rows under way are held in memory.
// Jobs: each holds one point's tables (about 20 MB for the largest spheres);
// more threads than points or cores only cost memory.
inline constexpr long long max_sweep_count = 1000000000;
inline constexpr long long max_points_per_run = 10000000;
inline constexpr int max_at_angles = 10000;
inline constexpr int max_jobs = 1024;

// The limits of a --shells file: a line, the file.  512 shells of two
// numbers each, with comments, fit many times over.
inline constexpr std::size_t max_shells_line = 4096;
inline constexpr std::size_t max_shells_file = 1 << 20;

// A shell's index tabulated over the wavelength in vacuum (a material file
// named in the shells file as @FILE): rows of wavelength (microns,
// increasing), n and kappa, interpolated linearly in the wavelength.
struct material_table {
  std::string name;  // as the shells file names it
  std::vector<std::array<double, 3>> rows;
};

// n and kappa of `m` at the wavelength `wl` (within the table's range; else
// invalid_input naming the material).
std::array<orbisca::number, 2> index_at(const material_table& m, double wl);

// The near field's points (--field): at most this many in one run, each
// holding its E and H until the CSV is written; a --points file of at most
// max_points_file bytes.
inline constexpr long long max_field_points = 1000000;
inline constexpr std::size_t max_points_file = std::size_t(1) << 28;

// A point of the near field: its coordinates as printed and as computed
// (the same decimal numbers).
struct field_point {
  std::array<std::string, 3> text;
  orbisca::point at;
};

struct options {
  bool help = false, version = false;
  precision working = precision::dd;
  // The physical model (the default) or the dialogue programs'.
  orbisca::model how;
  // The sphere: a graded lens (radius, focal, mp) or the shells of a file.
  orbisca::number radius, focal;
  int mp = 0;
  std::string shells_file;
  std::vector<shell> shells;
  // An absorbing sphere, or one in a medium: its shells (from --shells with
  // a third column, or the homogeneous sphere --radius R --index n[,kappa])
  // and the medium's index.  Empty for the spheres above.
  std::vector<absorbing_shell> absorbing_shells;
  std::vector<std::optional<material_table>> materials;  // per absorbing shell
  bool in_medium = false;
  orbisca::number medium = 1.0;
  orbisca::number wavelength;
  // The angles: a grid from first to last, or a list.  In the dialogue's
  // model the last angle is the working real the dialogue program of the
  // precision reads from the same digits: orbisca its high part (the low part
  // 0) and the portable double-double the same binary64, orbisca-ext the
  // 80-bit value.
  orbisca::number first = 0.0, last = 180.0;
  long double last_extended = 180;
  int count = 1801;
  std::vector<orbisca::number> list;
  std::string angles_text = "0:180:1801";
  // Where the results go.
  std::string output;  // "" for none, "-" for standard output
  format form = format::table;
  bool format_given = false;  // --format named (the efficiencies alone keep their lines otherwise)
  bool mueller = false;       // the Mueller elements, dCsca/dOmega and the phase function as columns
  std::string normalise = "4pi";
  bool efficiencies = false;
  // Every digit of the working real with the error estimate of each value,
  // or (the default) only the digits the estimate vouches for.
  bool all_digits = false;

  // A sweep: the quantity (wavelength, radius, focal) over COUNT points from
  // FROM to TO, evenly or (log) geometrically spaced; the points of shard K
  // of N (K, K+N, ...); |S1|², |S2|² at the angles `at`; each point's table
  // in `tables` if given; `jobs` points at a time.
  std::string sweep;  // "" for a single run
  orbisca::number sweep_from, sweep_to;
  long long sweep_count = 0;
  bool sweep_log = false;
  std::string sweep_text;
  long long shard = 1, shards = 1;
  std::vector<orbisca::number> at;
  std::string tables;
  int jobs = 0;  // 0: every core the process may use
  // The threads of a single run (the runs of its estimate side by side, the
  // angles in blocks): 0, every core the process may use.
  int threads = 0;

  // The near field (--field) at the points of a file (--points) or on a
  // grid of N x M points of a plane through the centre (--plane xz
  // --extent A:B,C:D --grid NxM: the first axis from A to B, the second from
  // C to D).
  bool field = false;
  std::string points_file, plane;
  std::array<orbisca::number, 4> extent{};
  std::string extent_text, grid_text;
  int grid_n = 0, grid_m = 0;
  std::vector<field_point> points;

  // The last angle in the working real R: read to R's precision in the
  // physical model, as the dialogue program of the precision reads it in the
  // dialogue's.
  template <class R>
  R last_angle() const {
    if (how.of == orbisca::model::kind::physical) return orbisca::working_value<R>(last);
    if constexpr (std::is_same_v<R, long double>) return last_extended;
    else return R(last.binary64());
  }

  template <class R>
  orbisca::angles<R> angles_in() const {
    return {.first = first, .last = last_angle<R>(), .count = count, .list = list};
  }

  bool absorbing() const { return !absorbing_shells.empty(); }
  // The absorbing sphere at wavelength `wl` (the materials' indices taken
  // there) and, for the homogeneous sphere of --index, of radius `a`.
  orbisca::absorbing_sphere absorbing_body(const orbisca::number& wl, const orbisca::number& a) const {
    std::vector<absorbing_shell> shells = absorbing_shells;
    for (std::size_t l = 0; l < shells.size() && l < materials.size(); ++l)
      if (materials[l]) {
        const auto [n, kappa] = index_at(*materials[l], wl);
        shells[l].n = n;
        shells[l].kappa = kappa;
      }
    if (shells_file.empty()) shells[0].outer_radius = a;
    return orbisca::absorbing_sphere::layered(shells, wl, medium);
  }
  orbisca::absorbing_sphere absorbing_body() const { return absorbing_body(wavelength, radius); }

  orbisca::sphere sphere() const {
    return shells.empty() ? orbisca::sphere::graded_lens(radius, focal, mp, wavelength)
                          : orbisca::sphere::layered(shells, wavelength);
  }
};

// The precision of a name ("quad", "extended", "dd"); throws usage_error
// naming `option` for any other, or for quad and extended on a machine
// without the x87 unit.
precision precision_named(const std::string& option, const std::string& name);

// Reads the arguments (argv[1] ... argv[argc - 1]); throws usage_error.
options parse_options(int argc, const char* const* argv);

// The shells of a file: one shell a line, outer radius (microns), index and
// optionally its absorption index kappa, from the centre outward; blank lines
// and text after '#' ignored.  `absorbing` tells whether any line had kappa.
struct shells_read {
  std::vector<absorbing_shell> shells;
  std::vector<std::optional<material_table>> materials;
  bool absorbing = false;
};
shells_read read_shells(const std::string& path);

extern const char* const help_text;

}  // namespace orbisca::cli
