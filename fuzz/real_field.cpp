// libFuzzer target: the real field (f14.6) of one input line, read into a
// binary64 and into the 80-bit format.  A field either gives a value or is
// refused with field_error; anything else (another exception, a crash,
// undefined behaviour) is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/fixed_fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  bool refused_binary64 = false, refused_extended = false;
  double value = 0;
  long double extended = 0;
  try {
    value = orbisca::read_real_field(line);
  } catch (const orbisca::field_error&) {
    refused_binary64 = true;
  }
  try {
    extended = orbisca::read_real_field_extended(line);
  } catch (const orbisca::field_error&) {
    refused_extended = true;
  }
  // Both readers cut and check the same field; only the rounding differs.
  if (refused_binary64 != refused_extended) std::abort();
  if (!refused_binary64) {
    if (std::isnan(value) || std::isnan(extended)) std::abort();
    if (std::signbit(value) != std::signbit(extended)) std::abort();
    // Only the first 14 columns count.
    if (line.size() > 14 && orbisca::read_real_field(line.substr(0, 14)) != value) std::abort();
  }
  return 0;
}
