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

template <class R>
mueller_elements<R> mueller_of(const scattering<R>& result) {
  const x87_evaluation_scope mode;
  mueller_elements<R> m;
  for (std::size_t k = 0; k < result.angle.size(); ++k) {
    const complex_number<R>&s1 = result.S1[k], &s2 = result.S2[k];
    const R i1 = (s1.re * s1.re) + (s1.im * s1.im), i2 = (s2.re * s2.re) + (s2.im * s2.im);
    m.s11.push_back((i2 + i1) * 0.5f);
    m.s12.push_back((i2 - i1) * 0.5f);
    m.s33.push_back((s2.re * s1.re) + (s2.im * s1.im));
    m.s34.push_back((s2.im * s1.re) - (s2.re * s1.im));
  }
  return m;
}

// Each element is a sum of two products of the amplitudes' parts: its error
// the parts' errors through them (to second order) and the roundings of the
// products and sums, four units of each product's size.
template <class R>
mueller_errors mueller_errors_of(const scattering<R>& result, const scattering_errors& errors) {
  const double u = 4 * working_real<R>::unit_roundoff;
  mueller_errors e;
  for (std::size_t k = 0; k < result.angle.size(); ++k) {
    const double r1 = size_of_value(result.S1[k].re), m1 = size_of_value(result.S1[k].im);
    const double r2 = size_of_value(result.S2[k].re), m2 = size_of_value(result.S2[k].im);
    const complex_number<double>&e1 = errors.S1[k], &e2 = errors.S2[k];
    const double i1 = 2 * (r1 * e1.re + m1 * e1.im) + e1.re * e1.re + e1.im * e1.im;
    const double i2 = 2 * (r2 * e2.re + m2 * e2.im) + e2.re * e2.re + e2.im * e2.im;
    const double squares = u * (r1 * r1 + m1 * m1 + r2 * r2 + m2 * m2);
    const double cross = r1 * e2.re + r2 * e1.re + m1 * e2.im + m2 * e1.im + e1.re * e2.re + e1.im * e2.im +
                         u * (r1 * r2 + m1 * m2);
    const double skew = r1 * e2.im + m2 * e1.re + r2 * e1.im + m1 * e2.re + e1.re * e2.im + e1.im * e2.re +
                        u * (m2 * r1 + r2 * m1);
    e.s11.push_back((i1 + i2) / 2 + squares);
    e.s12.push_back((i1 + i2) / 2 + squares);
    e.s33.push_back(cross);
    e.s34.push_back(skew);
  }
  return e;
}

namespace {

// S11(0) = |S(0)|², S(0) = Σ (2n+1)/2·(a_n + b_n) summed upward, and its
// bound: the coefficients' errors through the sum, the sum's roundings (at
// most two units of the sum of |terms| per term), then the square's.
template <class R>
std::pair<R, double> forward_s11(const scattering<R>& result, const scattering_errors& errors) {
  const double u = working_real<R>::unit_roundoff;
  R re(0.0f), im(0.0f);
  double error_re = 0, error_im = 0, terms = 0;
  for (std::size_t n = 1; n <= result.a.size(); ++n) {
    const double weight = (2 * n + 1) * 0.5;
    const complex_number<R>&a = result.a[n - 1], &b = result.b[n - 1];
    re = re + (a.re + b.re) * R(weight);
    im = im + (a.im + b.im) * R(weight);
    error_re += weight * (errors.a[n - 1].re + errors.b[n - 1].re);
    error_im += weight * (errors.a[n - 1].im + errors.b[n - 1].im);
    terms += weight * (size_of_value(a.re) + size_of_value(b.re) + size_of_value(a.im) + size_of_value(b.im));
  }
  const double rounding = 2 * u * terms * double(result.a.size() + 1);
  error_re += rounding;
  error_im += rounding;
  const R square = (re * re) + (im * im);
  const double r = size_of_value(re), i = size_of_value(im);
  return {square, 2 * (r * error_re + i * error_im) + error_re * error_re + error_im * error_im +
                      4 * u * size_of_value(square)};
}

}  // namespace

template <class R>
angular_function<R> phase_function_of(const scattering<R>& result, const scattering_errors& errors,
                                      const mueller_elements<R>& m, const mueller_errors& me,
                                      const cross_sections<R>& c, const cross_sections<double>& ce, const R& k,
                                      phase_normalisation normalisation) {
  const x87_evaluation_scope mode;
  // k², the quotients and the factor's product err by a few roundings each:
  // 16 units cover them.
  const double units = 16 * working_real<R>::unit_roundoff;
  const R k2 = k * k, four_pi = result.pi * 4.0f;
  R factor(1.0f);
  double factor_error = 0;  // relative
  switch (normalisation) {
    case phase_normalisation::four_pi:
      factor = four_pi / c.csca;
      factor_error = ce.csca / size_of_value(c.csca);
      break;
    case phase_normalisation::unity:
      factor = R(1.0f) / c.csca;
      factor_error = ce.csca / size_of_value(c.csca);
      break;
    case phase_normalisation::albedo:
      factor = four_pi / c.cext;
      factor_error = ce.cext / size_of_value(c.cext);
      break;
    case phase_normalisation::qsca:
      // π·a² = Cext/Qext: the area's own roundings only, in `units`.
      factor = four_pi / (c.cext / result.efficiency.qext);
      break;
    case phase_normalisation::forward: {
      const auto [s11, error] = forward_s11(result, errors);
      factor = k2 / s11;
      factor_error = error / size_of_value(s11);
      break;
    }
    case phase_normalisation::none:
      break;
  }
  angular_function<R> out;
  for (std::size_t n = 0; n < m.s11.size(); ++n) {
    const R dc = m.s11[n] / k2;
    const double dc_error = me.s11[n] / size_of_value(k2) + units * size_of_value(dc);
    const R p = normalisation == phase_normalisation::none ? dc : factor * dc;
    out.value.push_back(p);
    out.error.push_back(size_of_value(factor) * dc_error + size_of_value(p) * (factor_error + units));
  }
  return out;
}

template <class R>
R wavenumber_of(const sphere& body, const model& how) {
  const R wavelength =
      how.of == model::kind::dialogue ? R(body.wavelength.binary64()) : working_value<R>(body.wavelength);
  const R pi = pi_of<R>(how);
  const x87_evaluation_scope mode;
  return (2.0f * pi) / wavelength;
}

}  // namespace orbisca
