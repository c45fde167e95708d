// Error estimates: for each value of a run, a bound of its distance from the
// value of the sphere the model describes.
//
// The coefficients a_n, b_n are computed four times: rounded to nearest,
// and in three further runs with every rounding directed, upward or downward from
// one step to the next, each run by a pseudo-random choice of its own
// (lens/fpu_mode.hpp), and with what a change of rounding cannot show moved
// by its own bound: the decimal numbers as read, π, the tables of a working
// real's sine, cosine and tangent, and by one unit each shell's index and
// size parameters (lens/shared_errors.hpp).  The further runs' coefficients
// minus the first's are carried in binary64 through the sums the results
// are formed from, with their signs (S1 and S2, Bohren & Huffman 4.74; the
// efficiencies, 4.61, 4.62, 4.82): the largest of them, half as much
// again, with the rounding of the sums and of the angular recurrence (its
// constants' roundings with their signs, its operations' through the
// recurrence's adjoint) as a random walk, and the error of cos θ through
// dS/dμ; the intensities' relative errors add (lens/src/estimate_impl.hpp).
// It is an estimate, not a proof: tools/physical-check measures it against
// the independent MPFR solution.
#pragma once

#include <optional>
#include <string_view>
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

// scatter(), and the error of every value; about 2.7 (quad) to 3.8 (80-bit)
// times its time.  On up to `threads` threads (0: every core the process
// may use): the runs side by side, then the angles in fixed blocks, every
// value the same bits whatever the number.
template <class R>
estimated_scattering<R> scatter_with_errors(const sphere& body, const angles<R>& at, const model& how = {},
                                            unsigned threads = 1);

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

// A sweep point and its table: the point at the angles `at` as
// scatter_point_with_errors() gives it and the run at the angles `table` as
// scatter() gives it, bit for bit, from one computation of the coefficients
// (and one set of the estimate's further runs).
template <class R>
struct estimated_point_and_table {
  estimated_point<R> point;
  scattering<R> table;
};

template <class R>
estimated_point_and_table<R> scatter_point_with_table(const sphere& body, const std::vector<number>& at,
                                                      const angles<R>& table, const model& how = {});

// The error bounds of mueller_of(result) from those of its amplitudes.
struct mueller_errors {
  std::vector<double> s11, s12, s33, s34;
};

template <class R>
mueller_errors mueller_errors_of(const scattering<R>& result, const scattering_errors& errors);

// The phase function p = F·S11/k² at each angle of a result, k the
// wavenumber in the medium, normalised by F as named:
//   four_pi    F = 4π/Csca: ∫ p dΩ = 4π, the mean of p over all directions 1
//              (also the radiative-transfer convention of Wiscombe's codes,
//              DISORT: the phase function's zeroth Legendre moment is 1);
//   unity      F = 1/Csca: ∫ p dΩ = 1 (Bohren & Huffman §3.4);
//   albedo     F = 4π/Cext: ∫ p dΩ = 4π·Qsca/Qext;
//   qsca       F = 4π/(π·a²): ∫ p dΩ = 4π·Qsca;
//   forward    F = k²/S11(0): p = S11/S11(0), as Bohren & Huffman's program
//              BHMIE prints S11 (Appendix A), S11(0) = |S(0)|² from the
//              coefficients, S(0) = Σ (2n+1)/2·(a_n + b_n) (4.74 at θ = 0);
//   none       F = 1: p = dCsca/dΩ, the differential scattering cross
//              section in µm² per steradian.
// c, ce are the sphere's cross sections and their error bounds; m, me the
// result's Mueller elements and theirs.
enum class phase_normalisation { four_pi, unity, albedo, qsca, forward, none };

// The normalisation a front end's name chooses: "4pi" and "wiscombe"
// (four_pi), "unity", "albedo", "qsca", "bhmie" (forward), "none"; none for
// any other name.
inline std::optional<phase_normalisation> phase_normalisation_named(std::string_view name) {
  if (name == "4pi" || name == "wiscombe") return phase_normalisation::four_pi;
  if (name == "unity") return phase_normalisation::unity;
  if (name == "albedo") return phase_normalisation::albedo;
  if (name == "qsca") return phase_normalisation::qsca;
  if (name == "bhmie") return phase_normalisation::forward;
  if (name == "none") return phase_normalisation::none;
  return std::nullopt;
}

