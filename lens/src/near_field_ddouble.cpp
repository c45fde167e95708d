// near_field() in the portable double-double.
#include "lens/ddouble_real.hpp"
#include "near_field_absorbing_impl.hpp"

namespace orbisca {

// Instantiates the header-only near_field templates for ddouble::dd, so callers seeing only a
// declaration can link.
template near_field_values<ddouble::dd> near_field(const sphere&, const std::vector<point>&, const model&, unsigned);

// The absorbing header also includes near_field_impl.hpp, so both overloads are defined here.
template near_field_values<ddouble::dd> near_field(const absorbing_sphere&, const std::vector<point>&, const model&,
                                                   unsigned);

}  // namespace orbisca
