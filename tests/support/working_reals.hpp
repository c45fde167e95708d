// The working reals the lens is built for, and how closely each is expected to
// reproduce an independent solution of the same stepped sphere.
#pragma once

#include <gtest/gtest.h>

#include "orbisca/scattering.hpp"

namespace testing_support {

#if ORBISCA_HAVE_X87
using working_reals = ::testing::Types<long double, quadruple_precision::quad, ddouble::dd>;
#else
using working_reals = ::testing::Types<ddouble::dd>;
#endif

template <class R>
double tolerance();
template <>
inline double tolerance<ddouble::dd>() {
  return 1e-26;
}
#if ORBISCA_HAVE_X87
template <>
inline double tolerance<long double>() {
  return 1e-14;
}
#endif

}  // namespace testing_support

#if ORBISCA_HAVE_X87
namespace testing_support {
template <>
inline double tolerance<quadruple_precision::quad>() {
  return 1e-26;
}
}  // namespace testing_support
#endif
