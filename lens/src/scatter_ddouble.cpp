// scatter() in the portable double-double.
#include "lens/ddouble_real.hpp"
#include "scatter_impl.hpp"

namespace orbisca {

template void check_input<ddouble::dd>(const sphere&);
template point_values<ddouble::dd> scatter_point(const sphere&, const std::vector<double>&);

template scattering<ddouble::dd> scatter(const sphere&, const angles<ddouble::dd>&,
                                         const std::function<void(const pair_trace<ddouble::dd>&)>&);

}  // namespace orbisca
