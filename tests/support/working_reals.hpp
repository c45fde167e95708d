// The working reals the lens is built for, and how closely each is expected to
// reproduce an independent solution of the same stepped sphere.
#pragma once

#include <gtest/gtest.h>

#include "quadruple_precision.hpp"

namespace testing_support {

using working_reals = ::testing::Types<long double, quadruple_precision::quad>;

template <class R>
double tolerance();
template <>
inline double tolerance<long double>() {
  return 1e-14;
}

}  // namespace testing_support

namespace testing_support {
template <>
inline double tolerance<quadruple_precision::quad>() {
  return 1e-26;
}
}  // namespace testing_support
