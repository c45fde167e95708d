// The working reals the lens is built for, and how closely each is expected to
// reproduce an independent solution of the same stepped sphere.
#pragma once

#include <gtest/gtest.h>

namespace testing_support {

using working_reals = ::testing::Types<long double>;

template <class R>
double tolerance();
template <>
inline double tolerance<long double>() {
  return 1e-14;
}

}  // namespace testing_support
