// The absorbing spheres in the portable double-double.
#include "lens/ddouble_real.hpp"
#include "absorbing_impl.hpp"

namespace orbisca {

template absorbing_scattering<ddouble::dd> scatter(const absorbing_sphere&, const angles<ddouble::dd>&, const model&);
template estimated_absorbing<ddouble::dd> scatter_with_errors(const absorbing_sphere&, const angles<ddouble::dd>&,
                                                              const model&);
template void check_input<ddouble::dd>(const absorbing_sphere&, const model&);

}  // namespace orbisca
