// Error estimates: for each value of a run, a bound of its distance from the
// value of the sphere the model describes.
//
// The computation is made twice: rounded to nearest, and with every rounding
// directed, upward or downward from one step to the next
// (lens/fpu_mode.hpp).  The two differ only in their roundings, so the
// distance between their coefficients a_n, b_n shows how far the roundings
// of this input move each of them, part by part; with four roundings of the
// part itself it bounds the coefficient's error.  Those bounds are carried in
// binary64 through the sums the results are formed from, term by term in
// absolute value (S1 and S2 through |π_n| and |τ_n|, Bohren & Huffman 4.74;
// the efficiencies through their sums, 4.61, 4.62, 4.82), with the rounding
// of the sums themselves (about one unit per operation, adding as a random
// walk) and the rounding of cos θ carried through dπ_n/dμ and dτ_n/dμ; the
// intensities' relative errors add (lens/src/scatter_impl.hpp).  What the
// two runs share is not seen: the model's own cuts (the series length, the
// start of the downward recurrence) are held below the rounding by the
// choice of those cuts (lens/physical_model.hpp, lens/recurrence_start.hpp),
// but a systematic error of a working real's own function (a tangent, a
// sine) is not.  It is an estimate, not a proof: tools/physical-check
// measures it against the independent MPFR solution.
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
