// Absorbing spheres in a medium against physics and against the real
// spheres' method: the same sphere by both methods, a medium scaled away,
// a shell split in two, the optical theorem, Qabs ≥ 0, and the two 32-digit
// working reals within their estimates on the spheres double-precision codes
// fail on.  Every comparison is within the sum of the two values' error
// estimates: they must contain the distance of two independent roundings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orbisca/absorbing.hpp"
#include "orbisca/error_estimate.hpp"
#include "support/working_reals.hpp"

namespace {

using namespace orbisca;

number decimal(const char* text) { return number::decimal(text); }

template <class R>
double value(const R& v) {
  return double(v.hi) + double(v.lo);
}
template <>
double value(const long double& v) {
  return double(v);
}

// |x - y| within the two estimates (and a rounding of the binary64 sum).
template <class R>
void expect_close(const R& x, double ex, const R& y, double ey, const std::string& what) {
  const R d = x - y;
  const double distance = std::fabs(value(d));
  EXPECT_LE(distance, ex + ey + 1e-300) << what << ": " << value(x) << " and " << value(y) << " (errors " << ex
                                        << ", " << ey << ")";
}

template <class R>
angles<R> three_angles() {
  angles<R> at;
  at.list = {decimal("0"), decimal("63.5"), decimal("180")};
  return at;
}

// The efficiencies and amplitudes of two runs agree within their estimates.
template <class R>
void expect_same_sphere(const estimated_absorbing<R>& x, const estimated_absorbing<R>& y, bool cross_sections = true) {
  const auto& p = x.value.efficiency;
  const auto& q = y.value.efficiency;
  const auto& ep = x.error.efficiency;
  const auto& eq = y.error.efficiency;
  expect_close(p.qext, ep.qext, q.qext, eq.qext, "Qext");
  expect_close(p.qsca, ep.qsca, q.qsca, eq.qsca, "Qsca");
  expect_close(p.qabs, ep.qabs, q.qabs, eq.qabs, "Qabs");
  expect_close(p.qback, ep.qback, q.qback, eq.qback, "Qback");
  expect_close(p.g, ep.g, q.g, eq.g, "g");
  if (cross_sections) expect_close(p.cext, ep.cext, q.cext, eq.cext, "Cext");
  for (std::size_t k = 0; k < x.value.S1.size(); ++k) {
    expect_close(x.value.S1[k].re, x.error.S1[k].re, y.value.S1[k].re, y.error.S1[k].re, "S1 re " + std::to_string(k));
    expect_close(x.value.S1[k].im, x.error.S1[k].im, y.value.S1[k].im, y.error.S1[k].im, "S1 im " + std::to_string(k));
    expect_close(x.value.S2[k].re, x.error.S2[k].re, y.value.S2[k].re, y.error.S2[k].re, "S2 re " + std::to_string(k));
    expect_close(x.value.S2[k].im, x.error.S2[k].im, y.value.S2[k].im, y.error.S2[k].im, "S2 im " + std::to_string(k));
  }
}

template <class R>
class AbsorbingSphere : public ::testing::Test {};
TYPED_TEST_SUITE(AbsorbingSphere, testing_support::working_reals);

// Real indices in vacuum: the real spheres' method (the interface matrices'
// product) and this one give the same sphere.
TYPED_TEST(AbsorbingSphere, RealIndicesInVacuumAreTheRealSpheres) {
  using R = TypeParam;
  const std::vector<std::vector<std::array<const char*, 2>>> spheres = {
      {{"0.525", "1.55"}},                                      // Bohren & Huffman's sphere
      {{"0.2", "2.4"}, {"0.5", "1.3"}, {"1.1", "1.7"}},         // three shells of strong contrast
      {{"3.0", "1.5"}, {"3.03", "1.33"}},                       // a coated sphere, X = 38
  };
  for (const auto& shells : spheres) {
    std::vector<shell> real;
    std::vector<absorbing_shell> absorbing;
    for (const auto& [r, n] : shells) {
      real.push_back({decimal(r), decimal(n)});
      absorbing.push_back({decimal(r), decimal(n), 0.0});
    }
    const auto reference = scatter_with_errors<R>(sphere::layered(real, decimal("0.5")), three_angles<R>());
    const auto e = scatter_with_errors<R>(absorbing_sphere::layered(absorbing, decimal("0.5")), three_angles<R>());
    const auto& q = reference.value.efficiency;
    const auto& eq = reference.error.efficiency;
    const auto& p = e.value.efficiency;
    const auto& ep = e.error.efficiency;
    SCOPED_TRACE(shells.size());
    EXPECT_EQ(e.value.lmax, reference.value.lmax);
    expect_close(p.qext, ep.qext, q.qext, eq.qext, "Qext");
    expect_close(p.qsca, ep.qsca, q.qsca, eq.qsca, "Qsca");
    expect_close(p.qback, ep.qback, q.qback, eq.qback, "Qback");
    expect_close(p.g, ep.g, q.g, eq.g, "g");
    for (std::size_t k = 0; k < 3; ++k) {
      expect_close(e.value.S1[k].re, e.error.S1[k].re, reference.value.S1[k].re, reference.error.S1[k].re, "S1");
      expect_close(e.value.S2[k].im, e.error.S2[k].im, reference.value.S2[k].im, reference.error.S2[k].im, "S2");
    }
    // Lossless: what is left of Qabs is rounding, within its estimate.
    EXPECT_LE(std::fabs(value(p.qabs)), ep.qabs);
  }
}

// A medium of index N is a vacuum wavelength N times shorter and indices N
// times smaller (exact decimals here: N = 1.25); splitting a shell into two
// of the same index changes nothing but the roundings.
TYPED_TEST(AbsorbingSphere, MediumScalesAwayAndSplitShellsAreOne) {
  using R = TypeParam;
  const auto in_water = absorbing_sphere::layered(
      {{decimal("0.4"), decimal("1.5"), decimal("0.02")}, {decimal("0.5"), decimal("0.25"), decimal("3.75")}},
      decimal("0.6"), decimal("1.25"));
  const auto in_vacuum = absorbing_sphere::layered(
      {{decimal("0.4"), decimal("1.2"), decimal("0.016")}, {decimal("0.5"), decimal("0.2"), decimal("3")}},
      decimal("0.48"));
  const auto split = absorbing_sphere::layered({{decimal("0.25"), decimal("1.2"), decimal("0.016")},
                                                {decimal("0.4"), decimal("1.2"), decimal("0.016")},
                                                {decimal("0.5"), decimal("0.2"), decimal("3")}},
                                               decimal("0.48"));
  const auto vacuum = scatter_with_errors<R>(in_vacuum, three_angles<R>());
  expect_same_sphere(scatter_with_errors<R>(in_water, three_angles<R>()), vacuum);
  expect_same_sphere(scatter_with_errors<R>(split, three_angles<R>()), vacuum);
}

// The spheres of the issue tracker's double-precision failures: a metal, a
// large strongly absorbing sphere, weak absorption at the largest size
// parameter, and ten absorbing layers in water.  Each obeys the optical
// theorem, Qext = 4/X²·Re S1(0), and absorbs (Qabs > 0); dd and quad give
// the same values within their estimates.
struct hard_case {
  const char* name;
  std::vector<absorbing_shell> shells;
  const char* wavelength;
  const char* medium;
};

std::vector<hard_case> hard_cases() {
  std::vector<absorbing_shell> ten;
  for (int l = 1; l <= 10; ++l)
    ten.push_back({number(double(l)), number::decimal(std::to_string(1.2 + 0.05 * l).c_str()),
                   number::decimal(std::to_string(0.01 * l).c_str())});
  return {
      {"metal, X = 10", {{decimal("0.795774715459"), decimal("0.2"), decimal("3.5")}}, "0.5", "1"},
      {"X = 500, m = 1.5 + 1i", {{decimal("39.788735772973"), decimal("1.5"), decimal("1")}}, "0.5", "1"},
      {"X = 700, kappa = 1e-8", {{decimal("55.7"), decimal("1.33"), decimal("1e-8")}}, "0.5", "1"},
      {"ten absorbing layers in water", ten, "0.5", "1.33"},
  };
}

TYPED_TEST(AbsorbingSphere, HardSpheresKeepTheOpticalTheoremAndAbsorb) {
  using R = TypeParam;
  for (const hard_case& c : hard_cases()) {
    SCOPED_TRACE(c.name);
    const auto body = absorbing_sphere::layered(c.shells, decimal(c.wavelength), decimal(c.medium));
    const auto e = scatter_with_errors<R>(body, three_angles<R>());
    const auto& q = e.value.efficiency;
    EXPECT_GT(value(q.qabs), e.error.efficiency.qabs);
    // X as the run formed it is not the binary64 size_parameter: compare
    // the relative distance, to the efficiency's own estimate plus 2^-52.
    const double theorem = 4 / (e.value.size_parameter * e.value.size_parameter) * value(e.value.S1[0].re);
    EXPECT_NEAR(theorem / value(q.qext), 1.0, 1e-15 + e.error.efficiency.qext / value(q.qext));
#if ORBISCA_HAVE_X87
    if constexpr (std::is_same_v<R, ddouble::dd>) {
      const auto quad = scatter_with_errors<quadruple_precision::quad>(body, three_angles<quadruple_precision::quad>());
      const auto& p = quad.value.efficiency;
      const auto& ep = quad.error.efficiency;
      const auto& eq = e.error.efficiency;
      const auto close = [](const quadruple_precision::quad& a, double ea, const ddouble::dd& b, double eb,
                            const char* what) {
        const double distance = std::fabs((double(a.hi) - b.hi) + (double(a.lo) - b.lo));
        EXPECT_LE(distance, ea + eb) << what;
      };
      close(p.qext, ep.qext, q.qext, eq.qext, "Qext");
      close(p.qsca, ep.qsca, q.qsca, eq.qsca, "Qsca");
      close(p.qabs, ep.qabs, q.qabs, eq.qabs, "Qabs");
      close(p.qback, ep.qback, q.qback, eq.qback, "Qback");
      close(p.g, ep.g, q.g, eq.g, "g");
      for (std::size_t k = 0; k < 3; ++k) {
        close(quad.value.S1[k].re, quad.error.S1[k].re, e.value.S1[k].re, e.error.S1[k].re, "S1 re");
        close(quad.value.S2[k].im, quad.error.S2[k].im, e.value.S2[k].im, e.error.S2[k].im, "S2 im");
      }
      // Both carry about 30 digits here.
      EXPECT_LT(eq.qext, 1e-27 * value(q.qext));
    }
#endif
  }
}

// Input outside the limits is refused with a message naming the value.
TEST(AbsorbingSphereLimits, Refused) {
  const auto refused = [](const absorbing_sphere& s) {
    try {
      scatter<ddouble::dd>(s, three_angles<ddouble::dd>());
    } catch (const invalid_input& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(refused(absorbing_sphere::layered({{decimal("1"), decimal("1.5"), decimal("-0.1")}}, decimal("0.5"))),
            "shell 1: absorption index kappa out of range: it must lie in 0 ... 100 (read -0.10000000000000001)");
  EXPECT_EQ(refused(absorbing_sphere::layered({{decimal("1"), decimal("1.5"), decimal("0.1")}}, decimal("0.5"),
                                              decimal("0"))),
            "index of the medium out of range: it must lie in 0.01 ... 100 (read 0)");
  model dialogue = model::dialogue();
  EXPECT_THROW(scatter<ddouble::dd>(absorbing_sphere::layered({{decimal("1"), decimal("1.5"), decimal("0.1")}},
                                                              decimal("0.5")),
                                    three_angles<ddouble::dd>(), dialogue),
               invalid_input);
}

}  // namespace
