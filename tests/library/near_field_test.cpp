// The near field against physics and against the far field's own method:
// the exterior coefficients of its regular solution against the pairwise
// product's, the incident wave where the sphere has index 1, tangential E and
// H continuous across every interface, the far-field amplitudes far away,
// and the same bits whatever the threads.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "orbisca/near_field.hpp"
#include "orbisca/scattering.hpp"

namespace {

using namespace orbisca;

#if ORBISCA_HAVE_X87
using near_field_reals = ::testing::Types<ddouble::dd, quadruple_precision::quad>;
#else
using near_field_reals = ::testing::Types<ddouble::dd>;
#endif

template <class R>
class NearField : public ::testing::Test {};
TYPED_TEST_SUITE(NearField, near_field_reals);

number decimal(const char* text) { return number::decimal(text); }

// The value of a double-word to about 32 digits, as a long double pair
// difference is taken part by part.
template <class R>
double difference(const R& x, const R& y) {
  const R d = x - y;
  return double(d.hi) + double(d.lo);
}
template <class R>
double value(const R& x) {
  return double(x.hi) + double(x.lo);
}

template <class R>
double distance(const complex_number<R>& x, const complex_number<R>& y) {
  return std::hypot(difference(x.re, y.re), difference(x.im, y.im));
}

// The spheres: Bohren & Huffman's, three shells of strong contrast, and the
// graded lens of 64 shells at X = 50.
std::vector<sphere> spheres() {
  return {sphere::layered({{decimal("0.525"), decimal("1.55")}}, decimal("0.6328")),
          sphere::layered({{decimal("0.3"), decimal("2.5")}, {decimal("0.7"), decimal("1.2")}, {decimal("1.1"), decimal("1.8")}},
                          decimal("0.9")),
          sphere::graded_lens(decimal("3.9788735772973836"), decimal("1"), 6, decimal("0.5"))};
}

TYPED_TEST(NearField, ExteriorCoefficientsAreThoseOfThePairwiseProduct) {
  using R = TypeParam;
  for (const sphere& body : spheres()) {
    angles<R> one;
    one.list = {number(0.0)};
    const scattering<R> far = scatter<R>(body, one);
    const near_field_values<R> nf = near_field<R>(body, {{0.0, 0.0, 0.0}});
    ASSERT_GE(nf.a.size(), far.a.size()) << "the near field sums further than the far field";
    double worst = 0;
    for (std::size_t n = 0; n < far.a.size(); ++n)
      worst = std::max({worst, distance(far.a[n], nf.a[n]), distance(far.b[n], nf.b[n])});
    EXPECT_LT(worst, 1e-28) << "X = " << far.size_parameter;
  }
}

// Points as decimal texts: the shells of index 1 everywhere leave the
// incident wave, inside, on a boundary, at the centre and outside.
TYPED_TEST(NearField, IndexOneEverywhereLeavesTheIncidentWave) {
  using R = TypeParam;
  using std::cos;
  using std::sin;
  const sphere body = sphere::layered({{decimal("0.5"), number(1.0)}, {decimal("1.0"), number(1.0)}}, decimal("0.5"));
  const std::vector<std::array<const char*, 3>> texts = {
      {"0.1", "0.2", "0.3"}, {"0.3", "-0.6", "0.7"}, {"0", "0", "0"}, {"0", "0.5", "0"}, {"1.2", "0", "-0.4"}, {"0", "0", "-0.95"}};
  std::vector<point> points;
  for (const auto& t : texts) points.push_back({decimal(t[0]), decimal(t[1]), decimal(t[2])});
  const near_field_values<R> nf = near_field<R>(body, points);
  const R k = (2.0f * pi_of<R>(model{})) / working_value<R>(decimal("0.5"));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const R kz = k * working_value<R>(points[i].z);
    const complex_number<R> wave{cos(kz), sin(kz)}, zero{R(0.0), R(0.0)};
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(distance(nf.E[i][c], c == 0 ? wave : zero), 1e-29) << "E" << c << " at point " << i;
      EXPECT_LT(distance(nf.H[i][c], c == 1 ? wave : zero), 1e-29) << "H" << c << " at point " << i;
    }
  }
}

// The decimal text of integer·10^-scale.
std::string decimal_text(__int128 v, int scale) {
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v > 0);
  while (int(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - scale, '.');
  return (negative ? "-" : "") + digits;
}

