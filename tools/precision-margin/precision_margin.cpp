// orbisca-margin: the distance, in units of the 8th printed digit, between
// the tables of the extended and the double-double computation of one lens,
// before printing.  The double-double values are exact to far below that
// unit (their arithmetic carries about 32 digits and the lens data are held
// exactly), so the distance is the error of orbisca-ext's own arithmetic: a
// printed value of orbisca-ext can fall on the wrong side of a rounding
// boundary only when the exact value lies within that distance of it.
//
// Usage: orbisca-margin < input
//   The input as both programs read it: the six values, then an empty line
//   (the low part of orbisca's final angle), as every file in examples/.
// Prints the largest distance, its angle and column, and exits 0; input the
// programs refuse is refused alike (exit status 2).
#include <quadmath.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "lens/extended_real.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/quad_real.hpp"
#include "lens/run.hpp"

namespace {

__float128 exact(long double v) { return v; }
__float128 exact(const quadruple_precision::quad& v) { return static_cast<__float128>(v.hi) + v.lo; }

// The lens of the typed input, computed with the working real R; the
// intensities normalised as the table prints them.
template <class R>
orbisca::lens_state_ptr<R> computed(const std::string& lines) {
  std::istringstream in(lines);
  std::ostringstream shown;
  orbisca::console dialogue(in, shown);
  const orbisca::typed_input<R> typed = orbisca::read_typed_input<R>(dialogue);
  orbisca::run_values<R> run;
  orbisca::derive_run_values(typed, run);
  auto lens = orbisca::make_lens_state<R>();
  orbisca::compute_intensities(run, *lens, shown);
  return lens;
}

}  // namespace

int main() {
  orbisca::set_x87_evaluation_mode();
  std::ostringstream text;
  text << std::cin.rdbuf();
  try {
    const auto ext = computed<long double>(text.str());
    const auto quad = computed<quadruple_precision::quad>(text.str());
    const __float128 ne = exact(ext->pt1[1]), nq = exact(quad->pt1[1]);
    double worst = 0;
    int at = 1, column = 1;
    for (int n = 1; n <= orbisca::angle_count; ++n) {
      const long double* e[] = {&ext->pt1[n], &ext->pt2[n], &ext->pt3[n]};
      const quadruple_precision::quad* q[] = {&quad->pt1[n], &quad->pt2[n], &quad->pt3[n]};
      for (int c = 0; c < 3; ++c) {
        // As printed: normalised to 255 at the first value, whose decimal
        // exponent sets the unit of the 8th digit.
        const __float128 ve = exact(*e[c]) / ne * 255, vq = exact(*q[c]) / nq * 255;
        if (vq == 0) continue;
        const __float128 unit = powq(10, floorq(log10q(fabsq(vq))) - 7);
        const double units = static_cast<double>(fabsq(ve - vq) / unit);
        if (units > worst) {
          worst = units;
          at = n;
          column = c + 1;
        }
      }
    }
    std::printf("orbisca-ext within %.1e units of the 8th digit of the exact table (largest at record %d, column %d)\n",
                worst, at, column);
    return 0;
  } catch (const orbisca::run_stopped& stop) {
    std::cerr << "orbisca-margin: " << stop.what() << '\n';
    return stop.status();
  }
}
