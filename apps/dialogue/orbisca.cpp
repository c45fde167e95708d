// orbisca: far-field scattering by a graded lens, computed in double-double
// (quad) arithmetic.
#include "apps/dialogue/dialogue.hpp"
#include "lens/fpu_mode.hpp"

int main() {
  orbisca::set_x87_evaluation_mode();
  return orbisca::run_program<quadruple_precision::quad>();
}
