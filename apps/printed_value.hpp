// The value a table prints of a working real: a double-double's leading part
// (orbisca prints quad so; dd follows it), an 80-bit value whole.
#pragma once

#include "orbisca/scattering.hpp"

namespace orbisca {

inline long double printed_value(const ddouble::dd& v) { return v.hi; }
#if ORBISCA_HAVE_X87
inline long double printed_value(long double v) { return v; }
inline long double printed_value(const quadruple_precision::quad& v) { return v.hi; }
#endif

}  // namespace orbisca
