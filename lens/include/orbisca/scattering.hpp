// orbisca: far-field scattering of a plane wave by a layered sphere (a graded
// lens cut into homogeneous shells, or shells given one by one), computed in
// more than double precision.  The library's whole public interface.
//
//   const auto sphere = orbisca::sphere::graded_lens(5.0, 1.0, 5, 0.5);
//   const auto result = orbisca::scatter<quadruple_precision::quad>(sphere, {});
//   result.efficiency.qext, result.S1[900], result.intensity1[0] ...
//
// Three working reals: quadruple_precision::quad, a double-double of about
// 32 digits on the x87 unit (the program orbisca), long double, the x87
// 80-bit format of about 19 digits (orbisca-ext) -- the same input gives, bit
// for bit, what those programs compute -- and ddouble::dd, a double-double of
// about 32 digits on binary64 arithmetic with fused multiply-adds, the same
// bits on every machine, the only one where there is no x87 unit.  Conventions: Bohren & Huffman, "Absorption and
// Scattering of Light by Small Particles": a_n, b_n (eq. 4.53, with
// ξ_n = ψ_n - iχ_n), S1, S2 (eq. 4.74), the efficiencies (4.61, 4.62, 4.82).
//
// Two models of the sphere (orbisca::model).  The physical one, the default:
// the numbers of the input as typed (a decimal number is read into the working
// real to its precision, a binary64 value taken exactly), π correctly rounded
// in the working real, in the wavenumber 2π/wl and in the angles (radians =
// degrees·π/180), and the series summed until the orders left out are below
// the rounding of the sums.  The dialogue one: the dialogue programs'
// computation, bit for bit: binary64 input, π as the binary32 value
// 3.1415927410125732, lmax = X + 4.315·X^0.3333 + 2.
//
// A call holds no global state and may run in several threads at once; on
// x86 it sets the x87 unit of its thread to the programs' evaluation mode for
// its duration (64-bit significand, round to nearest, exceptions masked).
// Input outside what is computed right throws invalid_input, whose message
// names the value and the limit; memory exhausted throws std::bad_alloc.
#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "ddouble.hpp"
#include "orbisca/number.hpp"

// The x87 working reals (quad, long double) exist where the x87 unit does;
// ddouble::dd everywhere.
#if defined(__x86_64__) || defined(__i386__)
#define ORBISCA_HAVE_X87 1
#include "quadruple_precision.hpp"
#else
#define ORBISCA_HAVE_X87 0
#endif

namespace orbisca {

// Input outside the limits (docs/conventions.md, "The limits and why").
class invalid_input : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One homogeneous shell: its outer radius in microns and its real index.
struct shell {
  number outer_radius;
  number index;
};

// The sphere, in a medium of index 1, and the wavelength in microns.
struct sphere {
  // The graded lens of radius a, focal parameter f (focal position over the
  // radius) and 2^mp shells of equal thickness, each with the index
  // sqrt(1 + f² - (r/a)²)/f at its middle radius: the programs' lens.
  static sphere graded_lens(number radius, number focal, int mp, number wavelength);
  // Shells from the centre outward, outer radii increasing (1 to 512; none
  // throws invalid_input here, more when the sphere is computed).
  static sphere layered(std::vector<shell> shells, number wavelength);

  number wavelength;
  number radius, focal;
  int mp = 0;
  std::vector<shell> shells;  // not empty: the sphere is these shells
};

// Scattering angles in degrees: `count` angles from first to last, or, if
// `list` is not empty, those angles.  The dialogue model forms angle n as
// first + (n-1)·step, step = (last - first)/(count - 1), as the programs form
// their 1801; the physical one as first + ((n-1)·(last - first))/(count - 1),
// exact at both ends.  `last` is a working real: the dialogue programs read it
// so (orbisca as two parts); working_value() reads a typed one.
template <class R>
struct angles {
  number first = 0.0;
  R last = R(180.0);
  int count = 1801;
  std::vector<number> list;
};

// How the sphere is computed: the physical model (the default; `terms`
// orders, or 0 for the converged series) or the dialogue programs' model.
struct model {
  enum class kind { physical, dialogue };
  kind of = kind::physical;
  int terms = 0;

