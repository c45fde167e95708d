// A program built against the installed library: Qext of a small graded lens
// in the double-double working real, as its two parts (exact, in hexadecimal),
// and, given orbisca-cli's printed Qext of the same lens, whether the two
// agree within one unit of the printed value's last digit.
#include <cstdio>
#include <exception>
#include <string>

#include "orbisca/scattering.hpp"

namespace {

// One unit of the last digit of a printed value d.ddd…e±XX.
orbisca::number unit_of_last_digit(const std::string& printed) {
  const auto point = printed.find('.');
  const auto exponent_at = printed.find_first_of("eE");
  if (point == std::string::npos || exponent_at == std::string::npos || exponent_at < point)
    throw std::invalid_argument("not d.ddde+XX: '" + printed + "'");
  const int decimals = int(exponent_at - point - 1);
  const int exponent = std::stoi(printed.substr(exponent_at + 1));
  return orbisca::number::decimal("1e" + std::to_string(exponent - decimals));
}

}  // namespace

int main(int argc, char** argv) try {
  using orbisca::number;
  const auto lens = orbisca::sphere::graded_lens(number::decimal("0.8"), number::decimal("1"), 3,
                                                 number::decimal("0.5"));
  const ddouble::dd qext = orbisca::scatter<ddouble::dd>(lens, {}).efficiency.qext;
  std::printf("Qext = %a + %a\n", qext.hi, qext.lo);
  if (argc < 2) return 0;

  const std::string printed = argv[1];
  const auto expected = orbisca::working_value<ddouble::dd>(number::decimal(printed));
  const auto unit = orbisca::working_value<ddouble::dd>(unit_of_last_digit(printed));
  const bool agrees = fabs(qext - expected) <= unit;
  std::printf("orbisca-cli's Qext %s: %s\n", printed.c_str(),
              agrees ? "the same to its last digit" : "a different value");
  return agrees ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "qext: %s\n", e.what());
  return 2;
}
