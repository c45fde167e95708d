// near_field() in the x87 double-double.
#include "lens/quad_real.hpp"
#include "near_field_absorbing_impl.hpp"

namespace orbisca {

// Instantiates near_field() in quad for the two kinds of body, real and absorbing spheres, so that
// callers link to these bodies instead of compiling the template.
template near_field_values<quadruple_precision::quad> near_field(const sphere&, const std::vector<point>&,
                                                                 const model&, unsigned);

template near_field_values<quadruple_precision::quad> near_field(const absorbing_sphere&, const std::vector<point>&, const model&,
                                                   unsigned);

}  // namespace orbisca
