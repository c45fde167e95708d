// orbisca: far-field scattering by a graded lens, computed in double-double
// (quad) arithmetic.
#include "lens/fpu_mode.hpp"
#include "lens/quad_real.hpp"
#include "lens/run.hpp"

int main() {
  orbisca::set_x87_evaluation_mode();
  return orbisca::run_program<quadruple_precision::quad>();
}
