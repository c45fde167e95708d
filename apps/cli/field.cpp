// The near field as orbisca-cli writes it.
//
// The digits.  Each component is printed to the unit 10^k of the least power
// of ten at least twice the bound 2^-80·S, S the largest component of E and
// H at the point or 1 (vouched_digits): |printed - true| is then within one
// unit of the last digit printed wherever the computed field is within the
// bound.  The bound is not estimated at each point as the far field's is; it
// rests on the measured distance to two independent computations, far below
// it: the same fields in dd and in quad (other arithmetic, other roundings)
// and the MPFR reference's independent solution (tools/reference-solver,
// tests/tools/test_near_field.sh).  Both agree within about 10^-28·S on the
// lenses of 512 shells at X = 100, a factor of some 10^4 inside the bound.
#include "apps/cli/field.hpp"

#include <algorithm>
#include <cmath>

#include "apps/cli/cli_output.hpp"
#include "apps/printed_value.hpp"
#include "orbisca/points_in_parallel.hpp"

namespace orbisca::cli {

namespace {

// The value of grid line `i` of `count` from a to b, as a decimal that reads
// back as the binary64 value: the point computed is the point printed.  A
// range symmetric about 0 (b = -a) gives a symmetric grid, line count-1-i
// the negation of line i, which the near field computes once for both.
std::string grid_coordinate(const number& a, const number& b, int i, int count) {
  if (count == 1) return shown_input(a);
  if (i == count - 1) return shown_input(b);
  if (a.binary64() == -b.binary64() && 2 * i > count - 1) {
    const std::string mirror = grid_coordinate(a, b, count - 1 - i, count);
    if (mirror == "0") return mirror;
    return mirror[0] == '-' ? mirror.substr(1) : "-" + mirror;
  }
  const double v = a.binary64() + (double(i) * (b.binary64() - a.binary64())) / double(count - 1);
  return shown_input(v);
}

// Whether the options' sphere is a real one in vacuum: the graded lens,
// shells without kappa, or the homogeneous sphere of --index n alone.  Those
// are computed by the real spheres' method, the others by the absorbing one.
bool real_sphere(const options& o) {
  if (!o.absorbing()) return true;
  if (o.in_medium) return false;
  for (std::size_t l = 0; l < o.absorbing_shells.size(); ++l)
    if (o.absorbing_shells[l].kappa.binary64() != 0 || (l < o.materials.size() && o.materials[l])) return false;
  return true;
}

sphere real_sphere_of(const options& o) {
  if (!o.absorbing()) return o.sphere();
  std::vector<shell> shells;
  for (const absorbing_shell& s : o.absorbing_shells) shells.push_back({s.outer_radius, s.n});
  return sphere::layered(shells, o.wavelength);
}

template <class R>
near_field_values<R> field_of(const options& o, const std::vector<point>& at) {
  if (real_sphere(o)) return near_field<R>(real_sphere_of(o), at, o.how, unsigned(o.threads));
  return near_field<R>(o.absorbing_body(), at, o.how, unsigned(o.threads));
}

template <class R>
double size(const R& v) {
  return std::fabs(double(printed_value(v)));
}

template <class R>
std::string csv_of(const options& o, const std::vector<field_point>& points, const near_field_values<R>& f,
                   int& non_finite) {
  std::string text = "# orbisca-cli " ORBISCA_VERSION "\n";
  for (const auto& [name, value] : parameters(o))
    if (name != "digits" && name != "angles") text += "# " + name + " = " + header_text(value) + "\n";
  if (o.points_file.empty()) {
    text += "# plane = " + o.plane + "\n# extent = " + header_text(o.extent_text) + "\n# grid = " +
            header_text(o.grid_text) + "\n";
  } else {
    text += "# points = " + header_text(o.points_file) + "\n";
  }
  char line[160];
  std::snprintf(line, sizeof line, "%.17g", f.size_parameter);
  text += "# size_parameter = " + std::string(line) + "\n# orders = " + std::to_string(f.orders) +
          " (the most any point summed)\n";
  text += "# convention = time factor exp(-i w t); incident E = x exp(ikz), H = y exp(ikz); E, H total fields\n";
  text += o.all_digits ? "# digits = all\n"
                       : "# digits = those within the bound 2^-80 of the point's largest component (or of 1)\n";
  text += "x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,Hy_re,Hy_im,Hz_re,Hz_im,E2\n";
  text += joined_rows(points.size(), unsigned(o.threads), [&](std::size_t i) {
    double S = 1;
    for (const field_vector<R>* v : {&f.E[i], &f.H[i]})
      for (const complex_number<R>& c : *v) S = std::max({S, size(c.re), size(c.im)});
    const double bound = field_error_bound * S;
    std::string row = points[i].text[0] + "," + points[i].text[1] + "," + points[i].text[2];
    for (const field_vector<R>* v : {&f.E[i], &f.H[i]})
      for (const complex_number<R>& c : *v)
        for (const R* part : {&c.re, &c.im}) row += "," + printed_digits(o, all_digits(*part), bound);
    R e2(0.0);
    for (const complex_number<R>& c : f.E[i]) e2 = e2 + ((c.re * c.re) + (c.im * c.im));
    // |E|² errs by at most 2|E|·√3·bound and its own few roundings.
    return row + "," + printed_digits(o, all_digits(e2), 4 * S * bound) + "\n";
  });
  for (std::size_t i = 0; i < points.size(); ++i)
    for (const field_vector<R>* v : {&f.E[i], &f.H[i]})
      for (const complex_number<R>& c : *v)
        for (const R* part : {&c.re, &c.im})
          if (!std::isfinite(double(printed_value(*part)))) ++non_finite;
  return text;
}

}  // namespace

std::vector<field_point> field_points(const options& o) {
  if (!o.points_file.empty()) return o.points;
  // The plane's first axis is its first letter's, the second its second's;
  // the third coordinate is 0.  Row j of the grid holds points j·N ... j·N + N - 1;
  // each line's decimal is formed and read once.
  const int first = o.plane[0] - 'x', second = o.plane[1] - 'x';
  const auto lines = [](const number& a, const number& b, int count) {
    std::vector<std::pair<std::string, number>> out;
    for (int i = 0; i < count; ++i) {
      std::string text = grid_coordinate(a, b, i, count);
      number value = number::decimal(text);
      out.emplace_back(std::move(text), std::move(value));
    }
    return out;
  };
  const auto along_first = lines(o.extent[0], o.extent[1], o.grid_n), along_second = lines(o.extent[2], o.extent[3], o.grid_m);
  const number zero = number::decimal("0");
  std::vector<field_point> points(std::size_t(o.grid_n) * std::size_t(o.grid_m));
  compute_points(std::size_t(o.grid_m), unsigned(o.threads), [&](std::size_t j) {
    for (std::size_t i = 0; i < std::size_t(o.grid_n); ++i) {
      field_point& p = points[j * std::size_t(o.grid_n) + i];
      p.text = {"0", "0", "0"};
      std::array<number, 3> at{zero, zero, zero};
      p.text[first] = along_first[i].first;
      at[first] = along_first[i].second;
      p.text[second] = along_second[j].first;
      at[second] = along_second[j].second;
      p.at = {at[0], at[1], at[2]};
    }
  });
  return points;
}

field_text near_field_text(const options& o) {
  const std::vector<field_point> points = field_points(o);
  std::vector<point> at;
  at.reserve(points.size());
  for (const field_point& p : points) at.push_back(p.at);
  field_text out;
#if ORBISCA_HAVE_X87
  if (o.working == precision::quad) {
    out.csv = csv_of(o, points, field_of<quadruple_precision::quad>(o, at), out.non_finite);
    return out;
  }
#endif
  out.csv = csv_of(o, points, field_of<ddouble::dd>(o, at), out.non_finite);
  return out;
}

}  // namespace orbisca::cli
