#include "apps/cli/sweep.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "apps/cli/cli_output.hpp"
#include "apps/printed_value.hpp"
#include "apps/dialogue/console.hpp"
#include "io/output_file.hpp"
#include "orbisca/points_in_parallel.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca::cli {

namespace {

// The sphere of point n: the base sphere with the swept value in place.
sphere sphere_at(const options& o, long long n) {
  options point = o;
  const number v = swept_value(o, n);
  if (o.sweep == "wavelength") point.wavelength = v;
  if (o.sweep == "radius") point.radius = v;
  if (o.sweep == "focal") point.focal = v;
  return point.sphere();
}

// The points of shard K of N: K, K+N, K+2N, ... up to COUNT, the k-th of them
// K + k·N.  Counted in 64 bits: K + k·N ≤ COUNT ≤ max_sweep_count, far from
// any overflow.
struct shard_points {
  long long first, step, count;
  explicit shard_points(const options& o)
      : first(o.shard), step(o.shards), count(o.shard <= o.sweep_count ? (o.sweep_count - o.shard) / o.shards + 1 : 0) {}
  long long operator[](long long k) const { return first + k * step; }
};

std::string angle_name(const number& degrees) { return shown_input(degrees); }

// The absorbing sphere of point n.
absorbing_sphere absorbing_sphere_at(const options& o, long long n) {
  const number v = swept_value(o, n);
  return o.absorbing_body(o.sweep == "wavelength" ? v : o.wavelength, o.sweep == "radius" ? v : o.radius);
}

std::vector<std::string> columns(const options& o) {
  std::vector<std::string> c = {"point", o.sweep, "size_parameter", "lmax", "lstart"};
  const auto value = [&](const std::string& name) {
    c.push_back(name);
    if (o.all_digits) c.push_back(name + "_err");
  };
  for (const char* name : {"Qext", "Qsca", "Qback", "g", "Qabs"}) value(name);
  if (o.absorbing())
    for (const char* name : {"Qpr", "Cext", "Csca", "Cabs", "Cback"}) value(name);
  for (const number& a : o.at) {
    value("S1sq_" + angle_name(a));
    value("S2sq_" + angle_name(a));
  }
  return c;
}

bool is_finite_text(const std::string& v) { return v != "nan" && v != "inf" && v != "-inf"; }

// One point's row: its fields, and how many of its values (or of its
// table's) are not finite numbers.
struct point_row {
  std::vector<std::string> fields;
  std::string text;  // the fields as a row of the output
  long long not_finite = 0;
};

// The path of point n's table: DIR/point-NNNNN.dat.
std::string table_path(const options& o, long long n) {
  char name[40];
  std::snprintf(name, sizeof name, "/point-%05lld.dat", n);
  return o.tables + name;
}

// A row as it is built: the point's own fields, then each value with the
// digits the options ask for (and its error with --digits all).
template <class R>
struct row_of_point : point_row {
  const options& o;
  row_of_point(const options& options_of_run, long long n, double size_parameter, int lmax, int lstart)
      : o(options_of_run) {
    fields = {std::to_string(n), shown_input(swept_value(o, n)), shown_input(size_parameter), std::to_string(lmax),
              std::to_string(lstart)};
  }
  void add(const R& v, double error) {
    const std::string digits = all_digits(v);
    not_finite += !is_finite_text(digits) || !std::isfinite(error);
    fields.push_back(printed_digits(o, digits, error));
    if (o.all_digits) fields.push_back(error_digits(error));
  }
};

// The point's table, as a single run writes it; its values that are not
// finite numbers counted in the row's.  A link planted in the folder is
// replaced, never followed.
template <class R>
void write_point_table(const options& o, long long n, const scattering<R>& values, point_row& row) {
  options single = o;
  single.form = format::table;
  for (std::size_t k = 0; k < values.angle.size(); ++k)
    for (const R* v : {&values.intensity1[k], &values.intensity2[k], &values.mean[k]})
      row.not_finite += !is_finite_text(all_digits(*v));
  const std::string path = table_path(o, n);
  output_file table(path, quoted_excerpt(path), links::replaced);
  table.write(results_text(single, values));
  table.commit();
}


// A point of an absorbing sphere: its efficiencies, cross sections and
// |S1|², |S2|² at the --at angles from one run with its estimate.
template <class R>
point_row absorbing_point_fields(const options& o, long long n) {
  // With --tables one set of runs gives the point and its table.
  const absorbing_sphere body = absorbing_sphere_at(o, n);
  estimated_absorbing_point_and_table<R> run;
  if (o.tables.empty()) {
    angles<R> at;
    at.list = o.at.empty() ? std::vector<number>{number(0.0)} : o.at;
    run.point = scatter_with_errors<R>(body, at, o.how);
  } else {
    run = scatter_point_with_table<R>(body, o.at, o.angles_in<R>(), o.how);
  }
  const auto& [r, e] = run.point;
  row_of_point<R> row(o, n, r.size_parameter, r.lmax, r.lstart);
  const auto value = [&row](const R& v, double error) { row.add(v, error); };
  const absorbing_efficiencies<R>& q = r.efficiency;
  const absorbing_efficiencies<double>& eq = e.efficiency;
  for (const auto& [v, error] : {std::pair{&q.qext, eq.qext}, {&q.qsca, eq.qsca}, {&q.qback, eq.qback},
                                 {&q.g, eq.g}, {&q.qabs, eq.qabs}, {&q.qpr, eq.qpr}, {&q.cext, eq.cext},
                                 {&q.csca, eq.csca}, {&q.cabs, eq.cabs}, {&q.cback, eq.cback}})
    value(*v, error);
  for (std::size_t k = 0; k < o.at.size(); ++k) {
    const auto [s1, e1] = squared_with_error(r.S1[k], e.S1[k]);
    const auto [s2, e2] = squared_with_error(r.S2[k], e.S2[k]);
    value(s1, e1);
    value(s2, e2);
  }
  if (!o.tables.empty()) write_point_table(o, n, in_table_layout(run.table.value), row);
  return row;
}

template <class R>
point_row point_fields(const options& o, long long n) {
  if (o.absorbing()) return absorbing_point_fields<R>(o, n);
  // With --tables the point's run gives its table too, at the --angles of a
  // single run: the coefficients are formed once for both.
  const sphere body = sphere_at(o, n);
  estimated_point_and_table<R> run;
  if (o.tables.empty()) run.point = scatter_point_with_errors<R>(body, o.at, o.how);
  else run = scatter_point_with_table<R>(body, o.at, o.angles_in<R>(), o.how);
  const auto& [r, e] = run.point;
  const efficiencies<R>& q = r.efficiency;
  row_of_point<R> row(o, n, r.size_parameter, r.lmax, r.lstart);
  const auto value = [&row](const R& v, double error) { row.add(v, error); };
  value(q.qext, e.efficiency.qext);
  value(q.qsca, e.efficiency.qsca);
  value(q.qback, e.efficiency.qback);
  value(q.g, e.efficiency.g);
  value(q.qabs, e.efficiency.qabs);
  for (std::size_t k = 0; k < o.at.size(); ++k) {
    value(r.S1sq[k], e.S1sq[k]);
    value(r.S2sq[k], e.S2sq[k]);
  }
  if (!o.tables.empty()) write_point_table(o, n, run.table, row);
  return row;
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t k = 0; k < fields.size(); ++k) row += (k ? "," : "") + fields[k];
  return row + "\n";
}

