#include "apps/cli/sweep.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "apps/cli/cli_output.hpp"
#include "io/output_file.hpp"
#include "orbisca/points_in_parallel.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca::cli {

namespace {

// The sphere of point n: the base sphere with the swept value in place.
sphere sphere_at(const options& o, int n) {
  options point = o;
  const number v = swept_value(o, n);
  if (o.sweep == "wavelength") point.wavelength = v;
  if (o.sweep == "radius") point.radius = v;
  if (o.sweep == "focal") point.focal = v;
  return point.sphere();
}

// The points of this shard: K, K+N, K+2N, ... up to COUNT.
std::vector<int> shard_points(const options& o) {
  std::vector<int> points;
  for (int n = o.shard; n <= o.sweep_count; n += o.shards) points.push_back(n);
  return points;
}

std::string angle_name(const number& degrees) { return shown_input(degrees); }

std::vector<std::string> columns(const options& o) {
  std::vector<std::string> c = {"point", o.sweep, "size_parameter", "lmax", "lstart"};
  const auto value = [&](const std::string& name) {
    c.push_back(name);
    if (o.all_digits) c.push_back(name + "_err");
  };
  for (const char* name : {"Qext", "Qsca", "Qback", "g", "Qabs"}) value(name);
  for (const number& a : o.at) {
    value("S1sq_" + angle_name(a));
    value("S2sq_" + angle_name(a));
  }
  return c;
}

// The fields of point n's row.
template <class R>
std::vector<std::string> point_fields(const options& o, int n) {
  const auto [r, e] = scatter_point_with_errors<R>(sphere_at(o, n), o.at, o.how);
  const efficiencies<R>& q = r.efficiency;
  std::vector<std::string> f = {std::to_string(n), shown_input(swept_value(o, n)), shown_input(r.size_parameter),
                                std::to_string(r.lmax), std::to_string(r.lstart)};
  const auto value = [&](const R& v, double error) {
    f.push_back(printed_digits(o, all_digits(v), error));
    if (o.all_digits) f.push_back(error_digits(error));
  };
  value(q.qext, e.efficiency.qext);
  value(q.qsca, e.efficiency.qsca);
  value(q.qback, e.efficiency.qback);
  value(q.g, e.efficiency.g);
  value(q.qabs, e.efficiency.qabs);
  for (std::size_t k = 0; k < o.at.size(); ++k) {
    value(r.S1sq[k], e.S1sq[k]);
    value(r.S2sq[k], e.S2sq[k]);
  }
  if (!o.tables.empty()) {
    // The point's table, on the --angles of a single run.
    options single = o;
    single.form = format::table;
    char name[32];
    std::snprintf(name, sizeof name, "/point-%05d.dat", n);
    output_file table(o.tables + name, std::string("\"") + o.tables + name + "\"");
    table.write(results_text(single, scatter<R>(sphere_at(o, n), o.angles_in<R>(), o.how)));
    table.commit();
  }
  return f;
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
    row += (k ? ", " : "") + (v == "nan" || v == "inf" || v == "-inf" ? std::string("null") : v);
  }
  return row + "]";
}

// The header: the single run's parameters, the sweep, the columns.
std::string csv_header(const options& o) {
  std::string text = "# orbisca-cli " ORBISCA_VERSION "\n";
  for (const auto& [name, value] : parameters(o)) text += "# " + name + " = " + value + "\n";
  text += "# sweep = " + o.sweep + " " + o.sweep_text + (o.sweep_log ? " log" : "") + "\n";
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

// The progress line on a terminal: points done, rate, time left.
void show_progress(std::size_t done, std::size_t total, double seconds) {
  const double rate = seconds > 0 ? done / seconds : 0;
  const double left = rate > 0 ? (total - done) / rate : 0;
  std::fprintf(stderr, "\rorbisca-cli: %zu/%zu points, %.2f points/s, %.0f s left   ", done, total, rate, left);
  std::fflush(stderr);
}

template <class R>
int sweep_with(const options& o, const std::atomic<bool>& stop) {
  const std::vector<int> points = shard_points(o);
  for (const int n : points) check_input<R>(sphere_at(o, n), o.how);  // every point before any is computed

  std::vector<std::vector<std::string>> rows(points.size());
  const bool terminal = isatty(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  const auto progress = [&](std::size_t done) {
    show_progress(done, points.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  const std::size_t written = compute_points(
      points.size(), unsigned(o.jobs), [&](std::size_t k) { rows[k] = point_fields<R>(o, points[k]); }, &stop,
      terminal ? std::function<void(std::size_t)>(progress) : nullptr);
  if (terminal) std::fputs("\n", stderr);

  // The rows in order, up to the first point not finished.
  std::string text = o.form == format::json ? json_header(o) : csv_header(o);
  for (std::size_t k = 0; k < written; ++k)
    text += o.form == format::json ? json_row(rows[k], k == 0) : csv_row(rows[k]);
  if (o.form == format::json) text += "\n  ]\n}\n";
  output_file out =
      o.output == "-" ? output_file::standard_output() : output_file(o.output, "\"" + o.output + "\"");
  out.write(text);
  out.commit();
  if (written < rows.size()) {
    std::cerr << "orbisca-cli: interrupted: " << written << " of " << rows.size() << " points written\n";
    return interrupted_status;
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
// given it computes the same sphere.
number swept_value(const options& o, int n) {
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

int run_sweep(const options& o, const std::atomic<bool>& stop) {
  return with_working_real(o.working, [&]<class R>(std::type_identity<R>) { return sweep_with<R>(o, stop); });
}

}  // namespace orbisca::cli