template <class R>
struct angular_function {
  std::vector<R> value;
  std::vector<double> error;
};

template <class R>
angular_function<R> phase_function_of(const scattering<R>& result, const scattering_errors& errors,
                                      const mueller_elements<R>& m, const mueller_errors& me,
                                      const cross_sections<R>& c, const cross_sections<double>& ce, const R& k,
                                      phase_normalisation normalisation);

// The error bounds of cross_sections_of(body, q, how) from the bounds e of
// the efficiencies q.
template <class R>
cross_sections<double> cross_section_errors(const sphere& body, const efficiencies<R>& q,
                                            const efficiencies<double>& e, const model& how = {});

extern template cross_sections<double> cross_section_errors(const sphere&, const efficiencies<ddouble::dd>&,
                                                            const efficiencies<double>&, const model&);
extern template mueller_errors mueller_errors_of(const scattering<ddouble::dd>&, const scattering_errors&);
extern template angular_function<ddouble::dd> phase_function_of(const scattering<ddouble::dd>&,
                                                                const scattering_errors&,
                                                                const mueller_elements<ddouble::dd>&,
                                                                const mueller_errors&,
                                                                const cross_sections<ddouble::dd>&,
                                                                const cross_sections<double>&, const ddouble::dd&,
                                                                phase_normalisation);
extern template estimated_scattering<ddouble::dd> scatter_with_errors(const sphere&, const angles<ddouble::dd>&,
                                                                      const model&, unsigned);
extern template estimated_point<ddouble::dd> scatter_point_with_errors(const sphere&, const std::vector<number>&,
                                                                       const model&);
extern template estimated_point_and_table<ddouble::dd> scatter_point_with_table(const sphere&,
                                                                              const std::vector<number>&,
                                                                              const angles<ddouble::dd>&,
                                                                              const model&);
#if ORBISCA_HAVE_X87
extern template cross_sections<double> cross_section_errors(const sphere&,
                                                            const efficiencies<quadruple_precision::quad>&,
                                                            const efficiencies<double>&, const model&);
extern template cross_sections<double> cross_section_errors(const sphere&, const efficiencies<long double>&,
                                                            const efficiencies<double>&, const model&);
extern template mueller_errors mueller_errors_of(const scattering<quadruple_precision::quad>&,
                                                 const scattering_errors&);
extern template mueller_errors mueller_errors_of(const scattering<long double>&, const scattering_errors&);
extern template angular_function<quadruple_precision::quad> phase_function_of(
    const scattering<quadruple_precision::quad>&, const scattering_errors&,
    const mueller_elements<quadruple_precision::quad>&, const mueller_errors&,
    const cross_sections<quadruple_precision::quad>&, const cross_sections<double>&,
    const quadruple_precision::quad&, phase_normalisation);
extern template angular_function<long double> phase_function_of(const scattering<long double>&,
                                                                const scattering_errors&,
                                                                const mueller_elements<long double>&,
                                                                const mueller_errors&,
                                                                const cross_sections<long double>&,
                                                                const cross_sections<double>&, const long double&,
                                                                phase_normalisation);
extern template estimated_scattering<quadruple_precision::quad> scatter_with_errors(
    const sphere&, const angles<quadruple_precision::quad>&, const model&, unsigned);
extern template estimated_scattering<long double> scatter_with_errors(const sphere&, const angles<long double>&,
                                                                      const model&, unsigned);
extern template estimated_point<quadruple_precision::quad> scatter_point_with_errors(const sphere&,
                                                                                     const std::vector<number>&,
                                                                                     const model&);
extern template estimated_point<long double> scatter_point_with_errors(const sphere&, const std::vector<number>&,
                                                                       const model&);
extern template estimated_point_and_table<quadruple_precision::quad> scatter_point_with_table(
    const sphere&, const std::vector<number>&, const angles<quadruple_precision::quad>&, const model&);
extern template estimated_point_and_table<long double> scatter_point_with_table(const sphere&,
                                                                              const std::vector<number>&,
                                                                              const angles<long double>&,
                                                                              const model&);
#endif

}  // namespace orbisca
