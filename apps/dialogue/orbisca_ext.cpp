// orbisca-ext: far-field scattering by a graded lens, computed in the x87
// 80-bit extended format.
#include "apps/dialogue/dialogue.hpp"
#include "lens/fpu_mode.hpp"

int main() {
  orbisca::set_x87_evaluation_mode();
  return orbisca::run_program<long double>();
}
