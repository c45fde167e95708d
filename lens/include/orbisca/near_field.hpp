// The near field of a layered sphere: E and H at points inside any shell and
// outside the sphere, in the physical model.
//
//   const auto lens = orbisca::sphere::graded_lens(5.0, 1.0, 9, 0.5);
//   const auto f = orbisca::near_field<ddouble::dd>(lens, {{0, 0, 4.9}, {0, 0, 5.2}});
//   f.E[0][0] is Ex at the first point ...
//
// The convention: time factor e^(-iωt); the incident plane wave
// E = x̂·e^(ikz) of unit amplitude travelling along +z, k = 2π/wl; H in
// units of k/(ωμ), so that the incident H is ŷ·e^(ikz).  E and H are the
// total fields: outside the sphere the incident plus the scattered field,
// inside a shell the field there (Bohren & Huffman 4.40-4.45 for the
// homogeneous sphere, with both radial functions in every shell but the core).
// Points are Cartesian, in microns, the sphere's centre at the origin; a
// point on a boundary r = r_l belongs to the inner shell (the outer radius
// is inside the sphere).  Components are x, y, z.
#pragma once

#include <array>
#include <vector>

#include "orbisca/absorbing.hpp"
#include "orbisca/number.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

struct point {
  number x, y, z;
};

template <class R>
using field_vector = std::array<complex_number<R>, 3>;

template <class R>
struct near_field_values {
  double size_parameter = 0;  // k·a of the whole sphere
  int orders = 0;             // the most orders any point summed
  std::vector<field_vector<R>> E, H;
  std::vector<int> terms;  // the orders summed at each point
  // a_n, b_n (n = 1 ... orders of the sphere, at index n - 1) as this route
  // forms them, from the regular solution outside the sphere: the same
  // coefficients as scatter()'s, by a different computation.
  std::vector<complex_number<R>> a, b;
};

// E and H at each point.  The physical model only (model::terms, if not 0,
// fixes the orders summed at every point); `threads` > 1 computes blocks of
// points side by side, the same bits (0: every core the process may use).  Throws invalid_input for a sphere
// scatter() refuses, the dialogue's model, and points beyond
// near_field_limits.
template <class R>
near_field_values<R> near_field(const sphere& body, const std::vector<point>& points, const model& how = {},
                                unsigned threads = 1);

// The same of an absorbing sphere in a medium: shells of index n + iκ
// relative to the medium's N, the wavenumber k = 2πN/wl of the medium, the
// incident wave E = x̂·e^(ikz) in the medium and H in units of k/(ωμ) there
// (inside a shell H carries its relative index m).
template <class R>
near_field_values<R> near_field(const absorbing_sphere& body, const std::vector<point>& points, const model& how = {},
                                unsigned threads = 1);

// A point's distance from the centre is at most `radii` times the sphere's
// radius, and k times it at most `phase`: the series of the scattered field
// and the Riccati-Bessel functions at k·r are formed order by order up to
// beyond k·r.
struct near_field_limits {
  static constexpr double radii = 1e4;
  static constexpr double phase = 1e5;
};

extern template near_field_values<ddouble::dd> near_field(const sphere&, const std::vector<point>&, const model&,
                                                          unsigned);
extern template near_field_values<ddouble::dd> near_field(const absorbing_sphere&, const std::vector<point>&,
                                                          const model&, unsigned);
#if ORBISCA_HAVE_X87
extern template near_field_values<quadruple_precision::quad> near_field(const sphere&, const std::vector<point>&,
                                                                        const model&, unsigned);
extern template near_field_values<quadruple_precision::quad> near_field(const absorbing_sphere&,
                                                                        const std::vector<point>&, const model&,
                                                                        unsigned);
#endif

}  // namespace orbisca
