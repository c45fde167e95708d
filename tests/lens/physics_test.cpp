// The coefficients of the lens against physics computed by other routes: the
// textbook Mie solution of a homogeneous sphere, and the field carried shell
// by shell through a stepped sphere.
//
// The cases keep every size parameter well below the start order of the
// downward recurrence and away from multiples of π, where the tangent of the
// math library (reduced with a 66-bit π) loses relative accuracy: there the
// lens is as good as its method, and the comparison sees the arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/lens_fixture.hpp"
#include "support/reference_sphere.hpp"
#include "support/working_reals.hpp"

namespace {

using reference::f128;
using testing_support::to_f128;

struct lens_case {
  double a, f;
  int mp;
  double wl;
  bool small = false;  // small enough for the method to reach double-double accuracy
};

// Beyond a size parameter of a few, the downward recurrence started from 0 at
// lmax + 15 leaves errors of 1e-22 ... 1e-17 in ψ'/ψ at every order (the
// recurrence does not damp them where the order is below the argument): that
// bounds what either arithmetic can show there.
constexpr double method_bound = 1e-14;

template <class R>
class Physics : public ::testing::Test {
 protected:
  // |lens - reference| over both coefficients of every order (|a|, |b| <= 1).
  static double worst_error(const lens_case& c, bool textbook) {
    testing_support::tabulated_lens<R> t(c.a, c.f, c.mp, c.wl);
    const auto& lens = *t.lens;
    std::vector<f128> an(t.run.mmax + 2), x(t.run.mmax + 1), y(t.run.mmax + 1);
    for (int m = 1; m <= t.run.mmax + 1; ++m) an[m] = to_f128(lens.an[m]);
    for (int m = 1; m <= t.run.mmax; ++m) {
      x[m] = to_f128(lens.x[m]);
      y[m] = to_f128(lens.y[m]);
    }
    double worst = 0;
    // The highest orders carry the truncation of the downward recurrence,
    // started from 0 only 15 orders above lmax: a property of the method,
    // around 1e-18 at lmax, that the double-double arithmetic would see.
    for (int l = 1; l <= lens.lmax - 10; ++l) {
      const auto ab = t.coefficients(l);
      for (auto fam : {reference::family::a, reference::family::b}) {
        const auto ref = textbook ? reference::mie_coefficient(fam, l, an[1], x[1])
                                  : reference::layered_coefficient(fam, l, t.run.mmax, an, x, y);
        const bool is_a = fam == reference::family::a;
        const f128 re = to_f128(is_a ? ab.ar : ab.br), im = to_f128(is_a ? ab.ai : ab.bi);
        const f128 error = sqrtq((re - ref.re) * (re - ref.re) + (im - ref.im) * (im - ref.im));
        worst = std::max(worst, static_cast<double>(error));
      }
    }
    return worst;
  }
};

TYPED_TEST_SUITE(Physics, testing_support::working_reals);

TYPED_TEST(Physics, HomogeneousSphereHasTheTextbookMieCoefficients) {
  for (const lens_case c : {lens_case{0.3, -1, 0, 0.5, true}, lens_case{0.25, 1.5, 0, 0.4, true},
                            lens_case{1, 1, 0, 0.55}, lens_case{2, 1.5, 0, 0.7}, lens_case{4, 2, 0, 0.6}}) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " f=" << c.f << " wl=" << c.wl);
    EXPECT_LT(this->worst_error(c, true), std::max(testing_support::tolerance<TypeParam>(), c.small ? 0 : method_bound));
  }
}

TYPED_TEST(Physics, SteppedSphereMatchesTheShellByShellSolution) {
  for (const lens_case c : {lens_case{0.3, 1, 1, 0.5, true}, lens_case{0.3, 1, 2, 0.45, true},
                            lens_case{0.35, 1.5, 3, 0.5, true}, lens_case{1, 1, 1, 0.55}, lens_case{1, 1, 2, 0.55},
                            lens_case{1.5, 1.5, 3, 0.65}, lens_case{3, 1, 3, 0.45}}) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " f=" << c.f << " mp=" << c.mp << " wl=" << c.wl);
    EXPECT_LT(this->worst_error(c, false), std::max(testing_support::tolerance<TypeParam>(), c.small ? 0 : method_bound));
  }
}

}  // namespace
