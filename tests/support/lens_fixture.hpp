// A lens set up and tabulated for given inputs, without the console.
#pragma once

#include <quadmath.h>

#include <memory>
#include <sstream>

#include "lens/extended_real.hpp"
#include "lens/quad_real.hpp"
#include "lens/run.hpp"

namespace testing_support {

inline __float128 to_f128(long double v) { return v; }
inline __float128 to_f128(const quadruple_precision::quad& v) { return static_cast<__float128>(v.hi) + v.lo; }

template <class R>
struct tabulated_lens {
  orbisca::run_values<R> run;
  std::unique_ptr<orbisca::lens_state<R>> lens = std::make_unique<orbisca::lens_state<R>>();
  std::ostringstream trace;

  tabulated_lens(double a, double f, int mp, double wl, double agi = 0, double agf = 180) {
    orbisca::typed_input<R> in;
    in.a = a;
    in.f = f;
    in.mp = mp;
    in.wl = wl;
    in.agi = agi;
    in.agf = R(agf);
    orbisca::derive_run_values(in, run);
    orbisca::build_lens_model(run, *lens);
    orbisca::build_riccati_bessel_tables(run.mmax, *lens);
  }

  orbisca::mie_coefficients<R> coefficients(int l) { return orbisca::whole_lens_coefficients(l, run, *lens, trace); }
};

}  // namespace testing_support