// The point at radius (r·10^30 + shift)·10^-30 in the direction (dx, dy,
// dz)/100, a unit vector.
point on_sphere(const char* r_times_10_30, int shift, int dx, int dy, int dz) {
  __int128 r = 0;
  for (const char* c = r_times_10_30; *c; ++c) r = 10 * r + (*c - '0');
  r += shift;
  return {decimal(decimal_text(r * dx, 32).c_str()), decimal(decimal_text(r * dy, 32).c_str()),
          decimal(decimal_text(r * dz, 32).c_str())};
}

// E - (E·n)n with n the point's own direction in the working real.
template <class R>
field_vector<R> tangential(const field_vector<R>& v, const point& p) {
  using std::sqrt;
  const R x = working_value<R>(p.x), y = working_value<R>(p.y), z = working_value<R>(p.z);
  const R r = sqrt((x * x + y * y) + z * z);
  const R n[3] = {x / r, y / r, z / r};
  field_vector<R> t = v;
  for (R complex_number<R>::*part : {&complex_number<R>::re, &complex_number<R>::im}) {
    const R normal = (v[0].*part * n[0] + v[1].*part * n[1]) + v[2].*part * n[2];
    for (int c = 0; c < 3; ++c) t[c].*part = v[c].*part - normal * n[c];
  }
  return t;
}

// Tangential E and H continuous across each interface: points 10^-30 µm
// inside and outside it, in three directions (|E| there is of order one to
// ten, its gradient of order k|E|, so the fields of the two points differ by
// less than 10^-28).
TYPED_TEST(NearField, TangentialFieldsAreContinuousAcrossEveryInterface) {
  using R = TypeParam;
  struct interface_case {
    sphere body;
    std::vector<const char*> radii;  // ·10^-30 µm
  };
  const std::vector<interface_case> cases = {
      {spheres()[0], {"525000000000000000000000000000"}},
      {spheres()[1], {"300000000000000000000000000000", "700000000000000000000000000000", "1100000000000000000000000000000"}},
      // The 64-shell lens: its second boundary, one in the middle and its surface.
      {spheres()[2],
       {"124339799290543237500000000000", "1989436788648691800000000000000", "3978873577297383600000000000000"}}};
  const int directions[3][3] = {{48, 36, 80}, {0, 28, -96}, {-60, 0, 80}};
  for (const interface_case& c : cases)
    for (const char* r : c.radii) {
      std::vector<point> points;
      for (const auto& d : directions)
        for (int side : {-1, 1}) points.push_back(on_sphere(r, side, d[0], d[1], d[2]));
      const near_field_values<R> nf = near_field<R>(c.body, points);
      for (std::size_t i = 0; i < points.size(); i += 2) {
        const field_vector<R> Ein = tangential(nf.E[i], points[i]), Eout = tangential(nf.E[i + 1], points[i + 1]);
        const field_vector<R> Hin = tangential(nf.H[i], points[i]), Hout = tangential(nf.H[i + 1], points[i + 1]);
        for (int k = 0; k < 3; ++k) {
          EXPECT_LT(distance(Ein[k], Eout[k]), 1e-26) << "E" << k << " at r = " << r << "e-30, point " << i;
          EXPECT_LT(distance(Hin[k], Hout[k]), 1e-26) << "H" << k << " at r = " << r << "e-30, point " << i;
        }
      }
    }
}

// The interface cases above hold only if the two sides belong to different
// shells: the normal component of E jumps there by the ratio of the indices
// squared (n_out² E_r,out = n_in² E_r,in), which the same points show.
TYPED_TEST(NearField, NormalDisplacementIsContinuousAtTheSurface) {
  using R = TypeParam;
  const std::vector<point> points = {on_sphere("525000000000000000000000000000", -1, 48, 36, 80),
                                     on_sphere("525000000000000000000000000000", 1, 48, 36, 80)};
  const near_field_values<R> nf = near_field<R>(spheres()[0], points);
  const auto radial = [&](std::size_t i) {
    complex_number<R> s{R(0.0), R(0.0)};
    const double n[3] = {0.48, 0.36, 0.8};
    for (int c = 0; c < 3; ++c) s = {s.re + nf.E[i][c].re * n[c], s.im + nf.E[i][c].im * n[c]};
    return s;
  };
  const complex_number<R> in = radial(0), out = radial(1);
  const double m2 = 1.55 * 1.55;
  EXPECT_NEAR(value(in.re) * m2, value(out.re), 1e-12 * std::fabs(value(out.re)));
  EXPECT_NEAR(value(in.im) * m2, value(out.im), 1e-12 * std::fabs(value(out.im)));
  EXPECT_GT(std::hypot(value(in.re) - value(out.re), value(in.im) - value(out.im)), 0.1);
}

