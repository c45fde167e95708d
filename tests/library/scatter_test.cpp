// The library's public interface: scatter() against the programs' own
// computation, against physics, and from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "orbisca/scattering.hpp"
#include "support/reference_sphere.hpp"
#include "support/working_reals.hpp"

namespace {

using reference::f128;

f128 exact(const ddouble::dd& v) { return static_cast<f128>(v.hi) + v.lo; }
#if ORBISCA_HAVE_X87
f128 exact(long double v) { return v; }
f128 exact(const quadruple_precision::quad& v) { return static_cast<f128>(v.hi) + v.lo; }
#endif

template <class R>
bool same_bits(const R& x, const R& y) {
  return std::memcmp(&x, &y, sizeof(R) == 16 && std::is_same_v<R, long double> ? 10 : sizeof(R)) == 0;
}

template <class R>
bool same_results(const orbisca::scattering<R>& p, const orbisca::scattering<R>& q) {
  if (p.angle.size() != q.angle.size() || p.a.size() != q.a.size()) return false;
  for (std::size_t n = 0; n < p.a.size(); ++n)
    if (!same_bits(p.a[n].re, q.a[n].re) || !same_bits(p.a[n].im, q.a[n].im) || !same_bits(p.b[n].re, q.b[n].re) ||
        !same_bits(p.b[n].im, q.b[n].im))
      return false;
  for (std::size_t n = 0; n < p.angle.size(); ++n)
    if (!same_bits(p.S1[n].re, q.S1[n].re) || !same_bits(p.S2[n].im, q.S2[n].im) ||
        !same_bits(p.intensity1[n], q.intensity1[n]) || !same_bits(p.mean[n], q.mean[n]))
      return false;
  return same_bits(p.efficiency.qext, q.efficiency.qext) && same_bits(p.efficiency.g, q.efficiency.g);
}

template <class R>
class Scatter : public ::testing::Test {};
TYPED_TEST_SUITE(Scatter, testing_support::working_reals);

// Two lenses computed in two threads at once give the bits of each computed
// alone (the call holds no global state, and sets its thread's x87 mode).
TYPED_TEST(Scatter, TwoThreadsGiveTheBitsOfOneAtATime) {
  const orbisca::sphere lenses[] = {orbisca::sphere::graded_lens(5, 1, 6, 0.5),
                                    orbisca::sphere::graded_lens(2, -0.7, 3, 0.45)};
  const orbisca::angles<TypeParam> grid;
  const auto alone0 = orbisca::scatter<TypeParam>(lenses[0], grid);
  const auto alone1 = orbisca::scatter<TypeParam>(lenses[1], grid);
  for (int round = 0; round < 3; ++round) {
    orbisca::scattering<TypeParam> together0, together1;
    std::thread first([&] { together0 = orbisca::scatter<TypeParam>(lenses[0], grid); });
    std::thread second([&] { together1 = orbisca::scatter<TypeParam>(lenses[1], grid); });
    first.join();
    second.join();
    EXPECT_TRUE(same_results(alone0, together0));
    EXPECT_TRUE(same_results(alone1, together1));
  }
}

// Energy is conserved by these lossless spheres: Qabs = Qext - Qsca vanishes
// to the precision of the working real, on the largest lens.
TYPED_TEST(Scatter, EnergyIsConservedOnTheLargestLens) {
  const auto r = orbisca::scatter<TypeParam>(orbisca::sphere::graded_lens(58.9, 1, 9, 0.5), {});
  const double bound = std::is_same_v<TypeParam, long double> ? 1e-15 : std::is_same_v<TypeParam, ddouble::dd> ? 1e-28 : 1e-25;
  EXPECT_LT(std::fabs(static_cast<double>(exact(r.efficiency.qabs) / exact(r.efficiency.qext))), bound);
  EXPECT_NEAR(static_cast<double>(exact(r.efficiency.qext)), 2.0, 0.02);  // the extinction paradox at x = 740
}

// Three shells (no power of two) against the field carried shell by shell
// (radii that keep every argument away from a multiple of π, where the tangent
// nears zero and the 80-bit rounding of the argument shows: an outer radius
// of 1.1 would give x = 4π), one shell against the textbook Mie
// coefficients, and the efficiencies of
// Bohren & Huffman's example sphere (Appendix A: x = 5.213, m = 1.55;
// Qsca = Qext = 3.10543, Qback = 2.92534, g = 0.63314).
TYPED_TEST(Scatter, ShellsGivenOneByOneMatchThePhysics) {
  const double u = testing_support::tolerance<TypeParam>();
  const std::vector<orbisca::shell> three = {{0.4, 1.6}, {0.7, 1.35}, {1.05, 1.2}};
  const auto r = orbisca::scatter<TypeParam>(orbisca::sphere::layered(three, 0.55), {});
  ASSERT_EQ(r.shells, 3);
  std::vector<f128> an = {0, 1.6, 1.35, 1.2, 1}, x(4), y(4);
  // The physical model: π (to 10^-33 here) and the binary64 values of the
  // shells, taken exactly.
  const f128 pi = f128(0x1.921fb54442d18p+1) + f128(0x1.1a62633145c07p-53);
  const f128 k = 2 * pi / f128(0.55);
  for (int m = 1; m <= 3; ++m) {
    x[m] = k * an[m + 1] * f128(three[m - 1].outer_radius);
    y[m] = k * an[m] * f128(three[m - 1].outer_radius);
  }
  for (int l = 1; l <= r.lmax; ++l) {
    const auto a = reference::layered_coefficient(reference::family::a, l, 3, an, x, y);
    const auto b = reference::layered_coefficient(reference::family::b, l, 3, an, x, y);
    EXPECT_LT(fabsq(exact(r.a[l - 1].re) - a.re) + fabsq(exact(r.a[l - 1].im) - a.im), u) << "a, order " << l;
    EXPECT_LT(fabsq(exact(r.b[l - 1].re) - b.re) + fabsq(exact(r.b[l - 1].im) - b.im), u) << "b, order " << l;
  }

  const auto bh = orbisca::scatter<TypeParam>(orbisca::sphere::layered({{0.525, 1.55}}, 0.6328), {});
  EXPECT_NEAR(static_cast<double>(exact(bh.efficiency.qext)), 3.10543, 5e-6);
  EXPECT_NEAR(static_cast<double>(exact(bh.efficiency.qsca)), 3.10543, 5e-6);
  EXPECT_NEAR(static_cast<double>(exact(bh.efficiency.qback)), 2.92534, 5e-6);
  EXPECT_NEAR(static_cast<double>(exact(bh.efficiency.g)), 0.63314, 5e-6);
  const f128 n = 1.55, xbh = 2 * pi * f128(0.525) / f128(0.6328);
  for (int l = 1; l <= bh.lmax; ++l) {
    const auto a = reference::mie_coefficient(reference::family::a, l, n, xbh);
    EXPECT_LT(fabsq(exact(bh.a[l - 1].re) - a.re) + fabsq(exact(bh.a[l - 1].im) - a.im), u) << "order " << l;
  }
}

// A list of angles gives at each angle what the grid gives at the same
// angle, and the unnormalised amplitudes are Bohren & Huffman's: at 0
// degrees S1 = S2 and Qext = 4/x² Re S(0) (the optical theorem, eq. 4.76).
TYPED_TEST(Scatter, AnglesAsAListAndTheOpticalTheorem) {
  const orbisca::sphere lens = orbisca::sphere::graded_lens(1, 1, 2, 0.5);
  const auto grid = orbisca::scatter<TypeParam>(lens, {});
  orbisca::angles<TypeParam> at;
  at.list = {0, 45.5, 180};
  const auto listed = orbisca::scatter<TypeParam>(lens, at);
  ASSERT_EQ(listed.angle.size(), 3u);
  EXPECT_TRUE(same_bits(listed.S1[0].re, grid.S1[0].re) && same_bits(listed.S2[2].im, grid.S2[1800].im));
  // The grid's 45.5 degrees is 455 steps of 0.1: in the 80-bit format and in
  // quad exactly 45.5, in dd 45.5 plus the step's rounding in its low part.
  if (!std::is_same_v<TypeParam, ddouble::dd>) {
    EXPECT_TRUE(same_bits(listed.S1[1].re, grid.S1[455].re));
  }
  const f128 x = grid.size_parameter, s0 = exact(grid.S1[0].re);
  EXPECT_LT(static_cast<double>(fabsq(4 * s0 / (x * x) / exact(grid.efficiency.qext) - 1)), 1e-7);
  EXPECT_TRUE(same_bits(grid.S1[0].re, grid.S2[0].re));
}

TEST(ScatterInput, OutsideTheLimitsIsRefusedWithTheLimitNamed) {
#if ORBISCA_HAVE_X87
  using quad = quadruple_precision::quad;
#else
  using quad = ddouble::dd;  // the limits are the same for every working real
#endif
  const auto refused = [](const orbisca::sphere& s, const orbisca::angles<quad>& at = {}) {
    try {
      (void)orbisca::scatter<quad>(s, at);
    } catch (const orbisca::invalid_input& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(refused(orbisca::sphere::graded_lens(1, 9, 1, 0.5)),
            "focal position/a out of range: it must be non-zero and at most 5 in magnitude (read 9)");
  EXPECT_EQ(refused(orbisca::sphere::layered({{1, 1.5}, {0.5, 1.2}}, 0.5)),
            "shell 2: outer radius 0.5 not above the shell inside it (1)");
  EXPECT_EQ(refused(orbisca::sphere::graded_lens(1, 1, 10, 0.5)),
            "MP out of range: it must lie in 0 ... 9 (at most 512 shells; read 10)");
  // No shells at all is refused where the sphere is described: it would
  // otherwise pass for a graded lens.
  EXPECT_THROW((void)orbisca::sphere::layered({}, 0.5), orbisca::invalid_input);
  orbisca::angles<quad> one;
  one.count = 1;
  EXPECT_EQ(refused(orbisca::sphere::graded_lens(1, 1, 1, 0.5), one),
            "number of angles out of range: it must lie in 2 ... 1000000 (read 1)");
}

}  // namespace
