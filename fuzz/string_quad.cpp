// libFuzzer target: string_quad, the quad of a decimal text.  It reports
// through ier (0 converted, 1 too long without a point, 2 not a number) and
// never stops; any other ier, a value for ier = 1, a crash, a hang or
// undefined behaviour is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quadruple_precision.hpp"
#include "quadruple_precision/decimal_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quadruple_precision::quad value(1.0, 1.0);
  int ier = -1;
  quadruple_precision::string_quad(text, value, ier);
  if (ier < 0 || ier > 2) std::abort();
  if (ier == 1 && (value.hi != 0.0 || value.lo != 0.0)) std::abort();
  return 0;
}
