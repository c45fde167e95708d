// The absorbing spheres in the portable double-double.
#include "lens/ddouble_real.hpp"
#include "absorbing_impl.hpp"

namespace orbisca {

// Instantiates the templates of absorbing_impl.hpp for ddouble::dd; each signature must match its
// template there.
template absorbing_scattering<ddouble::dd> scatter(const absorbing_sphere&, const angles<ddouble::dd>&, const model&);
// The unsigned is the thread count for the four independent runs; 0 takes the available cores.
template estimated_absorbing<ddouble::dd> scatter_with_errors(const absorbing_sphere&, const angles<ddouble::dd>&,
                                                              const model&, unsigned);
template void check_input<ddouble::dd>(const absorbing_sphere&, const model&);
// Both angle sets share each run's coefficients; an empty list is computed at 0 degrees.
template estimated_absorbing_point_and_table<ddouble::dd> scatter_point_with_table(const absorbing_sphere&,
    const std::vector<number>&, const angles<ddouble::dd>&, const model&);

}  // namespace orbisca
