// Error estimates: for each value of a run, a bound of its distance from the
// value of the sphere the model describes, from a second computation with
// every rounding upward.
//
// The two computations differ only in their roundings, so their difference
// shows how far the roundings of this input move each value: where the
// computation amplifies rounding (a deep minimum of the pattern, a
// cancelling sum, an argument near a pole) both move together by about the
// same amount, and the upward one, whose errors do not average out, by at
// least as much as the one rounded to nearest.  The estimate of a value v is
//
//   err = 4·|v_nearest - v_upward| + 8·u·|v_nearest|,
//
// u the unit roundoff of the working real: the factor four covers the
// chance that the two errors happen to be close, the second term the
// rounding of the value itself where the two runs agree.  What the estimate
// does not see, the model's own cuts (the series length, the start of the
// downward recurrence), is held below the rounding by the choice of those
// cuts (lens/physical_model.hpp, lens/recurrence_start.hpp).  It is an
// estimate, not a proof: tools/physical-check measures it against the
// independent MPFR solution.
#pragma once

#include <vector>

#include "orbisca/scattering.hpp"

namespace orbisca {

// The estimated bound of |value - true value| of each value of a run, in the
// units of the value.
struct scattering_errors {
  std::vector<complex_number<double>> a, b;
  std::vector<double> intensity1, intensity2, mean;
  std::vector<complex_number<double>> S1, S2;
  efficiencies<double> efficiency;
};

template <class R>
struct estimated_scattering {
  scattering<R> value;
  scattering_errors error;
};

// scatter(), and the error of every value; about twice its time.
template <class R>
estimated_scattering<R> scatter_with_errors(const sphere& body, const angles<R>& at, const model& how = {});

// The error bounds of a sweep point: its efficiencies, |S1|², |S2|².
struct point_errors {
  efficiencies<double> efficiency;
  std::vector<double> S1sq, S2sq;
};

template <class R>
struct estimated_point {
  point_values<R> value;
  point_errors error;
};

template <class R>
estimated_point<R> scatter_point_with_errors(const sphere& body, const std::vector<number>& at, const model& how = {});

extern template estimated_scattering<ddouble::dd> scatter_with_errors(const sphere&, const angles<ddouble::dd>&,
                                                                      const model&);
extern template estimated_point<ddouble::dd> scatter_point_with_errors(const sphere&, const std::vector<number>&,
                                                                       const model&);
#if ORBISCA_HAVE_X87
extern template estimated_scattering<quadruple_precision::quad> scatter_with_errors(
    const sphere&, const angles<quadruple_precision::quad>&, const model&);
extern template estimated_scattering<long double> scatter_with_errors(const sphere&, const angles<long double>&,
                                                                      const model&);
extern template estimated_point<quadruple_precision::quad> scatter_point_with_errors(const sphere&,
                                                                                     const std::vector<number>&,
                                                                                     const model&);
extern template estimated_point<long double> scatter_point_with_errors(const sphere&, const std::vector<number>&,
                                                                       const model&);
#endif

}  // namespace orbisca
