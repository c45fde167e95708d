// Intensities of the two polarisations and their mean, normalised so that the
// first polarisation at the first angle is 255, written as the table file.
#pragma once

#include <cmath>

#include "lens/run_state.hpp"
#include "lens/table_file.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// S1 = (srp + srm)/2, S2 = (srp - srm)/2 (imaginary parts alike):
// pt1 = |S1|², pt2 = |S2|², pt3 = (pt1 + pt2)/2.
template <class R>
void intensities(int nmax, lens_state<R>& lens) {
  for (int n = 1; n <= nmax; ++n) {
    const R s1r = 0.5f * (lens.srp[n] + lens.srm[n]);
    const R s2r = 0.5f * (lens.srp[n] - lens.srm[n]);
    const R s1i = 0.5f * (lens.sip[n] + lens.sim[n]);
    const R s2i = 0.5f * (lens.sip[n] - lens.sim[n]);
    lens.pt1[n] = (s1r * s1r) + (s1i * s1i);
    lens.pt2[n] = (s2r * s2r) + (s2i * s2i);
    lens.pt3[n] = 0.5f * (lens.pt1[n] + lens.pt2[n]);
  }
}

template <class R>
R normalised(const R& value, const R& anorm) {
  return (value / anorm) * 255.0f;
}

// How many printed values of a table are not finite numbers, and the angle
// of the first record that holds one.
struct non_finite_values {
  int count = 0;
  long double first_angle = 0;
};

template <class R>
non_finite_values write_table(const run_values<R>& run, lens_state<R>& lens, table_file& file) {
  using W = working_real<R>;
  non_finite_values non_finite;
  const R anorm = lens.pt1[1];
  for (int n = 1; n <= run.nmax; ++n) {
    const R th = run.agi + (run.agdel * double(n - 1));
    lens.pt1[n] = normalised(lens.pt1[n], anorm);
    lens.pt2[n] = normalised(lens.pt2[n], anorm);
    lens.pt3[n] = normalised(lens.pt3[n], anorm);
    const long double printed[] = {W::printed(lens.pt1[n]), W::printed(lens.pt2[n]), W::printed(lens.pt3[n])};
    for (const long double v : printed) {
      if (std::isfinite(v)) continue;
      if (non_finite.count++ == 0) non_finite.first_angle = W::printed(th);
    }
    file.write(W::printed(th), printed[0], printed[1], printed[2]);
  }
  file.close();
  return non_finite;
}

}  // namespace orbisca
