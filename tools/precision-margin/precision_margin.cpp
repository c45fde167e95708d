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

#include "apps/dialogue/dialogue.hpp"
#include "lens/fpu_mode.hpp"
#include "orbisca/scattering.hpp"

namespace {

__float128 exact(long double v) { return v; }
__float128 exact(const quadruple_precision::quad& v) { return static_cast<__float128>(v.hi) + v.lo; }

// The lens of the typed input computed with the working real R.
template <class R>
orbisca::scattering<R> computed(const std::string& lines) {
  std::istringstream in(lines);
  std::ostringstream shown;
  orbisca::console dialogue(in, shown);
  const orbisca::typed_input<R> typed = orbisca::read_typed_input<R>(dialogue);
  return orbisca::checked([&] { return orbisca::scatter<R>(typed.lens(), typed.grid()); });
}

}  // namespace

int main() {
  orbisca::set_x87_evaluation_mode();
  std::ostringstream text;
  text << std::cin.rdbuf();
  try {
    const auto ext = computed<long double>(text.str());
    const auto quad = computed<quadruple_precision::quad>(text.str());
    double worst = 0;
    std::size_t at = 0;
    int column = 1;
    for (std::size_t n = 0; n < ext.angle.size(); ++n) {
      const long double* e[] = {&ext.intensity1[n], &ext.intensity2[n], &ext.mean[n]};
      const quadruple_precision::quad* q[] = {&quad.intensity1[n], &quad.intensity2[n], &quad.mean[n]};
      for (int c = 0; c < 3; ++c) {
        // As printed: the unit of the 8th digit follows the decimal exponent
        // of the normalised value.
        const __float128 ve = exact(*e[c]), vq = exact(*q[c]);
        if (vq == 0) continue;
        const __float128 unit = powq(10, floorq(log10q(fabsq(vq))) - 7);
        const double units = static_cast<double>(fabsq(ve - vq) / unit);
        if (units > worst) {
          worst = units;
          at = n + 1;
          column = c + 1;
        }
      }
    }
    std::printf("orbisca-ext within %.1e units of the 8th digit of the exact table (largest at record %zu, column %d)\n",
                worst, at, column);
    return 0;
  } catch (const orbisca::run_stopped& stop) {
    std::cerr << "orbisca-margin: " << stop.what() << '\n';
    return stop.status();
  }
}
