// The coefficients of the lens against physics computed by other routes: the
// textbook Mie solution of a homogeneous sphere, and the field carried shell
// by shell through a stepped sphere.
//
// The start of the downward recurrence leaves no error above the rounding of
// the working real (lens/include/lens/recurrence_start.hpp), so every order up
// to lmax must agree to the arithmetic's own tolerance, near multiples of
// π/2 as well as away from them.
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
};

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
    for (int l = 1; l <= lens.lmax; ++l) {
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
  for (const lens_case c : {lens_case{0.3, -1, 0, 0.5}, lens_case{0.25, 1.5, 0, 0.4}, lens_case{1, 1, 0, 0.55},
                            lens_case{2, 1.5, 0, 0.7}, lens_case{4, 2, 0, 0.6}, lens_case{4.7746483, 1, 0, 0.5}}) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " f=" << c.f << " wl=" << c.wl);
    EXPECT_LT(this->worst_error(c, true), testing_support::tolerance<TypeParam>());
  }
}

TYPED_TEST(Physics, SteppedSphereMatchesTheShellByShellSolution) {
  for (const lens_case c : {lens_case{0.3, 1, 1, 0.5}, lens_case{0.3, 1, 2, 0.45}, lens_case{0.35, 1.5, 3, 0.5},
                            lens_case{1, 1, 1, 0.55}, lens_case{1, 1, 2, 0.55}, lens_case{1.5, 1.5, 3, 0.65},
                            lens_case{3, 1, 3, 0.45}, lens_case{1.5915494, 0.2, 3, 0.5}}) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " f=" << c.f << " mp=" << c.mp << " wl=" << c.wl);
    EXPECT_LT(this->worst_error(c, false), testing_support::tolerance<TypeParam>());
  }
}

// Arguments at multiples of π/2, where the order-0 ratios are 0/0 forms: the
// surface within 10^-32 of π and at 3π/2 (in the arithmetic, with the binary32
// π of the wavenumber), and the arguments of the outer shell of two at its
// inner boundary (3π/2) and its outer one (π, 5π/2).
TYPED_TEST(Physics, ArgumentsAtMultiplesOfHalfPiLoseNothing) {
  const struct {
    lens_case c;
    bool homogeneous;
  } cases[] = {{{0.34216887165907217, 1.3, 0, 0.684337762361577}, true},   // X = π(1 + 1.7e-32)
               {{0.3749999895646746, 1, 0, 0.5}, true},                    // X = 3π/2
               {{0.20851440825463274, 1, 1, 0.5}, false},                  // y(2) = π
               {{0.6255432247638982, 1, 1, 0.5}, false},                   // x(1) = 3π/2
               {{0.5718696228335455, 1.5, 1, 0.5}, false}};                // y(2) = 5π/2
  for (const auto& [c, homogeneous] : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " f=" << c.f << " mp=" << c.mp << " wl=" << c.wl);
    EXPECT_LT(this->worst_error(c, homogeneous), testing_support::tolerance<TypeParam>());
  }
}

}  // namespace
