// A lens set up and tabulated for given inputs, without the console.
#pragma once

#include <memory>

#include "lens/computation.hpp"
#include "lens/ddouble_real.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/sphere_model.hpp"
#include "support/binary128.hpp"
#if ORBISCA_HAVE_X87
#include "lens/extended_real.hpp"
#include "lens/quad_real.hpp"
#endif

namespace testing_support {

// The high part is widened before the addition; in double arithmetic the sum of a normalised pair
// would round back to hi and lose lo.
inline reference::f128 to_f128(const ddouble::dd& v) { return static_cast<reference::f128>(v.hi) + v.lo; }
#if ORBISCA_HAVE_X87
inline reference::f128 to_f128(long double v) { return v; }
inline reference::f128 to_f128(const quadruple_precision::quad& v) {
  return static_cast<reference::f128>(v.hi) + v.lo;
}
#endif

template <class R>
struct tabulated_lens {
  orbisca::run_values<R> run;
  orbisca::lens_state_ptr<R> lens = orbisca::make_lens_state<R>(orbisca::angle_count);

  // The order matters: the evaluation mode is set before any arithmetic, run is filled before
  // build_lens_model reads it, and the tables come last, built on the finished model and run.mmax.
  tabulated_lens(double a, double f, int mp, double wl, double agi = 0, double agf = 180) {
    orbisca::set_x87_evaluation_mode();
    orbisca::graded_lens_values(a, f, mp, wl, run);
    orbisca::grid_values(agi, R(agf), orbisca::angle_count, run);
    orbisca::build_lens_model(run, *lens);
    orbisca::build_riccati_bessel_tables(run.mmax, *lens);
  }

  // Uses the model and tables the constructor left in lens, so it can be called for several orders
  // l without rebuilding them.
  orbisca::mie_coefficients<R> coefficients(int l) {
    return orbisca::whole_lens_coefficients<R>(l, run.mmax, *lens, nullptr);
  }
};

}  // namespace testing_support
