// The distance between the extended and the double-double tables of one
// lens, in units of the 8th printed digit of each value (orbisca-margin).
#pragma once

#include <quadmath.h>

#include <cstddef>

#include "orbisca/scattering.hpp"

namespace orbisca::margin {

inline __float128 exact(long double v) { return v; }
inline __float128 exact(const quadruple_precision::quad& v) { return static_cast<__float128>(v.hi) + v.lo; }

struct table_margin {
  double units = 0;       // the largest distance, in units of the 8th digit
  std::size_t record = 0;  // where it is (1 ... angles), 0 when no value differs
  int column = 1;          // 1, 2, 3: |S1|², |S2|², the mean
  // Values of either table that are not finite numbers (NaN or Infinity): a
  // distance to them is no margin, and the largest distance says nothing
  // when there are any.
  std::size_t non_finite = 0;
  std::size_t first_non_finite_record = 0;
};

// The largest distance over the three columns of every record.  As printed,
// the unit of the 8th digit follows the decimal exponent of the
// double-double value; values where that is 0 have no 8th digit and are
// left out.
inline table_margin margin_of(const scattering<long double>& ext, const scattering<quadruple_precision::quad>& quad) {
  table_margin m;
  for (std::size_t n = 0; n < ext.angle.size(); ++n) {
    const long double* e[] = {&ext.intensity1[n], &ext.intensity2[n], &ext.mean[n]};
    const quadruple_precision::quad* q[] = {&quad.intensity1[n], &quad.intensity2[n], &quad.mean[n]};
    for (int c = 0; c < 3; ++c) {
      const __float128 ve = exact(*e[c]), vq = exact(*q[c]);
      if (isnanq(ve) || isnanq(vq) || isinfq(ve) || isinfq(vq)) {
        if (m.non_finite++ == 0) m.first_non_finite_record = n + 1;
        continue;
      }
      if (vq == 0) continue;
      const __float128 unit = powq(10, floorq(log10q(fabsq(vq))) - 7);
      const double units = static_cast<double>(fabsq(ve - vq) / unit);
      if (units > m.units) {
        m.units = units;
        m.record = n + 1;
        m.column = c + 1;
      }
    }
  }
  return m;
}

}  // namespace orbisca::margin
