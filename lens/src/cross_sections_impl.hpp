// Qpr and the cross sections of a sphere from its efficiencies, and their
// error bounds, for any working real.
#pragma once

#include <cmath>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

#include "lens/fpu_mode.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

namespace {

// π·a² in the working real: the outer radius as the model reads it and the
// model's π.
template <class R>
R outer_area(const sphere& body, const model& how) {
  const number& a = body.shells.empty() ? body.radius : body.shells.back().outer_radius;
  const R radius = how.of == model::kind::dialogue ? R(a.binary64()) : working_value<R>(a);
  return (pi_of<R>(how) * radius) * radius;
}

template <class R>
double size_of_value(const R& v) {
  return std::fabs(working_real<R>::to_binary64(v));
}

}  // namespace

template <class R>
cross_sections<R> cross_sections_of(const sphere& body, const efficiencies<R>& q, const model& how) {
  const R area = outer_area<R>(body, how);
  const x87_evaluation_scope mode;
  return {q.qext - (q.g * q.qsca), area * q.qext, area * q.qsca, area * q.qabs, area * q.qback};
}

// π·a² errs by the radius as read (within a few units of its last place),
// π (half a unit; the dialogue's binary32 π is the model's exactly) and its
// two products, each cross section by one product more: 16 units cover
// them, and the two roundings of Qpr beside the errors of its three terms.
template <class R>
cross_sections<double> cross_section_errors(const sphere& body, const efficiencies<R>& q,
                                            const efficiencies<double>& e, const model& how) {
  const cross_sections<R> c = cross_sections_of(body, q, how);
  const double u = 16 * working_real<R>::unit_roundoff;
  const double area = size_of_value(outer_area<R>(body, how));
  const double g = size_of_value(q.g), qsca = size_of_value(q.qsca);
  const auto cross_section = [&](double efficiency_error, const R& value) {
    return area * efficiency_error + u * size_of_value(value);
  };
  return {e.qext + g * e.qsca + qsca * e.g + e.g * e.qsca + u * (size_of_value(q.qext) + g * qsca),
          cross_section(e.qext, c.cext), cross_section(e.qsca, c.csca), cross_section(e.qabs, c.cabs),
          cross_section(e.qback, c.cback)};
}

}  // namespace orbisca