  static model physical(int terms = 0) { return {kind::physical, terms}; }
  static model dialogue() { return {kind::dialogue, 0}; }
};

// A number of the input in the working real: its decimal text read to the
// working real's precision (within a few units of its last place), or its
// binary64 value.
template <class R>
R working_value(const number& v);

// The π of a model in the working real R: correctly rounded (physical) or
// the binary32 value (dialogue).
template <class R>
R pi_of(const model& how);

template <class R>
struct complex_number {
  R re, im;
};

template <class R>
struct efficiencies {
  R qext, qsca, qback, g;
  R qabs;  // Qext - Qsca: zero for these lossless spheres, up to rounding
};

// The one pair of the pairwise product at level 9 of order 1 (lenses of 257
// to 512 shells): the order, level and pair, then the pair's result and the
// entries it joined, as orbisca-ext traces them.
template <class R>
struct pair_trace {
  int l, j, k;
  R result_m, inner_d, outer_m, inner_m, outer_p;
};

template <class R>
struct scattering {
  double size_parameter = 0;  // 2π·a/wl of the whole sphere (a its outer radius)
  R pi{};                     // the π of the model
  int shells = 0, lmax = 0;   // lmax: the orders summed
  int lstart = 0;  // where the downward recurrence of ψ'/ψ started
  // a_n and b_n, n = 1 ... lmax, at index n - 1.
  std::vector<complex_number<R>> a, b;
  // At each angle: the angle in degrees, S1 and S2, and |S1|², |S2|² and
  // their mean normalised so that |S1|² at the first angle is 255 (the table
  // of the programs).
  std::vector<R> angle;
  std::vector<complex_number<R>> S1, S2;
  std::vector<R> intensity1, intensity2, mean;
  efficiencies<R> efficiency;
};

template <class R>
scattering<R> scatter(const sphere& body, const angles<R>& at, const model& how = {},
                      const std::function<void(const pair_trace<R>&)>& trace = {});

// One point of a sweep: what scatter() computes of the sphere that does not
// depend on the angles, and |S1|², |S2|² (absolute, formed from S1, S2 as the
// table forms them) at each angle of `at`, in degrees.
template <class R>
struct point_values {
  double size_parameter = 0;
  int lmax = 0, lstart = 0;
  efficiencies<R> efficiency;
  std::vector<R> S1sq, S2sq;
};

template <class R>
point_values<R> scatter_point(const sphere& body, const std::vector<number>& at, const model& how = {});

// The radiation-pressure efficiency Qpr = Qext - g·Qsca and the cross
// sections C = π·a²·Q in µm² of a sphere's efficiencies q: a the outer
// radius as the model reads it (the typed decimal, or its binary64 value in
// the dialogue's model), π the model's, in the working real.  Cabs is π·a²
// times Qabs, the energy check of these lossless spheres.
template <class R>
struct cross_sections {
  R qpr, cext, csca, cabs, cback;
};

template <class R>
cross_sections<R> cross_sections_of(const sphere& body, const efficiencies<R>& q, const model& how = {});

// The Mueller matrix elements at each angle of a result (Bohren & Huffman
// eq. 3.16, with 4.77 for a sphere): S11 = (|S2|² + |S1|²)/2, S12 = (|S2|² -
// |S1|²)/2, S33 = Re(S2·S1*), S34 = Im(S2·S1*), dimensionless as S1 and S2;
// for a sphere S11² = S12² + S33² + S34².
template <class R>
struct mueller_elements {
  std::vector<R> s11, s12, s33, s34;
};

template <class R>
mueller_elements<R> mueller_of(const scattering<R>& result);

// The wavenumber k = 2π/wl in the medium (µm⁻¹) as the model forms it: the
// differential scattering cross section is dCsca/dΩ = S11/k² (µm²/sr).
template <class R>
R wavenumber_of(const sphere& body, const model& how = {});

// Throws invalid_input as scatter() would for this sphere, computing no more
// than its shells (a sweep checks every point before it starts).
template <class R>
void check_input(const sphere& body, const model& how = {});

extern template ddouble::dd working_value(const number&);
extern template ddouble::dd pi_of(const model&);
extern template void check_input<ddouble::dd>(const sphere&, const model&);
extern template cross_sections<ddouble::dd> cross_sections_of(const sphere&, const efficiencies<ddouble::dd>&,
                                                               const model&);
extern template mueller_elements<ddouble::dd> mueller_of(const scattering<ddouble::dd>&);
extern template ddouble::dd wavenumber_of(const sphere&, const model&);
extern template point_values<ddouble::dd> scatter_point(const sphere&, const std::vector<number>&, const model&);
extern template scattering<ddouble::dd> scatter(const sphere&, const angles<ddouble::dd>&, const model&,
                                                const std::function<void(const pair_trace<ddouble::dd>&)>&);
#if ORBISCA_HAVE_X87
extern template quadruple_precision::quad working_value(const number&);
extern template long double working_value(const number&);
extern template quadruple_precision::quad pi_of(const model&);
extern template long double pi_of(const model&);
extern template void check_input<quadruple_precision::quad>(const sphere&, const model&);
extern template void check_input<long double>(const sphere&, const model&);
extern template cross_sections<quadruple_precision::quad> cross_sections_of(
    const sphere&, const efficiencies<quadruple_precision::quad>&, const model&);
extern template cross_sections<long double> cross_sections_of(const sphere&, const efficiencies<long double>&,
                                                              const model&);
extern template mueller_elements<quadruple_precision::quad> mueller_of(const scattering<quadruple_precision::quad>&);
extern template mueller_elements<long double> mueller_of(const scattering<long double>&);
extern template quadruple_precision::quad wavenumber_of(const sphere&, const model&);
extern template long double wavenumber_of(const sphere&, const model&);
extern template point_values<quadruple_precision::quad> scatter_point(const sphere&, const std::vector<number>&,
                                                                       const model&);
extern template point_values<long double> scatter_point(const sphere&, const std::vector<number>&, const model&);
extern template scattering<quadruple_precision::quad> scatter(
    const sphere&, const angles<quadruple_precision::quad>&, const model&,
    const std::function<void(const pair_trace<quadruple_precision::quad>&)>&);
extern template scattering<long double> scatter(const sphere&, const angles<long double>&, const model&,
                                                const std::function<void(const pair_trace<long double>&)>&);
#endif

}  // namespace orbisca
