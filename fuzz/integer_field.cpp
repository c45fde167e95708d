// libFuzzer target: the integer field (I8) of one input line.  A field either
// gives a value or is refused with field_error; anything else (another
// exception, a crash, undefined behaviour) is a finding.  A value read back
// from its own decimal text is the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/fixed_fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0;
  try {
    value = orbisca::read_integer_field(line);
  } catch (const orbisca::field_error&) {
    return 0;
  }
  if (line.size() > 8 && orbisca::read_integer_field(line.substr(0, 8)) != value) std::abort();
  const std::string text = std::to_string(value);
  if (text.size() <= 8 && orbisca::read_integer_field(text) != value) std::abort();
  return 0;
}
