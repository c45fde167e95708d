// scatter() in double-double arithmetic.
#include "lens/quad_real.hpp"
#include "scatter_impl.hpp"

namespace orbisca {

template void check_input<quadruple_precision::quad>(const sphere&);
template point_values<quadruple_precision::quad> scatter_point(const sphere&, const std::vector<double>&);

template scattering<quadruple_precision::quad> scatter(
    const sphere&, const angles<quadruple_precision::quad>&,
    const std::function<void(const pair_trace<quadruple_precision::quad>&)>&);

}  // namespace orbisca
