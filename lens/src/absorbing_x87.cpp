// The absorbing spheres in orbisca's double-double and the 80-bit format.
#include "lens/extended_real.hpp"
#include "lens/quad_real.hpp"
#include "absorbing_impl.hpp"

namespace orbisca {

// Explicitly instantiates the absorbing-sphere templates for two wider working reals, so that
// callers seeing only the declarations can link to the copies emitted here. Each entry point needs
// its own line per real, and its definition must be visible through the includes above.
template absorbing_scattering<quadruple_precision::quad> scatter(const absorbing_sphere&,
                                                                 const angles<quadruple_precision::quad>&,
                                                                 const model&);
template estimated_absorbing<quadruple_precision::quad> scatter_with_errors(
    const absorbing_sphere&, const angles<quadruple_precision::quad>&, const model&, unsigned);
// The language does not fix the width of long double: it is the 80-bit format only where the
// platform's ABI makes it so, as on x86-64 Linux.
template absorbing_scattering<long double> scatter(const absorbing_sphere&, const angles<long double>&, const model&);
template estimated_absorbing<long double> scatter_with_errors(const absorbing_sphere&, const angles<long double>&,
                                                              const model&, unsigned);
// The real is spelled out because neither parameter type mentions it, so it cannot be deduced from
// the arguments.
template void check_input<quadruple_precision::quad>(const absorbing_sphere&, const model&);
template void check_input<long double>(const absorbing_sphere&, const model&);
// The vector holds number rather than the working real, so its type is the same in both
// instantiations.
template estimated_absorbing_point_and_table<quadruple_precision::quad> scatter_point_with_table(const absorbing_sphere&,
    const std::vector<number>&, const angles<quadruple_precision::quad>&, const model&);
template estimated_absorbing_point_and_table<long double> scatter_point_with_table(const absorbing_sphere&,
    const std::vector<number>&, const angles<long double>&, const model&);

}  // namespace orbisca