std::string json_row(const std::vector<std::string>& fields, bool first) {
  std::string row = first ? "\n    [" : ",\n    [";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string& v = fields[k];
    row += (k ? ", " : "") + (is_finite_text(v) ? v : std::string("null"));
  }
  return row + "]";
}

// The header: the single run's parameters, the sweep, the columns.
std::string csv_header(const options& o) {
  std::string text = "# orbisca-cli " ORBISCA_VERSION "\n";
  for (const auto& [name, value] : parameters(o)) text += "# " + name + " = " + header_text(value) + "\n";
  text += "# sweep = " + o.sweep + " " + header_text(o.sweep_text) + (o.sweep_log ? " log" : "") + "\n";
  const auto c = columns(o);
  for (std::size_t k = 0; k < c.size(); ++k) text += (k ? "," : "") + c[k];
  return text + "\n";
}

std::string json_header(const options& o) {
  std::string text = "{\n  \"program\": \"orbisca-cli\",\n  \"version\": \"" ORBISCA_VERSION "\",\n  \"parameters\": {";
  bool first = true;
  for (const auto& [name, value] : parameters(o)) {
    text += std::string(first ? "" : ",") + "\n    " + json_string(name) + ": " + json_string(value);
    first = false;
  }
  text += ",\n    \"sweep\": " + json_string(o.sweep + " " + o.sweep_text + (o.sweep_log ? " log" : "")) +
          "\n  },\n  \"columns\": [";
  const auto c = columns(o);
  for (std::size_t k = 0; k < c.size(); ++k) text += (k ? ", " : "") + json_string(c[k]);
  return text + "],\n  \"rows\": [";
}

