// scatter() in double-double arithmetic.
#include "lens/quad_real.hpp"
#include "scatter_impl.hpp"
#include "cross_sections_impl.hpp"

namespace orbisca {

// Instantiates the entry points of the computation for quadruple_precision::quad. A caller usually
// reads its numbers with working_value, lets check_input refuse an unusable sphere, runs one of
// the scatter functions and derives cross sections and Mueller elements from what that run
// returned.
template quadruple_precision::quad working_value(const number&);
template quadruple_precision::quad pi_of(const model&);
template estimated_scattering<quadruple_precision::quad> scatter_with_errors(const sphere&, const angles<quadruple_precision::quad>&, const model&, unsigned);
template estimated_point<quadruple_precision::quad> scatter_point_with_errors(const sphere&, const std::vector<number>&, const model&);
template estimated_point_and_table<quadruple_precision::quad> scatter_point_with_table(const sphere&, const std::vector<number>&,
                                                                     const angles<quadruple_precision::quad>&, const model&);
// Only checks: nothing is computed, so a batch or a sweep can refuse a bad entry before it spends
// time on the good ones.
template void check_input<quadruple_precision::quad>(const sphere&, const model&);
template cross_sections<quadruple_precision::quad> cross_sections_of(const sphere&, const efficiencies<quadruple_precision::quad>&, const model&);
template cross_sections<double> cross_section_errors(const sphere&, const efficiencies<quadruple_precision::quad>&,
                                                     const efficiencies<double>&, const model&);
template mueller_elements<quadruple_precision::quad> mueller_of(const scattering<quadruple_precision::quad>&);
// The Mueller bounds come from the run's amplitudes and their bounds together, so both arguments
// must belong to the same run.
template mueller_errors mueller_errors_of(const scattering<quadruple_precision::quad>&, const scattering_errors&);
template angular_function<quadruple_precision::quad> phase_function_of(const scattering<quadruple_precision::quad>&, const scattering_errors&,
                                                const mueller_elements<quadruple_precision::quad>&, const mueller_errors&,
                                                const cross_sections<quadruple_precision::quad>&, const cross_sections<double>&,
                                                const quadruple_precision::quad&, phase_normalisation);
template quadruple_precision::quad wavenumber_of(const sphere&, const model&);
template point_values<quadruple_precision::quad> scatter_point(const sphere&, const std::vector<number>&, const model&);
// The observer receives one pair_trace per pair of values of the recurrence; an empty function
// leaves tracing out of the loop, since the observer is then passed on as a null pointer.
template scattering<quadruple_precision::quad> scatter(const sphere&, const angles<quadruple_precision::quad>&, const model&,
                                 const std::function<void(const pair_trace<quadruple_precision::quad>&)>&);

}  // namespace orbisca