// Far away the scattered field is the far field's: E_θ,s -> cos φ·S2·e^(ikr)/(-ikr)
// and E_φ,s -> -sin φ·S1·e^(ikr)/(-ikr) (Bohren & Huffman 4.74), to within
// the next order of 1/(kr) (about lmax²/(kr) relative).
TYPED_TEST(NearField, FarAwayTheScatteredFieldIsTheFarField) {
  using R = TypeParam;
  using std::cos;
  using std::sin;
  const sphere body = spheres()[0];
  // r = 2000 µm in the direction (0.48, 0.36, 0.8): θ = 36.87°, φ = 36.87°.
  const point p = {decimal("960"), decimal("720"), decimal("1600")};
  const near_field_values<R> nf = near_field<R>(body, {p});
  angles<R> at;
  at.list = {decimal("36.869897645844021296855612559093")};  // arccos(0.8) in degrees
  const scattering<R> far = scatter<R>(body, at);
  const double k = 2 * M_PI / 0.6328, r = 2000, kr = k * r;
  const std::complex<double> factor = std::exp(std::complex<double>(0, kr)) / std::complex<double>(0, -kr);
  const std::complex<double> S1(value(far.S1[0].re), value(far.S1[0].im)), S2(value(far.S2[0].re), value(far.S2[0].im));
  const double ct = 0.8, st = 0.6, cp = 0.8, sp = 0.6;
  const std::complex<double> Et = cp * S2 * factor, Ep = -sp * S1 * factor;
  // θ̂ = (cos θ cos φ, cos θ sin φ, -sin θ), φ̂ = (-sin φ, cos φ, 0).
  const std::complex<double> expected[3] = {ct * cp * Et - sp * Ep, ct * sp * Et + cp * Ep, -st * Et};
  const std::complex<double> incident = std::exp(std::complex<double>(0, k * 1600));
  const double tolerance = 3.0 * far.lmax * far.lmax / kr * std::abs(S1) / kr;
  for (int c = 0; c < 3; ++c) {
    std::complex<double> scattered(value(nf.E[0][c].re), value(nf.E[0][c].im));
    if (c == 0) scattered -= incident;
    EXPECT_LT(std::abs(scattered - expected[c]), tolerance) << "E" << c << ": " << scattered << " against " << expected[c];
  }
}

TYPED_TEST(NearField, ThreadsGiveTheSameBits) {
  using R = TypeParam;
  std::vector<point> points;
  for (int i = 0; i < 70; ++i) points.push_back({number(0.05 * i - 1.7), number(0.1), number(2.0 - 0.05 * i)});
  const sphere body = spheres()[2];
  const near_field_values<R> one = near_field<R>(body, points, {}, 1), three = near_field<R>(body, points, {}, 3);
  const auto same = [](const R& x, const R& y) { return x.hi == y.hi && x.lo == y.lo; };
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(same(one.E[i][c].re, three.E[i][c].re) && same(one.E[i][c].im, three.E[i][c].im)) << i;
      EXPECT_TRUE(same(one.H[i][c].re, three.H[i][c].re) && same(one.H[i][c].im, three.H[i][c].im)) << i;
    }
}