// The end of the output: an interrupted sweep says so, in its last line.
std::string ending(const options& o, long long written, long long total) {
  const std::string note = std::to_string(written) + " of " + std::to_string(total) + " points written";
  if (o.form == format::json) return written < total ? "\n  ],\n  \"interrupted\": \"" + note + "\"\n}\n" : "\n  ]\n}\n";
  return written < total ? "# interrupted: " + note + "\n" : "";
}

// The progress line on a terminal: points done, rate, time left.
void show_progress(std::size_t done, std::size_t total, double seconds) {
  const double rate = seconds > 0 ? done / seconds : 0;
  const double left = rate > 0 ? (total - done) / rate : 0;
  std::fprintf(stderr, "\rorbisca-cli: %zu/%zu points, %.2f points/s, %.0f s left   ", done, total, rate, left);
  std::fflush(stderr);
}

// The folder of --tables, made where it does not exist yet (as mkdir makes
// it, the umask applied); an existing one is used as it is.
void make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat folder {};
    if (stat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) return;
    errno = ENOTDIR;
  }
  throw orbisca::output_error("cannot make the folder " + orbisca::quoted_excerpt(path) + ": " + std::strerror(errno));
}

// Every point checked before any is computed; false once `stop` is set.
template <class R>
bool check_points(const options& o, const shard_points& points, const std::atomic<bool>& stop) {
  for (long long k = 0; k < points.count; ++k) {
    if (stop) return false;
    if (o.absorbing()) check_input<R>(absorbing_sphere_at(o, points[k]), o.how);
    else check_input<R>(sphere_at(o, points[k]), o.how);
  }
  return true;
}

template <class R>
int sweep_with(const options& o, output_file& out, const std::atomic<bool>& stop) {
  const shard_points points(o);
  if (!check_points<R>(o, points, stop)) {
    std::cerr << "orbisca-cli: interrupted while the points were checked: nothing written\n";
    return interrupted_status;
  }
  if (!o.tables.empty()) make_folder(o.tables);
  out.write(o.form == format::json ? json_header(o) : csv_header(o));
  const bool terminal = isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  const auto progress = [&](std::size_t done) {
    show_progress(done, points.count, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  // Each row goes to the output as soon as it and the rows before it are
  // done: the memory held is a few rows per job, whatever the count.
  long long not_finite = 0;
  const std::function<point_row(std::size_t)> row_of = [&](std::size_t k) {
    point_row row = point_fields<R>(o, points[(long long)k]);
    row.text = o.form == format::json ? json_row(row.fields, k == 0) : csv_row(row.fields);
    row.fields.clear();
    return row;
  };
  const std::function<void(std::size_t, point_row&&)> deliver = [&](std::size_t, point_row&& row) {
    not_finite += row.not_finite;
    out.write(row.text);
  };
  const std::size_t written = compute_points_in_order(std::size_t(points.count), unsigned(o.jobs), 1, row_of, deliver,
                                                      &stop, terminal ? std::function<void(std::size_t)>(progress) : nullptr);
  if (terminal) std::fputs("\n", stderr);
  out.write(ending(o, (long long)written, points.count));
  out.commit();
  if (written < std::size_t(points.count)) {
    std::cerr << "orbisca-cli: interrupted: " << written << " of " << points.count << " points written\n";
    return interrupted_status;
  }
  if (not_finite > 0) {
    std::cerr << "orbisca-cli: the results hold " << not_finite << " values that are not finite numbers (NaN or Infinity)\n";
    return not_finite_status;
  }
  return 0;
}

}  // namespace

// The value of point n, computed in binary64 as FROM + (TO - FROM)·t (or
// FROM·(TO/FROM)^t) with t = (n-1)/(COUNT-1), which the dialogue's model
// takes as it is.  The physical model takes the ends as typed and between
// them the decimal number of 15 significant digits nearest to it (an even
// grid between decimal ends gives the decimals a user expects, 0.45 rather
// than 0.45000000000000001): the row shows that number, and a single run
// given it computes the same sphere.  n - 1 and COUNT - 1 are below 2^53,
// exact in binary64.
number swept_value(const options& o, long long n) {
  if (o.sweep_count == 1) return o.sweep_from;
  const double from = o.sweep_from, to = o.sweep_to;
  const double fraction = double(n - 1) / double(o.sweep_count - 1);
  const double v = o.sweep_log ? from * std::pow(to / from, fraction) : from + (to - from) * fraction;
  if (o.how.of == model::kind::dialogue) return v;
  if (n == 1) return o.sweep_from;
  if (n == o.sweep_count) return o.sweep_to;
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return number::decimal(text);
}

int run_sweep(const options& o, output_file& out, const std::atomic<bool>& stop) {
  return with_working_real(o.working, [&]<class R>(std::type_identity<R>) { return sweep_with<R>(o, out, stop); });
}

}  // namespace orbisca::cli
