// Absorbing spheres in a host medium: shells of complex index m = n + iκ,
// κ ≥ 0, in a medium of real index N > 0.  Bohren & Huffman's conventions
// (the time factor e^(−iωt), so that κ > 0 absorbs): the wavelength is the
// wavelength in vacuum, the wavenumber in the medium k = 2π·N/wl, each
// shell's relative index m/N, the size parameter X = k·a of the outer radius
// a.  The physical model only (the dialogue programs know no absorption):
// the numbers as typed, π correctly rounded, the converged series.
//
// A sphere of real indices in vacuum is the one orbisca::sphere describes
// and scatter() computes; these functions compute it too, by the method that
// stays in range in absorbing shells (logarithmic derivatives and ratios of
// the Riccati–Bessel functions, with the exponential factors carried apart:
// lens/src/absorbing_impl.hpp), to the same digits but not the same bits.
#pragma once

#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// One homogeneous shell: outer radius in microns, index n + iκ.
struct absorbing_shell {
  number outer_radius;
  number n;
  number kappa = 0.0;
};

struct absorbing_sphere {
  // Shells from the centre outward, outer radii increasing (1 to 512), in a
  // medium of index `medium` (none throws invalid_input when computed).
  static absorbing_sphere layered(std::vector<absorbing_shell> shells, number wavelength, number medium = 1.0);

  std::vector<absorbing_shell> shells;
  number wavelength;
  number medium = 1.0;
};

// What a user of an absorbing sphere reads: the efficiencies (Bohren &
// Huffman 4.61, 4.62, 4.82; Qabs = Qext - Qsca; g, 4.80; Qpr = Qext - g·Qsca)
// and the cross sections π·a²·Q in µm².
template <class R>
struct absorbing_efficiencies {
  R qext, qsca, qabs, qback, qpr, g;
  R cext, csca, cabs, cback;
};

template <class R>
struct absorbing_scattering {
  double size_parameter = 0;  // k·a
  R pi{};
  int shells = 0, lmax = 0;
  int lstart = 0;  // the highest start of the downward recurrences
  std::vector<complex_number<R>> a, b;  // n = 1 ... lmax at n - 1
  // At each angle: the angle in degrees, S1, S2 (4.74), and |S1|², |S2|² and
  // their mean normalised so that |S1|² at the first angle is 255.
  std::vector<R> angle;
  std::vector<complex_number<R>> S1, S2;
  std::vector<R> intensity1, intensity2, mean;
  absorbing_efficiencies<R> efficiency;
};

// The estimated bound of |value - true value| of each value.
struct absorbing_errors {
  std::vector<complex_number<double>> a, b;
  std::vector<double> intensity1, intensity2, mean;
  std::vector<complex_number<double>> S1, S2;
  absorbing_efficiencies<double> efficiency;
};

template <class R>
struct estimated_absorbing {
  absorbing_scattering<R> value;
  absorbing_errors error;
};

template <class R>
absorbing_scattering<R> scatter(const absorbing_sphere& body, const angles<R>& at, const model& how = {});

// A sweep point with its table: the sphere at the point's angles `at` (one
// when none) and at a table's angles, with their errors, from one set of
// runs (the coefficients formed once for both).
template <class R>
struct estimated_absorbing_point_and_table {
  estimated_absorbing<R> point, table;
};

template <class R>
estimated_absorbing_point_and_table<R> scatter_point_with_table(const absorbing_sphere& body,
                                                                const std::vector<number>& at,
                                                                const angles<R>& table, const model& how = {});

// Throws invalid_input as scatter() would for this sphere, computing no more
// than its shells and series length (a sweep checks every point first).
template <class R>
void check_input(const absorbing_sphere& body, const model& how = {});

// scatter(), and the error of every value from three further runs with
// directed rounding (as for the real spheres, orbisca/error_estimate.hpp),
// the four runs side by side on up to `threads` threads (0: every core the
// process may use), every value the same bits whatever the number.
template <class R>
estimated_absorbing<R> scatter_with_errors(const absorbing_sphere& body, const angles<R>& at, const model& how = {},
                                           unsigned threads = 1);

extern template absorbing_scattering<ddouble::dd> scatter(const absorbing_sphere&, const angles<ddouble::dd>&,
                                                          const model&);
extern template estimated_absorbing<ddouble::dd> scatter_with_errors(const absorbing_sphere&,
                                                                     const angles<ddouble::dd>&, const model&, unsigned);
extern template void check_input<ddouble::dd>(const absorbing_sphere&, const model&);
#if ORBISCA_HAVE_X87
extern template absorbing_scattering<quadruple_precision::quad> scatter(const absorbing_sphere&,
                                                                        const angles<quadruple_precision::quad>&,
                                                                        const model&);
extern template estimated_absorbing<quadruple_precision::quad> scatter_with_errors(
    const absorbing_sphere&, const angles<quadruple_precision::quad>&, const model&, unsigned);
extern template absorbing_scattering<long double> scatter(const absorbing_sphere&, const angles<long double>&,
                                                          const model&);
extern template estimated_absorbing<long double> scatter_with_errors(const absorbing_sphere&,
                                                                     const angles<long double>&, const model&, unsigned);
extern template void check_input<quadruple_precision::quad>(const absorbing_sphere&, const model&);
extern template void check_input<long double>(const absorbing_sphere&, const model&);
#endif

}  // namespace orbisca