// Mirror images share their sums (a grid symmetric about an axis computes
// half of them): each point's field is the same bits as when it is computed
// alone, and the mirror's components are exact sign flips.
TYPED_TEST(NearField, MirrorImagesAreTheSameBitsAsAlone) {
  using R = TypeParam;
  const sphere body = spheres()[2];
  std::vector<point> points;
  for (const char* x : {"0.7", "-0.7"})
    for (const char* y : {"0.2", "-0.2"}) points.push_back({decimal(x), decimal(y), decimal("3.1")});
  points.push_back({decimal("-0.7"), decimal("0.2"), decimal("4.5")});  // outside
  points.push_back({decimal("0.7"), decimal("0.2"), decimal("4.5")});
  const near_field_values<R> together = near_field<R>(body, points, {}, 2);
  const auto same = [](const R& x, const R& y) { return x.hi == y.hi && x.lo == y.lo; };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const near_field_values<R> alone = near_field<R>(body, {points[i]});
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(same(together.E[i][c].re, alone.E[0][c].re) && same(together.E[i][c].im, alone.E[0][c].im)) << i;
      EXPECT_TRUE(same(together.H[i][c].re, alone.H[0][c].re) && same(together.H[i][c].im, alone.H[0][c].im)) << i;
    }
  }
  // x -> -x: E_x, H_y, H_z keep their sign (the incident E is along x, and
  // the sphere and the wave are symmetric under it), E_y, E_z and H_x flip.
  const int keeps_E[3] = {1, -1, -1}, keeps_H[3] = {-1, 1, 1};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(value(together.E[0][c].re), keeps_E[c] * value(together.E[2][c].re)) << "E" << c;
    EXPECT_EQ(value(together.H[0][c].im), keeps_H[c] * value(together.H[2][c].im)) << "H" << c;
  }
}

TEST(NearFieldInput, RefusesTheDialoguesModelAndFarPoints) {
  const sphere body = spheres()[0];
  EXPECT_THROW(near_field<ddouble::dd>(body, {{0.0, 0.0, 0.0}}, model::dialogue()), invalid_input);
  EXPECT_THROW(near_field<ddouble::dd>(body, {{0.0, 0.0, 1e5}}), invalid_input);
  EXPECT_NO_THROW(near_field<ddouble::dd>(body, {{0.0, 0.0, 1e3}}));
}

}  // namespace

namespace {

// Absorbing spheres in a medium: the same sphere without absorption as the
// real spheres' method gives it, the exterior coefficients of the far
// field's absorbing method, tangential continuity across absorbing shells,
// a medium scaled away, and a thick metal that hides its inside.
template <class R>
class AbsorbingNearField : public ::testing::Test {};
TYPED_TEST_SUITE(AbsorbingNearField, near_field_reals);

absorbing_sphere three_absorbing_shells() {
  return absorbing_sphere::layered({{decimal("0.3"), decimal("1.5"), decimal("0.5")},
                                    {decimal("0.7"), decimal("2"), decimal("0.01")},
                                    {decimal("1.1"), decimal("1.3"), decimal("2")}},
                                   decimal("0.9"));
}

TYPED_TEST(AbsorbingNearField, WithoutAbsorptionItIsTheRealSpheresField) {
  using R = TypeParam;
  const sphere real = spheres()[1];
  std::vector<absorbing_shell> shells;
  for (const shell& s : real.shells) shells.push_back({s.outer_radius, s.index, 0.0});
  const absorbing_sphere same = absorbing_sphere::layered(shells, real.wavelength);
  const std::vector<point> points = {{0.0, 0.0, 0.0}, {0.1, 0.05, 0.2}, {0.2, -0.4, 0.3}, {0.0, 0.9, 0.1},
                                     {0.0, 0.0, decimal("1.1")}, {1.5, 0.3, -0.2}};
  const near_field_values<R> x = near_field<R>(real, points), y = near_field<R>(same, points);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(distance(x.E[i][c], y.E[i][c]), 1e-28) << "E" << c << " at point " << i;
      EXPECT_LT(distance(x.H[i][c], y.H[i][c]), 1e-28) << "H" << c << " at point " << i;
    }
}

