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
// Exit status:
//   0  the largest distance printed, with its record and column;
//   2  input the programs refuse, refused alike (one line);
//   3  either table holds values that are not finite numbers (NaN or
//      Infinity): one line says how many and from which record, and no
//      distance is printed, since a distance to such a value is no margin.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "apps/dialogue/dialogue.hpp"
#include "lens/fpu_mode.hpp"
#include "orbisca/scattering.hpp"
#include "tools/precision-margin/margin.hpp"

namespace {

constexpr int non_finite_tables = 3;

// The lens of the typed input computed with the working real R.
template <class R>
orbisca::scattering<R> computed(const std::string& lines) {
  std::istringstream in(lines);
  std::ostringstream shown;
  orbisca::console dialogue(in, shown);
  const orbisca::typed_input<R> typed = orbisca::read_typed_input<R>(dialogue);
  // The dialogue programs' own model: their tables, not the physical sphere.
  return orbisca::checked([&] { return orbisca::scatter<R>(typed.lens(), typed.grid(), orbisca::model::dialogue()); });
}

}  // namespace

int main() {
  orbisca::set_x87_evaluation_mode();
  std::ostringstream text;
  text << std::cin.rdbuf();
  try {
    const auto ext = computed<long double>(text.str());
    const auto quad = computed<quadruple_precision::quad>(text.str());
    const orbisca::margin::table_margin m = orbisca::margin::margin_of(ext, quad);
    if (m.non_finite > 0) {
      std::fprintf(stderr, "orbisca-margin: no margin: the tables hold %zu values that are not finite numbers (NaN or "
                  "Infinity), the first in record %zu\n",
                  m.non_finite, m.first_non_finite_record);
      return non_finite_tables;
    }
    std::printf("orbisca-ext within %.1e units of the 8th digit of the exact table (largest at record %zu, column %d)\n",
                m.units, m.record, m.column);
    return 0;
  } catch (const orbisca::run_stopped& stop) {
    std::cerr << "orbisca-margin: " << stop.what() << '\n';
    return stop.status();
  }
}
