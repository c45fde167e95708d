// scatter() in the portable double-double.
#include "lens/ddouble_real.hpp"
#include "scatter_impl.hpp"
#include "cross_sections_impl.hpp"

namespace orbisca {

// Instantiates the entry points of the computation for ddouble::dd, their bodies coming from the
// two _impl headers. Callers such as the Python module then link to one compiled copy per working
// real. Each signature has to match its template's exactly, so a parameter changed in a header is
// changed here too.
template ddouble::dd working_value(const number&);
template ddouble::dd pi_of(const model&);
template estimated_scattering<ddouble::dd> scatter_with_errors(const sphere&, const angles<ddouble::dd>&, const model&, unsigned);
template estimated_point<ddouble::dd> scatter_point_with_errors(const sphere&, const std::vector<number>&, const model&);
template estimated_point_and_table<ddouble::dd> scatter_point_with_table(const sphere&, const std::vector<number>&,
                                                                     const angles<ddouble::dd>&, const model&);
// The working real is spelled out because neither the parameters nor the void result mention it;
// working_value above gets it from its return type.
template void check_input<ddouble::dd>(const sphere&, const model&);
template cross_sections<ddouble::dd> cross_sections_of(const sphere&, const efficiencies<ddouble::dd>&, const model&);
// The bounds are binary64 in each working real, so the dd efficiencies in the parameters are what
// select this instance.
template cross_sections<double> cross_section_errors(const sphere&, const efficiencies<ddouble::dd>&,
                                                     const efficiencies<double>&, const model&);
template mueller_elements<ddouble::dd> mueller_of(const scattering<ddouble::dd>&);
template mueller_errors mueller_errors_of(const scattering<ddouble::dd>&, const scattering_errors&);
template angular_function<ddouble::dd> phase_function_of(const scattering<ddouble::dd>&, const scattering_errors&,
                                                const mueller_elements<ddouble::dd>&, const mueller_errors&,
                                                const cross_sections<ddouble::dd>&, const cross_sections<double>&,
                                                const ddouble::dd&, phase_normalisation);
template ddouble::dd wavenumber_of(const sphere&, const model&);
template point_values<ddouble::dd> scatter_point(const sphere&, const std::vector<number>&, const model&);
template scattering<ddouble::dd> scatter(const sphere&, const angles<ddouble::dd>&, const model&,
                                 const std::function<void(const pair_trace<ddouble::dd>&)>&);

}  // namespace orbisca