TYPED_TEST(AbsorbingNearField, ExteriorCoefficientsAreTheFarFieldsAndTheMediumScalesAway) {
  using R = TypeParam;
  const absorbing_sphere in_water = absorbing_sphere::layered(
      {{decimal("0.2"), decimal("1.5"), decimal("0.1")}, {decimal("0.5"), decimal("0.2"), decimal("3.5")}},
      decimal("0.6"), decimal("1.25"));
  // The same sphere in vacuum: indices and wavelength divided by 1.25.
  const absorbing_sphere scaled = absorbing_sphere::layered(
      {{decimal("0.2"), decimal("1.2"), decimal("0.08")}, {decimal("0.5"), decimal("0.16"), decimal("2.8")}},
      decimal("0.48"));
  angles<R> one;
  one.list = {number(0.0)};
  const absorbing_scattering<R> far = scatter<R>(in_water, one);
  const std::vector<point> points = {{0.0, 0.0, 0.1}, {0.3, 0.1, 0.2}, {0.0, 0.0, decimal("0.5")}, {0.4, 0.3, 0.6}};
  const near_field_values<R> x = near_field<R>(in_water, points), y = near_field<R>(scaled, points);
  double worst = 0;
  for (std::size_t n = 0; n < far.a.size(); ++n)
    worst = std::max({worst, distance(far.a[n], x.a[n]), distance(far.b[n], x.b[n])});
  EXPECT_LT(worst, 1e-28);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      EXPECT_LT(distance(x.E[i][c], y.E[i][c]), 1e-28) << "E" << c << " at point " << i;
      EXPECT_LT(distance(x.H[i][c], y.H[i][c]), 1e-28) << "H" << c << " at point " << i;
    }
}

TYPED_TEST(AbsorbingNearField, TangentialFieldsAreContinuousAcrossAbsorbingShells) {
  using R = TypeParam;
  const absorbing_sphere body = three_absorbing_shells();
  const int directions[2][3] = {{48, 36, 80}, {0, 28, -96}};
  for (const char* r : {"300000000000000000000000000000", "700000000000000000000000000000",
                        "1100000000000000000000000000000"}) {
    std::vector<point> points;
    for (const auto& d : directions)
      for (int side : {-1, 1}) points.push_back(on_sphere(r, side, d[0], d[1], d[2]));
    const near_field_values<R> nf = near_field<R>(body, points);
    for (std::size_t i = 0; i < points.size(); i += 2) {
      const field_vector<R> Ein = tangential(nf.E[i], points[i]), Eout = tangential(nf.E[i + 1], points[i + 1]);
      const field_vector<R> Hin = tangential(nf.H[i], points[i]), Hout = tangential(nf.H[i + 1], points[i + 1]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_LT(distance(Ein[k], Eout[k]), 1e-26) << "E" << k << " at r = " << r << "e-30";
        EXPECT_LT(distance(Hin[k], Hout[k]), 1e-26) << "H" << k << " at r = " << r << "e-30";
      }
    }
  }
}

// A sphere of radius 10 µm with κ = 1 at λ = 0.5 µm (κ·k·a = 126), light
// entering at z = -a: just inside, the field is the plane interface's,
// E = 2/(1 + m) (Fresnel, normal incidence; the sphere is locally flat at
// k·a = 126), and inward it falls as e^(-κ·k·depth) (Beer-Lambert): 10^-27
// at the middle of the path, 10^-55 at the centre, finite everywhere.  The
// curved surface makes the wave converge towards its paraxial focus at
// f = n·a/(2(n - 1)) = 15 µm behind it, which raises the amplitude at depth d
// by at most f/(f - d) over the plane wave's.
TYPED_TEST(AbsorbingNearField, AThickAbsorberDampsAsBeerAndLambertSay) {
  using R = TypeParam;
  const absorbing_sphere body = absorbing_sphere::layered({{decimal("10"), decimal("1.5"), decimal("1")}}, decimal("0.5"));
  const near_field_values<R> nf = near_field<R>(body, {{0.0, 0.0, decimal("-10")}, {0.0, 0.0, decimal("-5")},
                                                       {0.0, 0.0, 0.0}, {0.0, 0.0, decimal("10.01")}});
  const auto size = [](const complex_number<R>& v) { return std::hypot(value(v.re), value(v.im)); };
  const double fresnel = 2 / std::abs(std::complex<double>(2.5, 1)), kappa_k = 2 * M_PI / 0.5;
  EXPECT_NEAR(size(nf.E[0][0]), fresnel, 1e-3);
  for (const auto& [i, depth] : {std::pair{1, 5.0}, std::pair{2, 10.0}}) {
    const double gain = size(nf.E[i][0]) / size(nf.E[0][0]) / std::exp(-kappa_k * depth);
    EXPECT_GE(gain, 1.0) << "depth " << depth;
    EXPECT_LE(gain, 15 / (15 - depth)) << "depth " << depth;
  }
  for (const auto& v : nf.E)
    for (const auto& c : v) EXPECT_TRUE(std::isfinite(value(c.re)) && std::isfinite(value(c.im)));
}

}  // namespace
