// scatter() in the x87 80-bit format.
#include "lens/extended_real.hpp"
#include "scatter_impl.hpp"
#include "cross_sections_impl.hpp"

namespace orbisca {

// Instantiates the same entry points for long double, so that code linking to them needs no
// template bodies of its own. A caller chooses the working real through the template argument, and
// the values stay in it from the typed numbers to the results, while the error bounds are plain
// binary64.
template long double working_value(const number&);
template long double pi_of(const model&);
template estimated_scattering<long double> scatter_with_errors(const sphere&, const angles<long double>&, const model&, unsigned);
template estimated_point<long double> scatter_point_with_errors(const sphere&, const std::vector<number>&, const model&);
template estimated_point_and_table<long double> scatter_point_with_table(const sphere&, const std::vector<number>&,
                                                                     const angles<long double>&, const model&);
// long double has to be named here: no parameter carries it, and without it the compiler could not
// tell which instance is meant.
template void check_input<long double>(const sphere&, const model&);
template cross_sections<long double> cross_sections_of(const sphere&, const efficiencies<long double>&, const model&);
template cross_sections<double> cross_section_errors(const sphere&, const efficiencies<long double>&,
                                                     const efficiencies<double>&, const model&);
template mueller_elements<long double> mueller_of(const scattering<long double>&);
template mueller_errors mueller_errors_of(const scattering<long double>&, const scattering_errors&);
template angular_function<long double> phase_function_of(const scattering<long double>&, const scattering_errors&,
                                                const mueller_elements<long double>&, const mueller_errors&,
                                                const cross_sections<long double>&, const cross_sections<double>&,
                                                const long double&, phase_normalisation);
template long double wavenumber_of(const sphere&, const model&);
// With no angles given, scatter_point still runs at angle 0, because the computation needs one
// angle, but returns empty lists of squares.
template point_values<long double> scatter_point(const sphere&, const std::vector<number>&, const model&);
template scattering<long double> scatter(const sphere&, const angles<long double>&, const model&,
                                 const std::function<void(const pair_trace<long double>&)>&);

}  // namespace orbisca
