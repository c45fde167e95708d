// orbisca-reference: an independent solution of the stepped lens that orbisca
// and orbisca-ext compute, for checking their tables; with --model physical,
// of the physical sphere that orbisca-cli computes by default.
//
// Dialogue model (the default): the same sphere as the programs: 2^mp shells
// of equal thickness, the index of each taken at its middle radius,
// k = 2·pii/wl with the binary32 π, the same series length lmax and the same
// 1801 angles.  Physical model: the typed decimals themselves (0.6328 is
// 6328/10000), π correctly rounded, the series summed to convergence (below).
// Different route from the programs in both: every quantity in MPFR (256 bits
// unless --bits says otherwise), the Riccati–Bessel functions themselves (not
// their logarithmic derivatives) at every order and every boundary, the field
// carried shell by shell (not a product of interface matrices), the sine,
// cosine of every argument correctly rounded by MPFR.
//
//   ψ_n(z) = z·j_n(z), χ_n(z) = -z·y_n(z), ψ₀ = sin z, χ₀ = cos z,
//   R_{n+1} = (2n+1)/z·R_n - R_{n-1},  R_n' = R_{n-1} - n/z·R_n,
//   ψ_n χ_n' - ψ_n' χ_n = -1.
//
// χ runs upward (it dominates).  ψ runs downward (Miller) from an order N far
// above max(lmax, z), then is scaled to sin z or sin z/z - cos z: the error of
// ψ_n is (ψ_N/χ_N)·χ_n/ψ_n ≈ (χ_n/χ_N)², so N is the first order where χ_N
// exceeds every |χ_n|, n <= lmax, by 2^(bits/2 + 32).  A second start, where
// χ has grown by another 2^64, must give the same ψ to working precision; the
// Wronskian must be -1 to working precision.  Either failure stops the run.
// Nothing divides by sin z or cos z, so arguments at or next to multiples of
// π/2 (where one of them vanishes) cost no digits.
//
// Usage: orbisca-reference [--model dialogue] [options] [input-file]   (stdin without a file)
//   The input is the six lines the programs read: radius, f, mp, wavelength,
//   first angle, last angle (Fortran real field: "5." is 5, "5" is 0.000005).
//   --bits B        MPFR precision (default 256)
//   --lmax N        series length (default: the programs' rule)
//   --table FILE    the table in the format of OUT.DAT ("-": standard output)
//   --precise FILE  angle and the three intensities to 30 significant digits
//   --efficiencies FILE  Qext, Qsca, Qback, g (Bohren & Huffman 4.61, 4.62,
//                   4.82) to 30 significant digits, one "name = value" a line
//   (without --table or --precise the OUT.DAT table goes to standard output)
// Diagnostics that put one ingredient of the programs' method or arithmetic
// into this solution, to tell which one costs digits:
//   --log-derivative-start N   ψ from ψ'/ψ run down from 0 at order N, as the
//                              programs do (their N is the "lstart" they report)
//   --round-data B             indices, size parameters and cos θ rounded to
//                              B significant bits (64: x87 extended, 106: quad)
//
// Usage: orbisca-reference --model physical SPHERE --wavelength WL [options]
//   SPHERE is the graded lens, --radius A --focal F --mp MP: 2^MP shells of
//   equal thickness, shell m (from the centre) of outer radius m·A/2^MP and
//   index sqrt(1 + F² - ρ²)/|F| at its middle radius ρ·A, ρ = (m - 1/2)/2^MP;
//   or --shells FILE: one shell a line from the centre outward, its outer
//   radius in microns, its real index n and optionally κ, the index being
//   n + iκ (blank lines and text after '#' ignored); or --radius R
//   --index n[,κ]: the homogeneous sphere.  The medium has index 1 (or
//   --medium N), WL is the wavelength in vacuum, k = 2πN/WL.  Every number is
//   a decimal read exactly (then rounded once to the working precision).
//   Real route and complex route: a sphere that names no κ, no --index and
//   no --medium is solved in MPFR's real numbers and prints what it always
//   did; one that names any of them (even κ = 0 or N = 1) is solved in MPC's
//   complex numbers (κ >= 0 absorbs, Bohren & Huffman's e^(-iωt)), see "the
//   complex route" below, and its --efficiencies adds Qabs, Qpr, Cext, Csca,
//   Cabs, Cback.  Without MPC at build time the complex route is refused.
//   --angles FIRST:LAST[:COUNT]  angle n = FIRST + (n-1)·(LAST-FIRST)/(COUNT-1)
//                   degrees, n = 1 ... COUNT (default 0:180:1801, COUNT 1801)
//   --angles A,B,...  these angles in degrees
//   --terms N       sum exactly N orders (default: to convergence)
//   --bits B        MPFR precision, at least 256 (default 256)
//   --efficiencies FILE  "name = value" lines: Qext, Qsca, Qback, g to 45
//                   significant digits, then terms (the orders summed) and
//                   size_parameter (k·outer radius, 45 digits), then Qpr =
//                   Qext - g·Qsca, and Cext, Csca, Cabs, Cback = π·r²·Q in
//                   µm² (r the outer radius), 45 digits each (Cabs 0 on the
//                   real route); the complex route adds Qabs (0 exactly
//                   without κ) after size_parameter
//   --amplitudes FILE  CSV: angle,S1_re,S1_im,S2_re,S2_im,S1sq,S2sq, one row
//                   per angle, 45 significant digits: the angle (the exact
//                   grid value), Bohren & Huffman's S1, S2 (4.74, with a_n,
//                   b_n of 4.53, ξ = ψ - iχ), S1sq = |S1|², S2sq = |S2|²
//                   (absolute, not normalised)
//   --coefficients FILE  CSV: n,a_re,a_im,b_re,b_im, one row per order of the
//                   series summed, 45 significant digits (real indices only)
//   --field POINTS --field-out FILE  the near field at the points of POINTS,
//                   one a line, "x y z" in microns, the sphere's centre at the
//                   origin (decimals read exactly; blank lines and text after
//                   '#' ignored).  FILE is the CSV
//                   x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,
//                   Hy_re,Hy_im,Hz_re,Hz_im,E2 (one header line), one row per
//                   point: its coordinates as typed, then the Cartesian
//                   components of the total E and H to 45 significant digits,
//                   and E2 = |Ex|² + |Ey|² + |Ez|².  Bohren & Huffman's
//                   e^(-iωt); the incident wave E = x̂·e^(ikz) travels along +z;
//                   H is in units of k/(ωμ), so the incident H is ŷ·e^(ikz).
//                   Outside the sphere incident plus scattered, inside the
//                   field of the shell holding the point, r_(l-1) < r <= r_l
//                   (a point on an interface belongs to the shell inside it).
//                   Each point's series is summed to convergence (or --terms);
//                   every component is checked to 2^-(B-40) of the point's
//                   scale, and one within that of 0 prints as 0 (see "the near
//                   field" below).  Any sphere: a --medium, and with a κ > 0
//                   in some shell the field is computed in MPC's complex
//                   numbers (inside a shell of relative index m = (n + iκ)/N
//                   the H expansion carries the factor m), at up to 20000
//                   bits beyond B for the absorbing shells (see "the near
//                   field in absorbing shells" below); a sphere without κ > 0
//                   has the real field's digits, whatever its route
//   (without any of these the amplitudes go to standard output; "-" is
//   standard output; an existing file is replaced whole or not at all)
//   The whole solution is computed at B and at B + 64 bits and the second
//   printed; every printed digit is checked (see run_physical), or the run
//   stops.  The complex route computes at B + (the bits its absorbing shells
//   may cost) and 64 more, checks the digits to B, and tries again with more
//   bits when the two disagree (see run_absorbing); so does the near field
//   of a sphere with absorbing shells.  The orders summed and the checks are
//   reported on standard error.
//   Limits: those of orbisca-cli's input (lengths 1e-100 ... 1e100 microns,
//   0 < |F| <= 5, MP 0 ... 9, 1 ... 512 shells, positive indices, angles
//   within ±1e6 degrees, at most 10^6 of them), κ >= 0, N > 0, every
//   argument |m|·2π·r/WL in the sphere at most 20000, and at most 2^20 bits
//   of working precision; --field: at most 10^6 points, coordinates within
//   ±1e100 microns, each point's argument |m|·2π·r/WL at most 10^6, and
//   at most 20000 bits beyond B for the absorbing shells (2·κ_l·2π·r_l/WL/ln 2
//   + 64 for the largest κ_l·r_l outside the core).
//
// Exit status: 0 done; 1 an output could not be written (an existing file
// kept); 2 bad usage or input out of range (one line on standard error,
// nothing written); 3 a check failed: the Riccati–Bessel checks, or in the
// physical model a value not finite, the two precisions disagreeing, or a
// 45th digit not settled (nothing written in the physical model).
#include <mpfr.h>
#ifdef ORBISCA_REFERENCE_HAVE_MPC
#include <mpc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/dialogue/console.hpp"  // quoted_excerpt, for the texts a message shows

namespace {

using orbisca::quoted_excerpt;

mpfr_prec_t bits = 256;

// An MPFR number at the working precision.
class real {
 public:
  real() { mpfr_init2(v_, bits); mpfr_set_zero(v_, 1); }
  real(double d) { mpfr_init2(v_, bits); mpfr_set_d(v_, d, MPFR_RNDN); }  // exact
  real(const real& o) { mpfr_init2(v_, bits); mpfr_set(v_, o.v_, MPFR_RNDN); }
  real& operator=(const real& o) { mpfr_set(v_, o.v_, MPFR_RNDN); return *this; }
  ~real() { mpfr_clear(v_); }
  mpfr_ptr operator*() { return v_; }
  mpfr_srcptr operator*() const { return v_; }
 private:
  mpfr_t v_;
};

constexpr mpfr_rnd_t N = MPFR_RNDN;

real operator+(const real& a, const real& b) { real r; mpfr_add(*r, *a, *b, N); return r; }
real operator-(const real& a, const real& b) { real r; mpfr_sub(*r, *a, *b, N); return r; }
real operator*(const real& a, const real& b) { real r; mpfr_mul(*r, *a, *b, N); return r; }
real operator/(const real& a, const real& b) { real r; mpfr_div(*r, *a, *b, N); return r; }
real sqrt(const real& a) { real r; mpfr_sqrt(*r, *a, N); return r; }
real abs(const real& a) { real r; mpfr_abs(*r, *a, N); return r; }
bool operator<(const real& a, const real& b) { return mpfr_less_p(*a, *b); }

[[noreturn]] void fail(const std::string& message, int status = 2) {
  std::cerr << "orbisca-reference: " << message << '\n';
  std::exit(status);
}

// ---- input: the Fortran real field (f14.6) and integer field (I8) ----------

std::string field(const std::string& line, std::size_t width) {
  std::string text;
  for (char c : line.substr(0, std::min(width, line.size()))) {
    if (c == ',') break;
    if (c != ' ' && c != '\t' && c != '\r') text += c;
  }
  return text;
}

// Digits with an optional point and exponent (E, D, either case, or a sign
// after the digits); without a point the value is scaled by 10^-6.
double read_real(const std::string& line) {
  std::string t = field(line, 14);
  if (t.empty()) return 0;
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  std::size_t e = t.find_first_of("EeDd+-", i);
  std::string mantissa = t.substr(0, e), exponent = e == std::string::npos ? "0" : t.substr(e);
  if (!exponent.empty() && std::string("EeDd").find(exponent[0]) != std::string::npos) exponent.erase(0, 1);
  long shift = 0;
  try {
    std::size_t used = 0;
    shift = std::stol(exponent, &used);
    if (used != exponent.size()) throw std::invalid_argument("exponent");
  } catch (const std::exception&) {
    fail("bad real field: " + line);
  }
  if (mantissa.find('.') == std::string::npos) shift -= 6;
  const std::string decimal = mantissa + "e" + std::to_string(shift);
  char* end = nullptr;
  const double v = std::strtod(decimal.c_str(), &end);  // correctly rounded, like the programs
  if (mantissa.size() == i || *end != '\0') fail("bad real field: " + line);
  return v;
}

int read_integer(const std::string& line) {
  const std::string t = field(line, 8);
  if (t.empty()) return 0;
  std::size_t used = 0;
  int v = 0;
  try { v = std::stoi(t, &used); } catch (const std::exception&) { used = 0; }
  if (used != t.size()) fail("bad integer field: " + line);
  return v;
}

// ---- Riccati–Bessel functions of one argument, orders 0 ... lmax ----------

struct riccati_bessel {
  std::vector<real> psi, dpsi, chi, dchi;
};

// Largest relative disagreement of the two Miller starts and largest |W + 1|
// seen over all arguments (as log2, for the closing report).
double worst_start_disagreement = -1e9, worst_wronskian = -1e9;

// ψ_0 ... ψ_lmax by the downward recurrence from order start (p_start = 1,
// p_start+1 = 0), scaled to ψ₀ = sin z or ψ₁ = sin z/z - cos z, the larger.
std::vector<real> miller_psi(const real& z, int lmax, int start) {
  const real inv_z = real(1) / z;
  real above(0), here(1), below, t;
  std::vector<real> p(lmax + 1);
  for (int n = start; n >= 1; --n) {
    mpfr_mul_ui(*t, *inv_z, 2 * n + 1, N);  // p_{n-1} = (2n+1)/z·p_n - p_{n+1}
    mpfr_mul(*t, *t, *here, N);
    mpfr_sub(*below, *t, *above, N);
    above = here;
    here = below;
    if (n - 1 <= lmax) p[n - 1] = here;
  }
  real s, c;
  mpfr_sin_cos(*s, *c, *z, N);
  const real psi0 = s, psi1 = s * inv_z - c;
  const real scale = abs(psi1) < abs(psi0) ? psi0 / p[0] : psi1 / p[1];
  for (auto& v : p) mpfr_mul(*v, *v, *scale, N);
  return p;
}

riccati_bessel riccati_bessel_at(const real& z, int lmax) {
  riccati_bessel rb;
  rb.chi.resize(lmax + 1);
  real s, c;
  mpfr_sin_cos(*s, *c, *z, N);
  const real inv_z = real(1) / z;
  rb.chi[0] = c;
  rb.chi[1] = c * inv_z + s;
  real largest(1), t;
  for (int n = 1; n < lmax; ++n) {
    mpfr_mul_ui(*t, *inv_z, 2 * n + 1, N);
    rb.chi[n + 1] = t * rb.chi[n] - rb.chi[n - 1];
  }
  for (const auto& v : rb.chi)
    if (largest < abs(v)) largest = abs(v);

  // Continue χ upward past lmax until it has grown by 2^(bits/2+32) (first
  // start) and by another 2^64 (second start).
  const long grow1 = bits / 2 + 32, grow2 = grow1 + 64;
  const long base = mpfr_get_exp(*largest);
  real previous = rb.chi[lmax - 1], current = rb.chi[lmax], next;
  int start1 = 0, start2 = 0;
  for (int n = lmax; start2 == 0; ++n) {
    mpfr_mul_ui(*t, *inv_z, 2 * n + 1, N);
    next = t * current - previous;
    previous = current;
    current = next;
    const long grown = mpfr_get_exp(*current) - base;
    if (start1 == 0 && grown >= grow1) start1 = n + 1;
    if (grown >= grow2) start2 = n + 1;
  }
  const std::vector<real> check = miller_psi(z, lmax, start1);
  rb.psi = miller_psi(z, lmax, start2);

  rb.dpsi.resize(lmax + 1);
  rb.dchi.resize(lmax + 1);
  rb.dpsi[0] = c;
  mpfr_neg(*rb.dchi[0], *s, N);
  for (int n = 1; n <= lmax; ++n) {
    mpfr_mul_ui(*t, *inv_z, n, N);
    rb.dpsi[n] = rb.psi[n - 1] - t * rb.psi[n];
    rb.dchi[n] = rb.chi[n - 1] - t * rb.chi[n];
  }

  // Checks: the two starts agree (relative to |ψ_n| + |ψ_n'|·z/(n+1), which
  // does not vanish and is about |ψ_n| where ψ no longer oscillates), the
  // Wronskian is -1.
  for (int n = 0; n <= lmax; ++n) {
    const real size = abs(rb.psi[n]) + abs(rb.dpsi[n]) * z / real(n + 1);
    const real disagreement = abs(check[n] - rb.psi[n]) / size;
    if (!mpfr_zero_p(*disagreement))
      worst_start_disagreement = std::max(worst_start_disagreement, double(mpfr_get_exp(*disagreement)));
    const real w = rb.psi[n] * rb.dchi[n] - rb.dpsi[n] * rb.chi[n] + real(1);
    if (!mpfr_zero_p(*w)) worst_wronskian = std::max(worst_wronskian, double(mpfr_get_exp(*w)));
  }
  return rb;
}

// The programs' ψ: ψ'/ψ = L_n run down from L_start = 0 by
// L_{n-1} = n/z - 1/(L_n + n/z), and ψ_n = ψ_{n-1}/(L_n + n/z) from ψ₀ = sin z.
void use_log_derivative_start(riccati_bessel& rb, const real& z, int start) {
  const int lmax = int(rb.psi.size()) - 1;
  std::vector<real> L(std::max(start, lmax) + 1);
  for (int n = start; n >= 2; --n) {
    const real al = real(n) / z;
    L[n - 1] = al - real(1) / (L[n] + al);
  }
  for (int n = 1; n <= lmax; ++n) {
    rb.psi[n] = rb.psi[n - 1] / (L[n] + real(n) / z);
    rb.dpsi[n] = L[n] * rb.psi[n];
  }
}

// ---- the sphere -------------------------------------------------------------

struct options {
  int lmax = 0;  // 0: the programs' rule
  int log_derivative_start = 0;
  mpfr_prec_t round_data = 0;
  std::string table, precise, efficiencies, input;
  // --model physical: the option texts, read once the working precision is known.
  bool physical = false;
  std::string radius, focal, mp, shells, wavelength, angles = "0:180:1801", terms, amplitudes, coefficients;
  std::string medium, index;  // --medium N, --index n[,kappa] (with --radius: a homogeneous sphere)
  std::string field, field_out;  // --field POINTS --field-out FILE: the near field
};

real rounded_to(const real& v, mpfr_prec_t p) {
  if (p == 0) return v;
  real r = v;
  mpfr_prec_round(*r, p, N);
  mpfr_prec_round(*r, bits, N);
  return r;
}

struct sphere {
  int mmax = 1, lmax = 0;
  std::vector<real> an, x, y;  // an[1 .. mmax+1], x, y[1 .. mmax]
};

// lmax = trunc(binary32(X + 4.315·X^0.3333 + 2)), the constants as binary32.
int series_length(const real& X) {
  real p, e(double(0.3333f));
  mpfr_pow(*p, *X, *e, N);
  const real q = X + real(double(4.315f)) * p + real(2);
  return int(std::trunc(mpfr_get_flt(*q, N)));
}

sphere build_sphere(double a, double f, int mp, double wl, const options& opt) {
  sphere s;
  s.mmax = 1 << mp;
  const real pii(3.1415927410125732), A(a), F2 = real(f) * real(f), k = real(2) * pii / real(wl);
  const real outer_term = (F2 + real(1)) / F2, inner_scale = A * A * F2;
  auto radius = [&](int m) { return real(m) * A / real(s.mmax); };
  s.an.resize(s.mmax + 2);
  s.x.resize(s.mmax + 1);
  s.y.resize(s.mmax + 1);
  for (int m = 1; m <= s.mmax; ++m) {
    const real rave = m == 1 ? radius(1) / real(2) : (radius(m) + radius(m - 1)) / real(2);
    s.an[m] = sqrt(outer_term - rave * rave / inner_scale);
  }
  s.an[s.mmax + 1] = real(1);
  for (int m = 1; m <= s.mmax; ++m) {
    s.x[m] = k * s.an[m + 1] * radius(m);
    s.y[m] = k * s.an[m] * radius(m);
  }
  s.lmax = opt.lmax > 0 ? opt.lmax : series_length(s.x[s.mmax]);
  for (int m = 1; m <= s.mmax + 1; ++m) s.an[m] = rounded_to(s.an[m], opt.round_data);
  for (int m = 1; m <= s.mmax; ++m) {
    s.x[m] = rounded_to(s.x[m], opt.round_data);
    s.y[m] = rounded_to(s.y[m], opt.round_data);
  }
  return s;
}

struct complex {
  real re, im;
};

// a_l, b_l (l = 1 ... lmax) of the whole sphere.  In shell m the radial
// function is u = A·ψ(ρ) + B·χ(ρ), in the core A = 1, B = 0.  At boundary m
// the a family has an(m)·u_in = an(m+1)·u_out, the b family
// u_in/an(m) = u_out/an(m+1), both u_in' = u_out'; with W = -1,
//   A' = χ(x)·u' - c·u·χ'(x),  B' = ψ'(x)·c·u - ψ(x)·u'.
// Outside, the coefficient is B/(B + iA) = (B² - iAB)/(A² + B²).
void coefficients(const sphere& s, const options& opt, std::vector<complex>& a, std::vector<complex>& b) {
  const int L = s.lmax;
  std::vector<real> Aa(L + 1, real(1)), Ba(L + 1, real(0)), Ab(Aa), Bb(Ba);
  real u, du;
  for (int m = 1; m <= s.mmax; ++m) {
    riccati_bessel in = riccati_bessel_at(s.y[m], L), out = riccati_bessel_at(s.x[m], L);
    if (opt.log_derivative_start > 0) {
      use_log_derivative_start(in, s.y[m], opt.log_derivative_start);
      use_log_derivative_start(out, s.x[m], opt.log_derivative_start);
    }
    const real ca = s.an[m] / s.an[m + 1], cb = s.an[m + 1] / s.an[m];
    for (int l = 1; l <= L; ++l) {
      for (int fam = 0; fam < 2; ++fam) {
        real& A = fam == 0 ? Aa[l] : Ab[l];
        real& B = fam == 0 ? Ba[l] : Bb[l];
        const real& c = fam == 0 ? ca : cb;
        mpfr_fmma(*u, *A, *in.psi[l], *B, *in.chi[l], N);
        mpfr_fmma(*du, *A, *in.dpsi[l], *B, *in.dchi[l], N);
        mpfr_mul(*u, *u, *c, N);
        mpfr_fmms(*A, *out.chi[l], *du, *u, *out.dchi[l], N);
        mpfr_fmms(*B, *out.dpsi[l], *u, *out.psi[l], *du, N);
      }
    }
  }
  a.assign(L + 1, complex{});
  b.assign(L + 1, complex{});
  for (int l = 1; l <= L; ++l) {
    for (int fam = 0; fam < 2; ++fam) {
      const real& A = fam == 0 ? Aa[l] : Ab[l];
      const real& B = fam == 0 ? Ba[l] : Bb[l];
      complex& out = fam == 0 ? a[l] : b[l];
      const real norm = A * A + B * B;
      out.re = B * B / norm;
      mpfr_neg(*out.im, *(A * B / norm), N);
    }
  }
}

// ---- sums over orders at every angle -----------------------------------------

struct intensities {
  real angle, pt1, pt2, pt3;
};

// The two amplitudes, Bohren & Huffman (4.74), unnormalised.
struct amplitudes {
  real s1r, s1i, s2r, s2i;
};

// The angular functions of Bohren & Huffman (4.47) at c = cos θ, order by
// order from π_0 = 0, π_1 = 1: at(l, c) forms τ_l = l·c·π_l - (l+1)·π_{l-1}
// and w_l = (2l+1)/(l(l+1)); step(l, c) moves on to
// π_{l+1} = ((2l+1)·c·π_l - (l+1)·π_{l-1})/l.
class angular_functions {
 public:
  real pi_prev, pi, tau, w;
  angular_functions() : pi_prev(0), pi(1) {}
  void at(int l, const real& c) {
    mpfr_mul_ui(*t_, *c, l, N);
    mpfr_mul(*t_, *t_, *pi, N);
    mpfr_mul_ui(*tau, *pi_prev, l + 1, N);
    mpfr_sub(*tau, *t_, *tau, N);
    mpfr_set_ui(*w, 2 * l + 1, N);
    mpfr_div_ui(*w, *w, l, N);
    mpfr_div_ui(*w, *w, l + 1, N);
  }
  void step(int l, const real& c) {
    mpfr_mul_ui(*t_, *c, 2 * l + 1, N);
    mpfr_mul(*t_, *t_, *pi, N);
    mpfr_mul_ui(*next_, *pi_prev, l + 1, N);
    mpfr_sub(*next_, *t_, *next_, N);
    mpfr_div_ui(*next_, *next_, l, N);
    pi_prev = pi;
    pi = next_;
  }

 private:
  real t_, next_;
};

// S1 = Σ w_l (a_l π_l + b_l τ_l), S2 = Σ w_l (a_l τ_l + b_l π_l), w_l = (2l+1)/(l(l+1)),
// π_1 = 1, π_0 = 0, τ_l = l·c·π_l - (l+1)·π_{l-1},
// π_{l+1} = ((2l+1)·c·π_l - (l+1)·π_{l-1})/l, with c = cos θ.
amplitudes amplitudes_at(const real& c, const std::vector<complex>& a, const std::vector<complex>& b) {
  const int L = int(a.size()) - 1;
  angular_functions f;
  real t;
  amplitudes s;
  for (int l = 1; l <= L; ++l) {
    f.at(l, c);
    const real wpi = f.w * f.pi, wtau = f.w * f.tau;
    mpfr_fmma(*t, *a[l].re, *wpi, *b[l].re, *wtau, N);
    mpfr_add(*s.s1r, *s.s1r, *t, N);
    mpfr_fmma(*t, *a[l].im, *wpi, *b[l].im, *wtau, N);
    mpfr_add(*s.s1i, *s.s1i, *t, N);
    mpfr_fmma(*t, *a[l].re, *wtau, *b[l].re, *wpi, N);
    mpfr_add(*s.s2r, *s.s2r, *t, N);
    mpfr_fmma(*t, *a[l].im, *wtau, *b[l].im, *wpi, N);
    mpfr_add(*s.s2i, *s.s2i, *t, N);
    f.step(l, c);
  }
  return s;
}

// The dialogue's angle: radians with the binary32 π.
intensities at_angle(const real& degrees, const std::vector<complex>& a, const std::vector<complex>& b,
                     const options& opt) {
  const real pii(3.1415927410125732);
  real c;
  mpfr_cos(*c, *(degrees * pii / real(180)), N);
  c = rounded_to(c, opt.round_data);
  const amplitudes s = amplitudes_at(c, a, b);
  intensities r;
  r.angle = degrees;
  r.pt1 = s.s1r * s.s1r + s.s1i * s.s1i;
  r.pt2 = s.s2r * s.s2r + s.s2i * s.s2i;
  r.pt3 = (r.pt1 + r.pt2) / real(2);
  return r;
}

// ---- efficiencies ---------------------------------------------------------------

// Bohren & Huffman (4.61), (4.62), (4.82), x the outer size parameter:
// Qext = 2/x² Σ(2n+1) Re(a+b), Qsca = 2/x² Σ(2n+1)(|a|²+|b|²),
// Qback = 1/x² |Σ(2n+1)(-1)^n (a-b)|², g·Qsca = 4/x² [Σ n(n+2)/(n+1)
// Re(a_n a*_{n+1} + b_n b*_{n+1}) + Σ (2n+1)/(n(n+1)) Re(a_n b*_n)].
struct efficiency_values {
  real qext, qsca, qback, g;
};

efficiency_values efficiencies_of(const std::vector<complex>& a, const std::vector<complex>& b, const real& x) {
  const int L = int(a.size()) - 1;
  real ext, sca, back_re, back_im, asym, w, t;
  for (int n = 1; n <= L; ++n) {
    mpfr_set_ui(*w, 2 * n + 1, N);
    ext = ext + w * (a[n].re + b[n].re);
    sca = sca + w * (a[n].re * a[n].re + a[n].im * a[n].im + b[n].re * b[n].re + b[n].im * b[n].im);
    if (n % 2 == 1) mpfr_neg(*w, *w, N);
    back_re = back_re + w * (a[n].re - b[n].re);
    back_im = back_im + w * (a[n].im - b[n].im);
    if (n < L) {
      mpfr_set_ui(*t, n * (n + 2), N);
      mpfr_div_ui(*t, *t, n + 1, N);
      asym = asym + t * (a[n].re * a[n + 1].re + a[n].im * a[n + 1].im + b[n].re * b[n + 1].re + b[n].im * b[n + 1].im);
    }
    mpfr_set_ui(*t, 2 * n + 1, N);
    mpfr_div_ui(*t, *t, n, N);
    mpfr_div_ui(*t, *t, n + 1, N);
    asym = asym + t * (a[n].re * b[n].re + a[n].im * b[n].im);
  }
  const real x2 = x * x;
  efficiency_values q;
  q.qext = real(2) * ext / x2;
  q.qsca = real(2) * sca / x2;
  q.qback = (back_re * back_re + back_im * back_im) / x2;
  q.g = real(4) * asym / (x2 * q.qsca);
  return q;
}

// ---- output -----------------------------------------------------------------

// Fortran E18.8: 0.dddddddd with E±ee, or ±eee without the letter beyond 99
// (asterisks beyond 999).
std::string e18_8(const real& v) {
  if (mpfr_zero_p(*v)) return std::string(4, ' ') + "0.00000000E+00";
  mpfr_exp_t e = 0;
  char* digits = mpfr_get_str(nullptr, &e, 10, 8, *v, N);
  std::string d = digits;
  mpfr_free_str(digits);
  const bool negative = d[0] == '-';
  if (negative) d.erase(0, 1);
  char exponent[24];
  if (std::labs(long(e)) > 999) return std::string(18, '*');
  if (std::labs(long(e)) <= 99)
    std::snprintf(exponent, sizeof exponent, "E%c%02ld", e < 0 ? '-' : '+', std::labs(long(e)));
  else
    std::snprintf(exponent, sizeof exponent, "%c%03ld", e < 0 ? '-' : '+', std::labs(long(e)));
  std::string text = std::string(negative ? "-" : "") + "0." + d + exponent;
  return std::string(18 - text.size(), ' ') + text;
}

std::string f14_1(const real& v) {
  char text[64];
  mpfr_snprintf(text, sizeof text, "%14.1Rf", *v);
  return text;
}

std::string precise(const real& v) {
  char text[80];
  mpfr_snprintf(text, sizeof text, "%.29Re", *v);
  return text;
}

void write_tables(const std::vector<intensities>& rows, const options& opt) {
  auto open = [](const std::string& name, std::ofstream& file) -> std::ostream& {
    if (name == "-") return std::cout;
    file.open(name, std::ios::binary);
    if (!file) fail("cannot write " + name, 1);
    return file;
  };
  const intensities& first = rows.front();
  const real scale = real(255) / first.pt1;
  std::ofstream table_file, precise_file;
  if (!opt.table.empty()) {
    std::ostream& out = open(opt.table, table_file);
    for (const auto& r : rows)
      out << f14_1(r.angle) << e18_8(r.pt1 * scale) << e18_8(r.pt2 * scale) << e18_8(r.pt3 * scale) << "\r\n";
  }
  if (!opt.precise.empty()) {
    std::ostream& out = open(opt.precise, precise_file);
    for (const auto& r : rows)
      out << f14_1(r.angle) << ' ' << precise(r.pt1 * scale) << ' ' << precise(r.pt2 * scale) << ' '
          << precise(r.pt3 * scale) << '\n';
  }
}

// An integer option: all of the text, within [least, most].
long integer_option(const std::string& option, const std::string& text, long least, long most) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) fail(option + ": not an integer: " + text);
  if (v < least || v > most)
    fail(option + " out of range: it must lie in " + std::to_string(least) + " ... " + std::to_string(most) +
         " (read " + text + ")");
  return v;
}

options parse_options(int argc, char** argv) {
  options opt;
  std::vector<std::string> dialogue_only, physical_only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(arg + " needs a value");
      return argv[++i];
    };
    constexpr long most = 2147483647L;
    if (arg == "--bits") bits = integer_option(arg, value(), 2, 1L << 20);
    else if (arg == "--model") {
      const std::string model = value();
      if (model != "dialogue" && model != "physical") fail("--model: dialogue or physical expected, read " + model);
      opt.physical = model == "physical";
    } else if (arg == "--lmax") opt.lmax = int(integer_option(arg, value(), -most, most)), dialogue_only.push_back(arg);
    else if (arg == "--table") opt.table = value(), dialogue_only.push_back(arg);
    else if (arg == "--precise") opt.precise = value(), dialogue_only.push_back(arg);
    else if (arg == "--efficiencies") opt.efficiencies = value();
    else if (arg == "--log-derivative-start")
      opt.log_derivative_start = int(integer_option(arg, value(), -most, most)), dialogue_only.push_back(arg);
    else if (arg == "--round-data") opt.round_data = integer_option(arg, value(), 0, 1L << 20), dialogue_only.push_back(arg);
    else if (arg == "--radius") opt.radius = value(), physical_only.push_back(arg);
    else if (arg == "--focal") opt.focal = value(), physical_only.push_back(arg);
    else if (arg == "--mp") opt.mp = value(), physical_only.push_back(arg);
    else if (arg == "--shells") opt.shells = value(), physical_only.push_back(arg);
    else if (arg == "--wavelength") opt.wavelength = value(), physical_only.push_back(arg);
    else if (arg == "--angles") opt.angles = value(), physical_only.push_back(arg);
    else if (arg == "--terms") opt.terms = value(), physical_only.push_back(arg);
    else if (arg == "--amplitudes") opt.amplitudes = value(), physical_only.push_back(arg);
    else if (arg == "--coefficients") opt.coefficients = value(), physical_only.push_back(arg);
    else if (arg == "--medium") opt.medium = value(), physical_only.push_back(arg);
    else if (arg == "--index") opt.index = value(), physical_only.push_back(arg);
    else if (arg == "--field") opt.field = value(), physical_only.push_back(arg);
    else if (arg == "--field-out") opt.field_out = value(), physical_only.push_back(arg);
    else if (!arg.empty() && arg[0] == '-' && arg != "-") fail("unknown option " + arg);
    else opt.input = arg, dialogue_only.push_back("an input file");
  }
  if (opt.physical) {
    if (!dialogue_only.empty()) fail(dialogue_only.front() + " belongs to the dialogue model, not to --model physical");
    if (opt.field.empty() != opt.field_out.empty()) fail("--field POINTS and --field-out FILE go together");
    if (opt.efficiencies.empty() && opt.amplitudes.empty() && opt.coefficients.empty() && opt.field_out.empty())
      opt.amplitudes = "-";
    if (opt.coefficients == "-" && (opt.efficiencies == "-" || opt.amplitudes == "-"))
      fail("--coefficients and another output would both write standard output");
    if (opt.field_out == "-" && (opt.efficiencies == "-" || opt.amplitudes == "-" || opt.coefficients == "-"))
      fail("--field-out and another output would both write standard output");
    if (opt.efficiencies == "-" && opt.amplitudes == "-") fail("--efficiencies and --amplitudes would both write standard output");
    if (bits < 256) fail("--bits must be at least 256 with --model physical");
    return opt;
  }
  if (!physical_only.empty()) fail(physical_only.front() + " needs --model physical");
  if (opt.table.empty() && opt.precise.empty() && opt.efficiencies.empty()) opt.table = "-";
  if (bits < 64) fail("--bits must be at least 64");
  return opt;
}

// ---- the physical model ------------------------------------------------------------

// An exact rational number (GMP): the typed decimals and the angles of a grid.
class rational {
 public:
  rational() { mpq_init(v_); }
  explicit rational(long n) { mpq_init(v_); mpq_set_si(v_, n, 1); }
  rational(const rational& o) { mpq_init(v_); mpq_set(v_, o.v_); }
  rational& operator=(const rational& o) { mpq_set(v_, o.v_); return *this; }
  ~rational() { mpq_clear(v_); }
  mpq_ptr operator*() { return v_; }
  mpq_srcptr operator*() const { return v_; }
 private:
  mpq_t v_;
};

rational operator+(const rational& a, const rational& b) { rational r; mpq_add(*r, *a, *b); return r; }
rational operator-(const rational& a, const rational& b) { rational r; mpq_sub(*r, *a, *b); return r; }
rational operator*(const rational& a, const rational& b) { rational r; mpq_mul(*r, *a, *b); return r; }
rational operator/(const rational& a, const rational& b) { rational r; mpq_div(*r, *a, *b); return r; }
bool operator<(const rational& a, const rational& b) { return mpq_cmp(*a, *b) < 0; }
rational abs(const rational& a) { rational r; mpq_abs(*r, *a); return r; }

// The rational correctly rounded to the working precision.
real to_real(const rational& q) { real r; mpfr_set_q(*r, *q, N); return r; }

// 10^e.
rational power_of_ten(long e) {
  rational r(1);
  mpz_ui_pow_ui(mpq_numref(*r), 10, (unsigned long)std::labs(e));
  if (e < 0) mpq_inv(*r, *r);
  return r;
}

// A typed decimal number, [+-]digits[.digits][(e|E)[+-]digits] (or .digits),
// read exactly: 0.6328 is 6328/10000, not its binary neighbour.  False when
// the text is no such number or its magnitude lies beyond 10^±10000.
bool read_decimal(const std::string& t, rational& q) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string digits;
  long fraction = 0;
  bool point = false, any = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit((unsigned char)t[i])) {
      any = true;
      if (point) ++fraction;
      if (!digits.empty() || t[i] != '0') digits += t[i];  // leading zeros change nothing
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative_exponent = t[i++] == '-';
    const std::size_t first = i;
    for (; i < t.size() && std::isdigit((unsigned char)t[i]); ++i)
      if (exponent < 100000000) exponent = 10 * exponent + (t[i] - '0');
    if (i == first) return false;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != t.size()) return false;
  if (digits.empty()) {
    mpq_set_ui(*q, 0, 1);
    return true;
  }
  exponent -= fraction;  // the value is digits·10^exponent
  const long magnitude = long(digits.size()) + exponent;
  if (magnitude > 10000 || magnitude < -10000 || digits.size() > 100000) return false;
  rational m;
  mpz_set_str(mpq_numref(*m), digits.c_str(), 10);
  q = m * power_of_ten(exponent);
  if (negative) mpq_neg(*q, *q);
  return true;
}

rational decimal_option(const std::string& option, const std::string& text) {
  rational q;
  if (!read_decimal(text, q)) fail(option + ": not a decimal number: " + text);
  return q;
}

std::string shown(const rational& q) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", mpq_get_d(*q));
  return text;
}

// The limits of orbisca-cli: lengths 1e-100 ... 1e100 microns, 0 < |f| <= 5,
// mp 0 ... 9, 1 ... 512 shells with positive indices, angles within ±1e6
// degrees, 1 ... 10^6 of them.  The reference adds its own bound on the
// largest argument of a Riccati–Bessel function in the sphere (the orders
// summed exceed it).
constexpr int most_shells = 512, most_angles = 1000000, most_terms = 1000000;
constexpr double most_argument = 20000;

void check_length(const std::string& what, const rational& v) {
  if (v < power_of_ten(-100) || power_of_ten(100) < v)
    fail(what + " out of range: it must lie in 1e-100 ... 1e+100 microns (read " + shown(v) + ")");
}

// A point of --field: its coordinates in microns as typed and exactly.
struct field_point {
  std::string text[3];
  rational x[3];
};

struct physical_input {
  bool graded = false;
  rational a, f;  // the graded lens: radius, focal parameter
  int mp = 0;
  std::vector<rational> radius, index, kappa;  // or the shells, from the centre outward (m = n + iκ)
  rational medium = rational(1);               // the host's real index
  // A medium or a κ named (--medium, --index, a third number on a shell
  // line): the complex route, whose output adds Qabs, Qpr and the cross
  // sections.  Otherwise the real route, as it always was.
  bool absorbing_route = false;
  rational wavelength;
  std::vector<rational> angles;  // degrees, exact
  int terms = 0;                 // 0: summed to convergence
  std::vector<field_point> points;  // --field
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

void read_shells(const std::string& path, physical_input& in) {
  std::ifstream file(path);
  if (!file) fail("--shells: cannot read " + path);
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string r, n, kappa, rest;
    if (!(fields >> r)) continue;
    const std::string where = path + ":" + std::to_string(number);
    if (!(fields >> n) || (fields >> kappa && fields >> rest))
      fail(where + ": two or three numbers expected: outer radius, index and optionally kappa");
    in.radius.push_back(decimal_option(where, r));
    in.index.push_back(decimal_option(where, n));
    in.kappa.push_back(kappa.empty() ? rational(0) : decimal_option(where, kappa));
    if (!kappa.empty()) {
      in.absorbing_route = true;
      if (mpq_sgn(*in.kappa.back()) < 0)
        fail(where + ": kappa out of range: it must be at least 0 (read " + quoted_excerpt(kappa) + ")");
    }
    const int m = int(in.radius.size());
    const std::string name = where + ": shell " + std::to_string(m);
    check_length(name + ": outer radius", in.radius.back());
    if (m > 1 && !(in.radius[m - 2] < in.radius[m - 1]))
      fail(name + ": outer radius " + r + " not above the shell inside it");
    if (!(rational(0) < in.index.back())) fail(name + ": index out of range: it must be positive (read " + n + ")");
    if (m > most_shells) fail("--shells: more than " + std::to_string(most_shells) + " shells");
  }
  if (in.radius.empty()) fail("--shells: " + path + " holds no shell");
}

// --field POINTS: "x y z" a line, microns, read exactly; blank lines and
// text after '#' ignored.  Each coordinate within ±1e100 microns; the
// argument of the point's Riccati–Bessel functions is bounded once the
// sphere is known (solve_near_field).
constexpr int most_points = 1000000;

void read_points(const std::string& path, physical_input& in) {
  std::ifstream file(path);
  if (!file) fail("--field: cannot read " + path);
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    field_point p;
    if (!(fields >> p.text[0])) continue;
    const std::string where = path + ":" + std::to_string(number);
    std::string rest;
    if (!(fields >> p.text[1] >> p.text[2]) || fields >> rest) fail(where + ": three numbers expected: x y z");
    for (int c = 0; c < 3; ++c) {
      if (!read_decimal(p.text[c], p.x[c])) fail(where + ": not a decimal number: " + quoted_excerpt(p.text[c]));
      if (power_of_ten(100) < abs(p.x[c]))
        fail(where + ": coordinate out of range: it must lie in -1e+100 ... 1e+100 microns (read " +
             quoted_excerpt(p.text[c]) + ")");
    }
    in.points.push_back(p);
    if (in.points.size() > std::size_t(most_points))
      fail("--field: more than " + std::to_string(most_points) + " points");
  }
  if (in.points.empty()) fail("--field: " + path + " holds no point");
}

// --radius R --index n[,kappa]: one shell of index n + iκ (κ omitted: 0).
void read_homogeneous(const options& opt, physical_input& in) {
  const auto parts = split(opt.index, ',');
  rational r, n, kappa;
  if (parts.size() > 2 || !read_decimal(parts[0], n) || (parts.size() == 2 && !read_decimal(parts[1], kappa)))
    fail("--index: n or n,kappa expected (decimal numbers), read " + quoted_excerpt(opt.index));
  if (!(rational(0) < n) || mpq_sgn(*kappa) < 0)
    fail("--index out of range: n must be positive and kappa at least 0 (read " + quoted_excerpt(opt.index) + ")");
  if (!read_decimal(opt.radius, r)) fail("--radius: not a decimal number: " + quoted_excerpt(opt.radius));
  check_length("--radius", r);
  in.radius = {r};
  in.index = {n};
  in.kappa = {kappa};
  in.absorbing_route = true;
}

// Everything the options say, checked before anything is computed.
physical_input read_physical(const options& opt) {
  physical_input in;
  const bool homogeneous = !opt.index.empty();
  in.graded = !homogeneous && (!opt.radius.empty() || !opt.focal.empty() || !opt.mp.empty());
  if (in.graded && !opt.shells.empty()) fail("--shells and --radius, --focal, --mp describe two spheres: give one");
  if (homogeneous) {
    if (!opt.shells.empty() || !opt.focal.empty() || !opt.mp.empty())
      fail("--radius with --index is a homogeneous sphere; --shells, --focal, --mp describe another: give one");
    if (opt.radius.empty()) fail("--index needs --radius (the homogeneous sphere)");
    read_homogeneous(opt, in);
  } else if (opt.shells.empty()) {
    if (opt.radius.empty()) fail("missing --radius (or --shells FILE)");
    if (opt.focal.empty()) fail("missing --focal (or --shells FILE)");
    if (opt.mp.empty()) fail("missing --mp (or --shells FILE)");
    in.a = decimal_option("--radius", opt.radius);
    check_length("--radius", in.a);
    in.f = decimal_option("--focal", opt.focal);
    if (mpq_sgn(*in.f) == 0 || rational(5) < abs(in.f))
      fail("--focal out of range: it must be non-zero and at most 5 in magnitude (read " + opt.focal + ")");
    in.mp = int(integer_option("--mp", opt.mp, 0, 9));
  } else {
    read_shells(opt.shells, in);
  }
  if (!opt.medium.empty()) {
    in.absorbing_route = true;
    if (!read_decimal(opt.medium, in.medium)) fail("--medium: not a decimal number: " + quoted_excerpt(opt.medium));
    if (!(rational(0) < in.medium))
      fail("--medium out of range: the medium's index must be positive (read " + quoted_excerpt(opt.medium) + ")");
  }
#ifndef ORBISCA_REFERENCE_HAVE_MPC
  if (in.absorbing_route)
    fail("this orbisca-reference was built without MPC (Debian: libmpc-dev): a medium, --index and kappa need it");
#endif
  if (opt.wavelength.empty()) fail("missing --wavelength");
  in.wavelength = decimal_option("--wavelength", opt.wavelength);
  check_length("--wavelength", in.wavelength);

  // FIRST:LAST[:COUNT]: angle n is FIRST + (n-1)·(LAST - FIRST)/(COUNT - 1),
  // exactly; or A,B,... as typed.
  if (opt.angles.find(':') != std::string::npos) {
    const auto parts = split(opt.angles, ':');
    if (parts.size() != 2 && parts.size() != 3) fail("--angles: FIRST:LAST[:COUNT] expected, read " + opt.angles);
    const rational first = decimal_option("--angles", parts[0]), last = decimal_option("--angles", parts[1]);
    const long count = parts.size() == 3 ? integer_option("--angles: COUNT", parts[2], 1, most_angles) : 1801;
    for (long n = 1; n <= count; ++n)
      in.angles.push_back(count == 1 ? first : first + rational(n - 1) * (last - first) / rational(count - 1));
  } else {
    for (const std::string& part : split(opt.angles, ',')) in.angles.push_back(decimal_option("--angles", part));
    if (in.angles.size() > std::size_t(most_angles)) fail("--angles: more than " + std::to_string(most_angles) + " angles");
  }
  for (const rational& angle : in.angles)
    if (rational(1000000) < abs(angle))
      fail("--angles: angle out of range: it must lie in -1e+06 ... 1e+06 degrees (read " + shown(angle) + ")");
  if (!opt.terms.empty()) in.terms = int(integer_option("--terms", opt.terms, 1, most_terms));
  if (!opt.field.empty()) read_points(opt.field, in);
  return in;
}

// The sphere at the working precision.  Graded lens: shell m of mmax = 2^mp
// has outer radius r_m = m·a/mmax and index n_m = sqrt(1 + f² - ρ²)/|f| at its
// middle radius, ρ = (m - 1/2)/mmax of a, exactly (a negative f gives the
// lens of |f|, as in orbisca-cli).  Medium of index 1, k = 2π/wl with π
// correctly rounded.  The size parameters are those of the dialogue model's
// sphere: x_m = k·n_{m+1}·r_m outside boundary m, y_m = k·n_m·r_m inside it.
// The outer radii r[1 .. mmax] and real indices an[1 .. mmax] (an[mmax+1]
// is left for the medium) at the working precision.
int physical_shells(const physical_input& in, std::vector<real>& an, std::vector<real>& r) {
  const int mmax = in.graded ? 1 << in.mp : int(in.radius.size());
  an.assign(mmax + 2, real(0));
  r.assign(mmax + 1, real(0));
  if (in.graded) {
    real F, F2, rho;
    mpfr_set_q(*F, *in.f, N);
    mpfr_abs(*F, *F, N);
    F2 = F * F;
    for (int m = 1; m <= mmax; ++m) {
      r[m] = to_real(rational(m) * in.a / rational(mmax));
      mpfr_set_ui(*rho, 2 * m - 1, N);  // exact: (2m - 1)/2^(mp+1)
      mpfr_div_2ui(*rho, *rho, in.mp + 1, N);
      an[m] = sqrt(real(1) + F2 - rho * rho) / F;
    }
  } else {
    for (int m = 1; m <= mmax; ++m) {
      r[m] = to_real(in.radius[m - 1]);
      an[m] = to_real(in.index[m - 1]);
    }
  }
  return mmax;
}

sphere physical_sphere(const physical_input& in) {
  sphere s;
  std::vector<real> r;
  s.mmax = physical_shells(in, s.an, r);
  s.an[s.mmax + 1] = real(1);
  real pi;
  mpfr_const_pi(*pi, N);
  const real k = real(2) * pi / to_real(in.wavelength);
  s.x.resize(s.mmax + 1);
  s.y.resize(s.mmax + 1);
  for (int m = 1; m <= s.mmax; ++m) {
    s.x[m] = k * s.an[m + 1] * r[m];
    s.y[m] = k * s.an[m] * r[m];
  }
  return s;
}

// ---- where the series may stop ---------------------------------------------------
//
// The sums (S1, S2 at every angle, Qext, Qsca, Qback, g) are bounded term by
// term by t_n = (2n+1)(|a_n| + |b_n|): |π_n|, |τ_n| <= n(n+1)/2 (their values
// at θ = 0, the largest), so |S| <= M/2 with M = Σ t_n, the sums' scale, and
// |a_n|, |b_n| <= 1 for these real indices.  The series stops at the first
// order N where
//   (i)  the last K = 4 orders all lie beyond the turning point of every
//        argument in the sphere, N - K + 1 + 1/2 > Z = max_m (x_m, y_m): no
//        shell carries a travelling wave at these orders, so no resonance can
//        lift a later term;
//   (ii) the first order left out has ν = N + 3/2 >= 1.0607·X (X = x_mmax, the
//        size parameter), so that the Debye ratio below is at most 1/2;
//   (iii) t_n <= 2^-(bits-36)·M_n for those K orders (M_n the partial sum):
//        a sixteenth of the threshold 2^-(bits-40).
// Why the rest is smaller still.  Outside the sphere the coefficient is
// B/(B + iA) with, from the interior solution u at the surface,
//   B = ψ(X)·(c·u·ψ'/ψ - u'),  A = χ(X)·(u' - c·u·χ'/χ)     (c > 0),
// so |a_n| <= |B/A| = |ψ_n(X)/χ_n(X)|·|c·L_ψ - L_u|/|L_u - c·L_χ|.  Beyond
// every turning point the interior u grows outward (L_u = u'/u > 0), ψ grows
// and χ falls with the argument (L_ψ > 0 > L_χ), and L_ψ <= (n+1)/n·|L_χ|:
// the denominator adds two positive parts and the factor is at most
// (n+1)/n <= 2 (likewise for b_n).  By Debye's expansions (Abramowitz &
// Stegun 9.3.7, 9.3.8), ψ_n(X)/χ_n(X) ≈ exp(-2Φ)/2 with
// Φ = ν·acosh(ν/X) - sqrt(ν² - X²), ν = n + 1/2, and dΦ/dν = acosh(ν/X):
// from one order to the next the bound falls by exp(-2·acosh(ν/X)) <= 1/2
// by (ii), ever faster.  With (2n+3)/(2n+1) the terms after N shrink by a
// ratio of about 0.55 at most, so the tail is at most 1.3·t_N, below
// 2^-(bits-40)/8 of M; K orders in a row guard against one coefficient that
// happens to pass near zero.
//
// The Riccati–Bessel functions are computed up to the last order summed at
// least, and each Miller start of ψ lies above it (riccati_bessel_at starts
// from where χ has grown by 2^(bits/2+32) beyond its largest value up to
// there).

constexpr int settled_orders = 4;

// ln |ψ_n(z)/χ_n(z)| by Debye for ν > z; 0 (no decay) below the turning point.
double log_psi_over_chi(double n, double z) {
  const double nu = n + 0.5;
  if (nu <= z) return 0;
  return std::log(0.5) - 2 * (nu * std::acosh(nu / z) - std::sqrt((nu - z) * (nu + z)));
}

bool beyond_turning_points(int n, double X, double Z) {
  return n - settled_orders + 1.5 > Z && n + 1.5 >= 1.0607 * X;
}

// Where the Debye estimate expects the series to stop, with 16 bits to spare:
// the orders to compute in a first attempt.
int first_guess(double X, double Z) {
  const double goal = -std::log(2.0) * double(bits - 40 + 4 + 16);
  const double first = std::log(3.0) + log_psi_over_chi(1, X);
  for (int n = 1;; ++n)
    if (n >= most_terms ||
        (beyond_turning_points(n, X, Z) && std::log(2.0 * n + 1) + log_psi_over_chi(n, X) - first < goal))
      return n;
}

real magnitude(const complex& c) {
  real r;
  mpfr_hypot(*r, *c.re, *c.im, N);
  return r;
}

real term_of(const std::vector<complex>& a, const std::vector<complex>& b, int n) {
  real t = magnitude(a[n]) + magnitude(b[n]);
  mpfr_mul_ui(*t, *t, 2 * n + 1, N);
  return t;
}

// The order N of (i)-(iii) above, 0 when a and b do not reach it.
int converged_terms(const std::vector<complex>& a, const std::vector<complex>& b, double X, double Z) {
  real sum, threshold;
  int below = 0;
  for (int n = 1; n < int(a.size()); ++n) {
    const real t = term_of(a, b, n);
    sum = sum + t;
    mpfr_mul_2si(*threshold, *sum, -long(bits - 36), N);
    below = mpfr_lessequal_p(*t, *threshold) ? below + 1 : 0;
    if (below >= settled_orders && beyond_turning_points(n, X, Z)) return n;
  }
  return 0;
}

struct physical_result {
  int terms = 0;
  bool converged = false;
  double largest_argument = 0;
  real x, scale;            // the size parameter, M = Σ (2n+1)(|a_n| + |b_n|)
  real largest_coefficient;  // the largest |a_n|, |b_n|
  efficiency_values q;
  std::vector<amplitudes> s;  // at each angle
  std::vector<complex> a, b;  // a_n, b_n at index n (the real route)
  real qabs;                  // the complex route: Qabs
  real area;                  // π·(outer radius)²
};

// S1, S2 at each angle: cos θ from the exact angle reduced to [0, 360)
// degrees, then θ = deg·π/180.
std::vector<amplitudes> amplitudes_at_angles(const std::vector<rational>& angles, const std::vector<complex>& a,
                                             const std::vector<complex>& b) {
  std::vector<amplitudes> s;
  real pi;
  mpfr_const_pi(*pi, N);
  for (const rational& degrees : angles) {
    rational turns = degrees / rational(360), reduced;
    mpz_fdiv_q(mpq_numref(*turns), mpq_numref(*turns), mpq_denref(*turns));
    mpz_set_ui(mpq_denref(*turns), 1);
    reduced = degrees - turns * rational(360);
    real c;
    mpfr_cos(*c, *(to_real(reduced) * pi / real(180)), N);
    s.push_back(amplitudes_at(c, a, b));
  }
  return s;
}

// The whole solution at the working precision: `terms` orders, or (0) as many
// as the series needs.
physical_result solve_physical(const physical_input& in, int terms) {
  physical_result r;
  sphere s = physical_sphere(in);
  for (int m = 1; m <= s.mmax; ++m)
    r.largest_argument = std::max({r.largest_argument, mpfr_get_d(*s.x[m], N), mpfr_get_d(*s.y[m], N)});
  if (!(r.largest_argument <= most_argument))
    fail("the largest size parameter in the sphere, n*2*pi*r/wl = " + std::to_string(r.largest_argument) +
         ", is too large: it must be at most 20000");
  r.x = s.x[s.mmax];
  {
    real pi;
    mpfr_const_pi(*pi, N);
    const real outer = to_real(in.graded ? in.a : in.radius.back());
    r.area = pi * outer * outer;
  }
  const double X = mpfr_get_d(*r.x, N);
  const options plain;  // the functions and data as computed, no diagnostics
  std::vector<complex> a, b;
  if (terms > 0) {
    s.lmax = terms;
    coefficients(s, plain, a, b);
  } else {
    r.converged = true;
    for (s.lmax = first_guess(X, r.largest_argument);; s.lmax += s.lmax / 2 + 8) {
      coefficients(s, plain, a, b);
      terms = converged_terms(a, b, X, r.largest_argument);
      if (terms > 0) break;
      if (s.lmax >= most_terms) fail("the series did not converge within " + std::to_string(most_terms) + " orders", 3);
    }
    a.resize(terms + 1);
    b.resize(terms + 1);
  }
  r.terms = terms;
  for (int n = 1; n <= terms; ++n) {
    r.scale = r.scale + term_of(a, b, n);
    for (const real& c : {magnitude(a[n]), magnitude(b[n])})
      if (r.largest_coefficient < c) r.largest_coefficient = c;
  }
  r.q = efficiencies_of(a, b, r.x);
  r.s = amplitudes_at_angles(in.angles, a, b);
  r.a = std::move(a);
  r.b = std::move(b);
  return r;
}

// ---- the printed digits -----------------------------------------------------------

constexpr int printed_digits = 45;

std::string digits_of(const real& v) {
  char text[128];
  mpfr_snprintf(text, sizeof text, "%.*Re", printed_digits - 1, *v);
  return text;
}

// An exact rational to 45 significant digits, correctly rounded (ties to
// even), in the form of digits_of.
std::string digits_of(const rational& q) {
  if (mpq_sgn(*q) == 0) return digits_of(real(0));
  const rational v = abs(q);
  // e with 10^e <= v < 10^(e+1), from the digit counts, then corrected.
  long e = long(mpz_sizeinbase(mpq_numref(*v), 10)) - long(mpz_sizeinbase(mpq_denref(*v), 10));
  while (v < power_of_ten(e)) --e;
  while (!(v < power_of_ten(e + 1))) ++e;
  rational scaled = v * power_of_ten(printed_digits - 1 - e);
  mpz_t whole, twice_rest;
  mpz_inits(whole, twice_rest, nullptr);
  mpz_fdiv_qr(whole, twice_rest, mpq_numref(*scaled), mpq_denref(*scaled));
  mpz_mul_2exp(twice_rest, twice_rest, 1);
  const int side = mpz_cmp(twice_rest, mpq_denref(*scaled));
  if (side > 0 || (side == 0 && mpz_odd_p(whole))) mpz_add_ui(whole, whole, 1);
  std::string digits(mpz_sizeinbase(whole, 10) + 2, '\0');
  mpz_get_str(digits.data(), 10, whole);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clears(whole, twice_rest, nullptr);
  if (digits.size() > std::size_t(printed_digits)) {  // rounded up to 10^45
    digits.pop_back();
    ++e;
  }
  char exponent[24];
  std::snprintf(exponent, sizeof exponent, "e%c%02ld", e < 0 ? '-' : '+', std::labs(e));
  return std::string(mpq_sgn(*q) < 0 ? "-" : "") + digits[0] + "." + digits.substr(1) + exponent;
}

// Every printed value comes from the run at bits + 64 and is checked: the run
// at bits must agree with it to half the value's bound e (else the working
// precision is not what the values need), and every value within e of it must
// print the same 45 digits (else the last digit is not known), e = 2^-(bits-40)
// times the value's own scale.  The series' tail is below e/8 by the stopping
// rule; the rounding error of the printed run is about 2^-64 of the measured
// disagreement.
// The complex route computes at a working precision above the one asked for
// (see run_absorbing) and may try again with more bits when the runs
// disagree: then the disagreement is thrown, not reported.
struct precision_shortfall {
  std::string message;
};

struct digit_check {
  mpfr_prec_t base;
  double worst = -1e9;  // log2 of the largest disagreement over its bound
  mpfr_prec_t working = 0;      // the lower run's precision, when not base
  bool throw_shortfall = false;

  std::string text(const std::string& what, const real& low, const real& high, const real& bound) {
    agree(what, low, high, bound);
    const std::string t = digits_of(high);
    if (digits_of(high - bound) != t || digits_of(high + bound) != t)
      fail("the 45th digit of " + what + " is not settled at " + std::to_string(base) + " bits (try more --bits)", 3);
    return t;
  }

  // As text, but a value within its bound of 0 prints as 0: the near field's
  // components are known to a bound absolute to the point's scale, and one
  // that vanishes (the incident wave's Ey, Ez in a sphere of index 1) is 0
  // to that bound, its digits are rounding errors.
  std::string text_or_zero(const std::string& what, const real& low, const real& high, const real& bound) {
    if (mpfr_lessequal_p(*abs(high), *bound)) {
      agree(what, low, high, bound);
      return digits_of(real(0));
    }
    return text(what, low, high, bound);
  }

  void agree(const std::string& what, const real& low, const real& high, const real& bound) {
    if (!mpfr_number_p(*low) || !mpfr_number_p(*high) || !mpfr_number_p(*bound))
      fail(what + " is not a finite number", 3);
    const real d = abs(high - low);
    if (!mpfr_zero_p(*d)) worst = std::max(worst, double(mpfr_get_exp(*d) - mpfr_get_exp(*bound)));
    if (!mpfr_lessequal_p(*(d * real(2)), *bound)) {
      const mpfr_prec_t low_bits = working > 0 ? working : base;
      const std::string message = "the runs at " + std::to_string(low_bits) + " and " + std::to_string(low_bits + 64) +
                                  " bits disagree in " + what + " beyond 2^-" + std::to_string(base - 40) +
                                  " of its scale";
      if (throw_shortfall) throw precision_shortfall{message};
      fail(message, 3);
    }
  }
};

// Writes every (name, text) pair; an existing file is replaced whole or not at
// all (written beside it under a temporary name, then renamed), "-" is
// standard output.
void write_outputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::vector<std::pair<std::string, std::string>> renames;
  auto give_up = [&](const std::string& name) {
    const std::string reason = std::strerror(errno);
    for (const auto& [temporary, final_name] : renames) std::remove(temporary.c_str());
    fail("cannot write " + name + ": " + reason, 1);
  };
  const mode_t mask = umask(0);
  umask(mask);
  for (const auto& [name, text] : outputs) {
    if (name == "-") continue;
    std::string temporary = name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) give_up(name);
    renames.emplace_back(temporary, name);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) { ::close(fd); give_up(name); }
      done += std::size_t(n);
    }
    if (fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0) give_up(name);
  }
  for (const auto& [temporary, name] : renames)
    if (std::rename(temporary.c_str(), name.c_str()) != 0) give_up(name);
  for (const auto& [name, text] : outputs)
    if (name == "-") {
      std::cout << text << std::flush;
      if (!std::cout) fail("cannot write standard output", 1);
    }
}

// |u|² = Re² + Im² with Re to e_re and Im to e_im: to 2|Re|·e_re + 2|Im|·e_im + e_re² + e_im².
real square_bound(const real& re, const real& im, const real& e_re, const real& e_im) {
  return real(2) * abs(re) * e_re + real(2) * abs(im) * e_im + e_re * e_re + e_im * e_im;
}

// The --amplitudes CSV from the two runs, the real parts of S to e_re, the
// imaginary parts to e_im.
std::string amplitude_table(const std::vector<rational>& angles, const physical_result& low,
                            const physical_result& high, const real& e_re, const real& e_im, digit_check& check) {
  std::ostringstream csv;
  csv << "angle,S1_re,S1_im,S2_re,S2_im,S1sq,S2sq\n";
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const amplitudes &l = low.s[i], &h = high.s[i];
    const std::string at = " at " + shown(angles[i]) + " degrees";
    csv << digits_of(angles[i]) << ',' << check.text("S1_re" + at, l.s1r, h.s1r, e_re) << ','
        << check.text("S1_im" + at, l.s1i, h.s1i, e_im) << ',' << check.text("S2_re" + at, l.s2r, h.s2r, e_re)
        << ',' << check.text("S2_im" + at, l.s2i, h.s2i, e_im) << ','
        << check.text("S1sq" + at, l.s1r * l.s1r + l.s1i * l.s1i, h.s1r * h.s1r + h.s1i * h.s1i,
                      square_bound(h.s1r, h.s1i, e_re, e_im))
        << ','
        << check.text("S2sq" + at, l.s2r * l.s2r + l.s2i * l.s2i, h.s2r * h.s2r + h.s2i * h.s2i,
                      square_bound(h.s2r, h.s2i, e_re, e_im))
        << '\n';
  }
  return csv.str();
}

// ---- the near field ------------------------------------------------------------------
//
// --field POINTS: the total fields E and H at given points, in Bohren &
// Huffman's conventions: time factor e^(-iωt), the incident wave
// E = x̂·e^(ikz) of unit amplitude travelling along +z, H in units of
// k/(ωμ), so that the incident H is ŷ·e^(ikz) (μ the same everywhere).
//
// The vector spherical harmonics (B&H 4.50) of m = 1, with the radial
// function written in Riccati form R(ρ) = ρ·z_n(ρ), so z_n = R/ρ and
// (ρ z_n)'/ρ = R'/ρ, π_n = P_n^1/sin θ, τ_n = dP_n^1/dθ:
//   M_o1n[R] =  cos φ·π_n·R/ρ θ̂ - sin φ·τ_n·R/ρ φ̂
//   M_e1n[R] = -sin φ·π_n·R/ρ θ̂ - cos φ·τ_n·R/ρ φ̂
//   N_o1n[R] =  sin φ·n(n+1)·sin θ·π_n·R/ρ² r̂ + sin φ·τ_n·R'/ρ θ̂ + cos φ·π_n·R'/ρ φ̂
//   N_e1n[R] =  cos φ·n(n+1)·sin θ·π_n·R/ρ² r̂ + cos φ·τ_n·R'/ρ θ̂ - sin φ·π_n·R'/ρ φ̂
// In a region of relative index m (ρ = m·k·r) every field of this problem is,
// with E_n = i^n (2n+1)/(n(n+1)),
//   E = Σ E_n (M_o1n[u_n] - i·N_e1n[v_n]),   H = -m Σ E_n (M_e1n[v_n] + i·N_o1n[u_n]),
// one radial function u_n (the magnetic multipoles, b_n's family) and one
// v_n (the electric ones, a_n's) per order: the incident wave (B&H 4.37,
// 4.38) is u = v = ψ_n(kr); incident plus scattered (4.45) u = ψ - b·ξ,
// v = ψ - a·ξ, ξ = ψ - iχ; the homogeneous sphere's inside (4.40, 4.41)
// u = c·ψ(mkr), v = d·ψ(mkr); a shell holds both kinds,
// u = K·(P·ψ(ρ) + Q·χ(ρ)).
//
// Interfaces.  At r = r_l, index m_l inside and m_(l+1) outside, the
// tangential parts are u/ρ and v'/ρ of E, m·v/ρ and m·u'/ρ of H, and ρ = m·k·r_l
// on each side; so tangential E and H are continuous when
//   u/m and u' are continuous,   v and v'/m are continuous
// (then m²·E_r and H_r are too).  Shell by shell from the core (P = 1,
// Q = 0): the inner values U, U' at y = m_l·k·r_l, scaled (u: U·m_(l+1)/m_l;
// v: U'·m_(l+1)/m_l), are matched by P·ψ + Q·χ at x = m_(l+1)·k·r_l, which
// with ψχ' - ψ'χ = -1 gives
//   P = U'·χ(x) - U·χ'(x),   Q = ψ'(x)·U - ψ(x)·U'.
// Outside (m = 1) K·(P·ψ + Q·χ) = (1 - b)·ψ + i·b·χ: K = 1/(P - iQ) and
// b = Q/(Q + iP), likewise a from the v family.  These a_n, b_n are checked
// against those of `coefficients` (a different normalisation of the shells:
// there the a family carries u·m_l/m_(l+1), here v'·m_(l+1)/m_l), to
// 2^-(bits-40) (|a_n|, |b_n| <= 1 for real indices); a wrong family or
// factor m would show at once.
//
// Precision.  Beyond a shell's turning point the field is the regular wave,
// and Q = ψ'U - ψU' is the difference of two near-equal products, to the
// index contrast (wholly so between shells of one index, and nearly so in
// a graded lens' outer shells, whose index tends to 1): Q then has only
// absolute accuracy, a few ulps of ψ(x)·U, which is harmless: in the shell
// (ρ >= x, where ψ grows and χ falls) it adds ulps of U·ψ(x)·χ(ρ) <=
// ulps of U·ψ(ρ)·(ψχ)(x) to the field U·ψ(ρ)/ψ(x), and ψχ ≈ x/(2·sqrt(ν² - x²))
// is below 1 from ν = 1.12·x on, of the order of x^(1/3) at the turning
// point.  The transfer is made
// at 64 bits above the working precision all the same: its rounding errors,
// which pile up over as many as 512 interfaces, are then far below those of
// each point's own sum, and the two runs' disagreement (bits against
// bits + 64) measures the sums.
//
// Each point.  r² is exact (rational), so the shell is decided exactly: the
// point belongs to shell l when r_(l-1) < r <= r_l (a point on an interface
// to the inner shell, on the surface to the sphere), outside when r > r_L.
// Outside, the incident wave is taken in closed form and the series sums the
// scattered field alone (u = -b·ξ, v = -a·ξ).  At the origin only n = 1
// survives: ψ_1(ρ) → ρ²/3 gives E = d_1·x̂, H = m_1·c_1·ŷ, c_1 = K of u and
// d_1 = K of v in the core.  On the z axis φ = 0.  With r̂, θ̂, φ̂ in
// Cartesian components, E_r = cos φ·Er, E_θ = cos φ·Eθ, E_φ = sin φ·Eφ,
// H_r = sin φ·Hr, H_θ = sin φ·Hθ, H_φ = cos φ·Hφ:
//   Ex = cos²φ (sin θ Er + cos θ Eθ) - sin²φ Eφ,  Ey = sin φ cos φ (sin θ Er + cos θ Eθ + Eφ),
//   Ez = cos φ (cos θ Er - sin θ Eθ),
//   Hx = sin φ cos φ (sin θ Hr + cos θ Hθ - Hφ),  Hy = sin²φ (sin θ Hr + cos θ Hθ) + cos²φ Hφ,
//   Hz = sin φ (cos θ Hr - sin θ Hθ),
// so a component that vanishes by symmetry (sin φ, cos φ or sin θ exactly 0
// at the point) is an exact 0.
//
// Where each point's series stops.  |π_n|, |τ_n| <= n(n+1)/2, so order n
// adds at most
//   t_n = (2n+1)/2·[n(n+1)·(|v| + m|u|)/ρ² + 2·(|u| + |v'| + m|v| + m|u'|)/ρ]
// to every spherical component (|z| <= |Re z| + |Im z| here), and the bound
// of every printed component is 2^-(bits-40) of the point's scale
// M = Σ t_n (+ 2 outside, the incident E and H).  The series stops at the
// first order N where, as for the far field, the last K = 4 orders have
// t_n <= 2^-(bits-36)·(the partial sum of t) and lie beyond the turning
// point of every argument in the sphere, and where ν = N + 3/2 >= 1.25·X.
// The near field's terms fall like |ψ_n(X)|, not |ψ_n(X)|² as a_n, b_n:
// outside, |a_n·ξ_n(kr)| ≈ |ψ_n/χ_n|(X)·|χ_n(kr)|, whose Debye logarithm
// changes per order by -2·acosh(ν/X) + acosh(ν/kr) <= -acosh(ν/X) (kr >= X);
// inside, the field of order n meets the outside field ψ - b·ξ ≈ ψ_n(X) at
// the surface and grows outward beyond the turning points, so at r < R it
// is smaller and falls faster.  ν >= 1.25·X makes exp(-acosh(ν/X)) <= 1/2,
// so with the slowly growing factors (2n+1)·n(n+1) the terms after N shrink
// by a ratio of about 0.6 at most and the tail is below about 1.5·t_N, a
// tenth of the bound.  This needs about twice the orders of
// the far field (the first guess asks ψ_n(X) rather than ψ_n/χ_n to fall by
// 2^-(bits-20)); a point that has not settled by then makes every point be
// summed again with more orders.  --terms N sums exactly N orders at every
// point.  The point's own Riccati–Bessel functions (at m·k·r) get the checks
// of riccati_bessel_at; its argument is at most 10^6.

constexpr double most_point_argument = 1e6;

real operator-(const real& a) { real r; mpfr_neg(*r, *a, N); return r; }

complex operator+(const complex& a, const complex& b) { return {a.re + b.re, a.im + b.im}; }
complex operator-(const complex& a, const complex& b) { return {a.re - b.re, a.im - b.im}; }
complex operator-(const complex& a) { return {-a.re, -a.im}; }
complex operator*(const complex& a, const complex& b) {
  complex r;
  mpfr_fmms(*r.re, *a.re, *b.re, *a.im, *b.im, N);
  mpfr_fmma(*r.im, *a.re, *b.im, *a.im, *b.re, N);
  return r;
}
complex operator*(const complex& a, const real& s) { return {a.re * s, a.im * s}; }
// i^p·a.
complex times_i_power(const complex& a, int p) {
  switch (p % 4) {
    case 0: return a;
    case 1: return {-a.im, a.re};
    case 2: return {-a.re, -a.im};
    default: return {a.im, -a.re};
  }
}
real size_of(const complex& a) { return abs(a.re) + abs(a.im); }

// The sphere's radial functions for the near field, orders 0 ... L (0 unused).
struct near_field_sphere {
  int mmax = 1, L = 0;
  std::vector<rational> radius2;  // r_l², l = 1 ... mmax, exactly
  std::vector<real> m;
  real k;                         // 2πN/WL
  // m[1 .. mmax] the shells' indices relative to the medium's N, m[mmax+1] = 1
  double X = 0, Z = 0;            // k·r_L, the largest argument in the sphere
  // [family: 0 u, 1 v][shell 1 .. mmax+1][order]; only the shells holding a
  // point are kept (and the outside, from which K, a, b come).
  std::vector<std::vector<real>> P[2], Q[2];
  std::vector<complex> K[2];
  std::vector<complex> a, b;
};

std::vector<rational> outer_radii(const physical_input& in) {
  std::vector<rational> r;
  if (in.graded) {
    const int mmax = 1 << in.mp;
    for (int m = 1; m <= mmax; ++m) r.push_back(rational(m) * in.a / rational(mmax));
  } else {
    r = in.radius;
  }
  return r;
}

// The shell of a point (1 ... mmax, mmax + 1 outside) from r² exactly.
int shell_of(const std::vector<rational>& radius2, const rational& r2) {
  for (std::size_t l = 0; l < radius2.size(); ++l)
    if (!(radius2[l] < r2)) return int(l) + 1;
  return int(radius2.size()) + 1;
}

rational squared_distance(const field_point& p) { return p.x[0] * p.x[0] + p.x[1] * p.x[1] + p.x[2] * p.x[2]; }

// The transfer above for orders 1 ... L, at the working precision + 64 bits.
near_field_sphere near_field_sphere_of(const physical_input& in, int L, const std::vector<bool>& kept) {
  const mpfr_prec_t working = bits;
  bits = working + 64;
  near_field_sphere s;
  std::vector<real> r;
  s.mmax = physical_shells(in, s.m, r);
  const real medium = to_real(in.medium);
  for (int l = 1; l <= s.mmax; ++l) s.m[l] = s.m[l] / medium;
  s.m[s.mmax + 1] = real(1);
  s.L = L;
  for (const rational& radius : outer_radii(in)) s.radius2.push_back(radius * radius);
  real pi;
  mpfr_const_pi(*pi, N);
  s.k = real(2) * pi * medium / to_real(in.wavelength);
  s.X = s.Z = mpfr_get_d(*(s.k * r[s.mmax]), N);
  for (int l = 1; l <= s.mmax; ++l) s.Z = std::max(s.Z, mpfr_get_d(*(s.k * s.m[l] * r[l]), N));
  for (int f = 0; f < 2; ++f) {
    s.P[f].resize(s.mmax + 2);
    s.Q[f].resize(s.mmax + 2);
  }
  std::vector<real> P[2] = {std::vector<real>(L + 1, real(1)), std::vector<real>(L + 1, real(1))};
  std::vector<real> Q[2] = {std::vector<real>(L + 1, real(0)), std::vector<real>(L + 1, real(0))};
  auto keep = [&](int l) {
    if (kept[l])
      for (int f = 0; f < 2; ++f) s.P[f][l] = P[f], s.Q[f][l] = Q[f];
  };
  keep(1);
  real U, dU;
  for (int l = 1; l <= s.mmax; ++l) {
    const real kr = s.k * r[l], contrast = s.m[l + 1] / s.m[l];
    const riccati_bessel in_ = riccati_bessel_at(s.m[l] * kr, L), out = riccati_bessel_at(s.m[l + 1] * kr, L);
    for (int n = 1; n <= L; ++n)
      for (int f = 0; f < 2; ++f) {
        mpfr_fmma(*U, *P[f][n], *in_.psi[n], *Q[f][n], *in_.chi[n], N);
        mpfr_fmma(*dU, *P[f][n], *in_.dpsi[n], *Q[f][n], *in_.dchi[n], N);
        if (f == 0) U = U * contrast;
        else dU = dU * contrast;
        mpfr_fmms(*P[f][n], *dU, *out.chi[n], *U, *out.dchi[n], N);
        mpfr_fmms(*Q[f][n], *out.dpsi[n], *U, *out.psi[n], *dU, N);
      }
    keep(l + 1);
  }
  for (int f = 0; f < 2; ++f) {
    s.K[f].assign(L + 1, complex{});
    std::vector<complex>& c = f == 0 ? s.b : s.a;
    c.assign(L + 1, complex{});
    for (int n = 1; n <= L; ++n) {
      const real& p = P[f][n];
      const real& q = Q[f][n];
      const real norm = p * p + q * q;
      s.K[f][n] = {p / norm, q / norm};
      c[n] = {q * q / norm, -(p * q / norm)};
    }
  }
  bits = working;
  return s;
}

struct field_value {
  complex e[3], h[3];
  real scale;
  int terms = 0;
};

// A point's place: z, r and the angles' sines and cosines, with exact zeros
// and units on the axes and the planes x = 0, y = 0 (not the origin).
struct point_geometry {
  real z, r, st, ct, sp, cp;
};

point_geometry geometry_of(const field_point& p, const rational& r2) {
  point_geometry g;
  const real x = to_real(p.x[0]), y = to_real(p.x[1]);
  g.z = to_real(p.x[2]);
  const rational rxy2 = p.x[0] * p.x[0] + p.x[1] * p.x[1];
  if (mpq_sgn(*rxy2) == 0) {
    g.r = abs(g.z);
    mpfr_set_si(*g.ct, mpq_sgn(*p.x[2]), N);
    mpfr_set_ui(*g.cp, 1, N);
  } else {
    g.r = sqrt(to_real(r2));
    const real rxy = sqrt(to_real(rxy2));
    g.ct = g.z / g.r;
    g.st = rxy / g.r;
    if (mpq_sgn(*p.x[1]) == 0) mpfr_set_si(*g.cp, mpq_sgn(*p.x[0]), N);
    else if (mpq_sgn(*p.x[0]) == 0) mpfr_set_si(*g.sp, mpq_sgn(*p.x[1]), N);
    else g.cp = x / rxy, g.sp = y / rxy;
  }
  return g;
}

// The Cartesian E and H from the sums Er, Eθ, Eφ, Hr, Hθ, Hφ (above).
void to_cartesian(const point_geometry& g, const complex& Er, const complex& Et, const complex& Ep,
                  const complex& Hr, const complex& Ht, const complex& Hp, field_value& out) {
  const real &st = g.st, &ct = g.ct, &sp = g.sp, &cp = g.cp;
  const real cp2 = cp * cp, sp2 = sp * sp, spcp = sp * cp;
  const complex Etr = Er * st + Et * ct, Htr = Hr * st + Ht * ct;
  out.e[0] = Etr * cp2 - Ep * sp2;
  out.e[1] = (Etr + Ep) * spcp;
  out.e[2] = (Er * ct - Et * st) * cp;
  out.h[0] = (Htr - Hp) * spcp;
  out.h[1] = Htr * sp2 + Hp * cp2;
  out.h[2] = (Hr * ct - Ht * st) * sp;
}

// The field at one point, `terms` orders or (0) to the rule above; false
// when the orders of the sphere do not suffice.
bool field_at(const near_field_sphere& s, const field_point& p, int terms, field_value& out) {
  const rational r2 = squared_distance(p);
  const int l = shell_of(s.radius2, r2);
  const bool outside = l > s.mmax;
  const real m = s.m[l];
  if (mpq_sgn(*r2) == 0) {  // the origin: E = d_1·x̂, H = m_1·c_1·ŷ
    out.e[0] = s.K[1][1];
    out.h[1] = s.K[0][1] * m;
    out.e[1] = out.e[2] = out.h[0] = out.h[2] = complex{};
    out.scale = size_of(out.e[0]) + size_of(out.h[1]);
    out.terms = 1;
    return true;
  }
  const point_geometry g = geometry_of(p, r2);
  const real &z = g.z, &r = g.r, &st = g.st, &ct = g.ct;
  const real rho = m * s.k * r;
  const int L = terms > 0 ? terms : s.L;
  const riccati_bessel rb = riccati_bessel_at(rho, L);
  const real inv_rho = real(1) / rho;
  complex Er, Et, Ep, Hr, Ht, Hp;
  angular_functions f;
  real sum, threshold, q, t;
  int below = 0, used = 0;
  for (int n = 1; n <= L; ++n) {
    complex u, du, v, dv;
    if (outside) {
      const complex xi{rb.psi[n], -rb.chi[n]}, dxi{rb.dpsi[n], -rb.dchi[n]};
      u = -(s.b[n] * xi), du = -(s.b[n] * dxi), v = -(s.a[n] * xi), dv = -(s.a[n] * dxi);
    } else {
      real R[2], dR[2];
      for (int f = 0; f < 2; ++f) {
        mpfr_fmma(*R[f], *s.P[f][l][n], *rb.psi[n], *s.Q[f][l][n], *rb.chi[n], N);
        mpfr_fmma(*dR[f], *s.P[f][l][n], *rb.dpsi[n], *s.Q[f][l][n], *rb.dchi[n], N);
      }
      u = s.K[0][n] * R[0], du = s.K[0][n] * dR[0], v = s.K[1][n] * R[1], dv = s.K[1][n] * dR[1];
    }
    u = u * inv_rho, du = du * inv_rho, v = v * inv_rho, dv = dv * inv_rho;  // R/ρ, R'/ρ
    f.at(n, ct);
    const real &pi = f.pi, &tau = f.tau, &w = f.w;
    mpfr_mul_ui(*q, *st, n, N);  // n(n+1)·sin θ·π_n/ρ
    mpfr_mul_ui(*q, *q, n + 1, N);
    q = q * pi * inv_rho;
    const complex i_dv = times_i_power(dv, 1), i_du = times_i_power(du, 1);
    Er = Er + times_i_power(v * (q * w), n + 3);
    Et = Et + times_i_power((u * pi - i_dv * tau) * w, n);
    Ep = Ep + times_i_power((i_dv * pi - u * tau) * w, n);
    const real mw = -(m * w);
    Hr = Hr + times_i_power(u * (q * mw), n + 1);
    Ht = Ht + times_i_power((i_du * tau - v * pi) * mw, n);
    Hp = Hp + times_i_power((i_du * pi - v * tau) * mw, n);
    // t_n, and the stopping rule.
    mpfr_mul_ui(*t, *(size_of(v) + m * size_of(u)), n, N);
    mpfr_mul_ui(*t, *t, n + 1, N);
    t = t * inv_rho + real(2) * (size_of(u) + size_of(dv) + m * (size_of(v) + size_of(du)));
    mpfr_mul_ui(*t, *t, 2 * n + 1, N);
    mpfr_div_2ui(*t, *t, 1, N);
    sum = sum + t;
    used = n;
    if (terms == 0) {
      mpfr_mul_2si(*threshold, *sum, -long(bits - 36), N);
      below = mpfr_lessequal_p(*t, *threshold) ? below + 1 : 0;
      if (below >= settled_orders && n - settled_orders + 1.5 > s.Z && n + 1.5 >= 1.25 * s.X) break;
      if (n == L) return false;
    }
    f.step(n, ct);
  }
  out.terms = used;
  to_cartesian(g, Er, Et, Ep, Hr, Ht, Hp, out);
  out.scale = sum;
  if (outside) {  // the incident wave, x̂·e^(ikz) and ŷ·e^(ikz)
    complex wave;
    mpfr_sin_cos(*wave.im, *wave.re, *(s.k * z), N);
    out.e[0] = out.e[0] + wave;
    out.h[1] = out.h[1] + wave;
    out.scale = out.scale + real(2);
  }
  return true;
}

// Orders for a first attempt: beyond the turning points, ν >= 1.25·X, and
// ψ_n(X)·n² (by Debye, half of ln|ψ_n/χ_n|) fallen by 2^-(bits-20) from n = 1.
int near_field_guess(double X, double Z, mpfr_prec_t precision = bits) {
  const double goal = -std::log(2.0) * double(precision - 20), first = log_psi_over_chi(1, X) / 2;
  for (int n = 1;; ++n)
    if (n >= most_terms || (n - settled_orders + 1.5 > Z && n + 1.5 >= 1.25 * X &&
                            log_psi_over_chi(n, X) / 2 - first + 2 * std::log(n + 1.0) < goal))
      return n;
}

struct near_field_result {
  std::vector<field_value> values;
  double coefficient_check = -1e9;  // log2 of the largest |Δa_n|, |Δb_n| (|a_n|, |b_n| <= 1)
  int orders = 0;                   // of the sphere's functions
};

// The field at every point at the working precision: `terms` orders at point
// i, or (empty) to convergence (or --terms).
near_field_result solve_near_field(const physical_input& in, const std::vector<int>& terms) {
  near_field_result result;
  std::vector<real> n, r;
  const int mmax = physical_shells(in, n, r);
  std::vector<rational> radius2;
  for (const rational& radius : outer_radii(in)) radius2.push_back(radius * radius);
  // The arguments, in binary64 for the limits and the first guess.
  const double k0 = 2 * std::numbers::pi / mpq_get_d(*in.wavelength), medium = mpq_get_d(*in.medium);
  const double X = k0 * medium * mpfr_get_d(*r[mmax], N);
  double Z = X;
  for (int l = 1; l <= mmax; ++l) Z = std::max(Z, k0 * mpfr_get_d(*n[l], N) * mpfr_get_d(*r[l], N));
  if (!(Z <= most_argument && X <= most_argument))
    fail("the largest size parameter in the sphere, |m|*2*pi*r/wl = " + std::to_string(std::max(X, Z)) +
         ", is too large: it must be at most 20000");
  std::vector<bool> kept(mmax + 2, false);
  for (const field_point& p : in.points) {
    const rational r2 = squared_distance(p);
    const int l = shell_of(radius2, r2);
    kept[l] = true;
    const double argument = k0 * (l > mmax ? medium : mpfr_get_d(*n[l], N)) * std::sqrt(mpq_get_d(*r2));
    if (!(argument <= most_point_argument))
      fail("--field: the point " + p.text[0] + " " + p.text[1] + " " + p.text[2] +
           " is too far out: its argument |m|*2*pi*r/wl must be at most 1e6");
  }
  int L = 0;
  if (!terms.empty()) L = *std::max_element(terms.begin(), terms.end());
  else if (in.terms > 0) L = in.terms;
  else L = near_field_guess(X, Z);
  for (;;) {
    const near_field_sphere s = near_field_sphere_of(in, L, kept);
    result.values.assign(in.points.size(), field_value{});
    bool settled = true;
    for (std::size_t i = 0; i < in.points.size() && settled; ++i)
      settled = field_at(s, in.points[i], terms.empty() ? in.terms : terms[i], result.values[i]);
    if (!settled) {
      if (L >= most_terms) fail("the near-field series did not converge within " + std::to_string(most_terms) + " orders", 3);
      L = std::min(most_terms, L + L / 2 + 8);
      continue;
    }
    // a_n, b_n against `coefficients`, on the sphere of absolute indices
    // n_l with the medium N (only their ratios and the arguments enter).
    sphere sp;
    sp.mmax = mmax;
    sp.lmax = L;
    sp.an = n;
    sp.an[mmax + 1] = to_real(in.medium);
    sp.x.resize(mmax + 1);
    sp.y.resize(mmax + 1);
    real pi;
    mpfr_const_pi(*pi, N);
    const real k = real(2) * pi / to_real(in.wavelength);
    for (int l = 1; l <= mmax; ++l) sp.x[l] = k * sp.an[l + 1] * r[l], sp.y[l] = k * sp.an[l] * r[l];
    std::vector<complex> a, b;
    coefficients(sp, options{}, a, b);
    real worst;
    for (int j = 1; j <= L; ++j) worst = std::max({worst, size_of(a[j] - s.a[j]), size_of(b[j] - s.b[j])});
    if (!mpfr_zero_p(*worst)) result.coefficient_check = double(mpfr_get_exp(*worst));
    if (result.coefficient_check > -double(bits - 40))
      fail("the near field's shell-by-shell a_n, b_n disagree with the transfer's beyond 2^-" +
           std::to_string(bits - 40), 3);
    result.orders = L;
    return result;
  }
}

// The field at every point at the working precision, as solve_near_field.
using near_field_solver = std::function<near_field_result(const physical_input&, const std::vector<int>&)>;

// The --field-out CSV from the runs at `working` and working + 64 bits
// (working = base on the real route); every component to 2^-(base-40) of
// the point's scale M (see above), E2 = |Ex|² + |Ey|² + |Ez|² to the sum of
// square_bound's.
std::string near_field_table(const physical_input& in, mpfr_prec_t base, mpfr_prec_t working,
                             const near_field_solver& solve, digit_check& check, std::string& report) {
  const mpfr_prec_t before = bits;
  bits = working;
  const near_field_result low = solve(in, {});
  std::vector<int> terms;
  for (const field_value& v : low.values) terms.push_back(v.terms);
  bits = working + 64;
  const near_field_result high = solve(in, terms);
  real tol(1);
  mpfr_mul_2si(*tol, *tol, -long(base - 40), N);
  std::ostringstream csv;
  csv << "x,y,z,Ex_re,Ex_im,Ey_re,Ey_im,Ez_re,Ez_im,Hx_re,Hx_im,Hy_re,Hy_im,Hz_re,Hz_im,E2\n";
  const char* axis = "xyz";
  for (std::size_t i = 0; i < in.points.size(); ++i) {
    const field_value &l = low.values[i], &h = high.values[i];
    const field_point& p = in.points[i];
    const std::string at = " at the point " + p.text[0] + " " + p.text[1] + " " + p.text[2];
    const real e = tol * h.scale;
    csv << p.text[0] << ',' << p.text[1] << ',' << p.text[2];
    for (int f = 0; f < 2; ++f)
      for (int c = 0; c < 3; ++c) {
        const complex &lo = f == 0 ? l.e[c] : l.h[c], &hi = f == 0 ? h.e[c] : h.h[c];
        const std::string name = std::string(f == 0 ? "E" : "H") + axis[c];
        csv << ',' << check.text_or_zero(name + "_re" + at, lo.re, hi.re, e) << ','
            << check.text_or_zero(name + "_im" + at, lo.im, hi.im, e);
      }
    real e2_low, e2_high, e2_bound;
    for (int c = 0; c < 3; ++c) {
      e2_low = e2_low + l.e[c].re * l.e[c].re + l.e[c].im * l.e[c].im;
      e2_high = e2_high + h.e[c].re * h.e[c].re + h.e[c].im * h.e[c].im;
      e2_bound = e2_bound + square_bound(h.e[c].re, h.e[c].im, e, e);
    }
    csv << ',' << check.text_or_zero("E2" + at, e2_low, e2_high, e2_bound) << '\n';
  }
  int fewest = terms.empty() ? 0 : *std::min_element(terms.begin(), terms.end()),
      most = terms.empty() ? 0 : *std::max_element(terms.begin(), terms.end());
  std::ostringstream text;
  text << "near field: " << in.points.size() << " points, " << fewest << " ... " << most << " orders per point (of "
       << low.orders << " computed); " << working << " bits";
  if (working > base) text << " (" << base << " asked, " << working - base << " more for the absorbing shells)";
  text << " against " << working + 64 << ": largest disagreement 2^" << long(check.worst)
       << " of its bound; a_n, b_n of the shell-by-shell field agree with the transfer's to 2^"
       << long(low.coefficient_check) << " at " << working << " bits, 2^" << long(high.coefficient_check) << " at "
       << working + 64 << "\n";
  report = text.str();
  bits = before;
  return csv.str();
}

#ifdef ORBISCA_REFERENCE_HAVE_MPC
// ---- the complex route: absorbing shells in a host medium ---------------------------
//
// Bohren & Huffman's conventions, time factor e^(-iωt): shell l has the index
// m_l = n_l + iκ_l (κ_l >= 0 absorbs), the host the real index N, WL is the
// vacuum wavelength and k = 2πN/WL the wavenumber in the host.  The arguments
// are the real route's with the absolute indices: y_l = (2π/WL)·m_l·r_l
// inside boundary l, x_l = (2π/WL)·m_(l+1)·r_l outside it, m_(L+1) = N.  Only
// the ratios m_l/m_(l+1) enter the boundary conditions, so this is the sphere
// of relative indices m_l/N at the size parameters k·r_l; the outermost
// argument X = k·r_L is real.  Same method as the real route, in MPC's
// complex numbers: ψ, χ themselves at every complex argument (χ upward, ψ by
// Miller from two starts, the Wronskian), the field carried shell by shell,
// a_n = B/(B + iA).
//
// Qabs is summed order by order, not taken as Qext - Qsca: with
// 1 - a = iA/(B + iA), Re a - |a|² = Re(a·(1 - ā)) = Im(B·Ā)/|B + iA|², so
//   Qabs = 2/x² Σ(2n+1) [Im(B·Ā)/|B + iA|² of the a family, and of the b],
// each term >= 0 for a passive sphere and exactly 0 where A and B are real
// (no κ anywhere): a lossless sphere prints Qabs = 0, and Qext - Qsca = Qabs
// checks the three against each other.  Qpr = Qext - g·Qsca, C = π·r_L²·Q
// in µm².
//
// Precision.  At an argument z with a large |Im z| both ψ and χ are
// dominated by the same growing wave, of size e^|Im z|: the coefficients A, B
// of a field in an absorbing shell exceed the field by about that factor (the
// Wronskian the transfer relies on is -1 as the difference of two products
// of size e^(2|Im z|)), so carrying u through shell l, from its inner
// argument x_(l-1) to its outer y_l, loses at most log2(e)·(|Im x_(l-1)| +
// |Im y_l|) bits.  The core needs only ψ and the host is real, so the runs
// are made at the bits asked for plus that sum over the shells outside the
// core, while every printed digit is still checked to 2^-(bits-40) of its
// scale.  Should the two runs disagree all the same, the working precision
// is raised by half and both runs made again, twice at most.  The
// Wronskian's check is relative to the size of its two products.
//
// Series length: the real route's rule (i)-(iii), with Z = max |x_l|, |y_l|.
// Its tail bound rested on |c·L_ψ - L_u|/|L_u - c·L_χ| <= (n+1)/n; with a
// complex ratio c and log-derivative L_u the denominator can nearly vanish
// at a surface mode (for the small homogeneous sphere, m² ≈ -(n+1)/n), which
// lifts that order's term above its neighbours by up to about
// (|m²| + 2)/Im m².  So the stopping order N must also hold the terms of the
// orders after it below its threshold, up to 2N + 16 and up to n0 + 4 for the
// order n0 = 1/(-Re ρ² - 1) of every index ratio ρ with -2 <= Re ρ² < -1 (of
// a shell to the next, or to the host), capped at 4N + 64.  Past N the Debye
// ratio falls by half per order at least, so a mode beyond the orders looked
// at would have to lift a term by 2^(N+16) or more.

constexpr mpc_rnd_t NN = MPC_RNDNN;

// An MPC number at the working precision.
class cplx {
 public:
  cplx() { mpc_init2(v_, bits); mpc_set_ui(v_, 0, NN); }
  explicit cplx(const real& re) { mpc_init2(v_, bits); mpc_set_fr(v_, *re, NN); }
  cplx(const real& re, const real& im) { mpc_init2(v_, bits); mpc_set_fr_fr(v_, *re, *im, NN); }
  cplx(const cplx& o) { mpc_init2(v_, bits); mpc_set(v_, o.v_, NN); }
  cplx& operator=(const cplx& o) { mpc_set(v_, o.v_, NN); return *this; }
  ~cplx() { mpc_clear(v_); }
  mpc_ptr operator*() { return v_; }
  mpc_srcptr operator*() const { return v_; }
  real re() const { real r; mpfr_set(*r, mpc_realref(v_), N); return r; }
  real im() const { real r; mpfr_set(*r, mpc_imagref(v_), N); return r; }
 private:
  mpc_t v_;
};

cplx operator+(const cplx& a, const cplx& b) { cplx r; mpc_add(*r, *a, *b, NN); return r; }
cplx operator-(const cplx& a, const cplx& b) { cplx r; mpc_sub(*r, *a, *b, NN); return r; }
cplx operator*(const cplx& a, const cplx& b) { cplx r; mpc_mul(*r, *a, *b, NN); return r; }
cplx operator/(const cplx& a, const cplx& b) { cplx r; mpc_div(*r, *a, *b, NN); return r; }
cplx operator*(const cplx& a, const real& b) { cplx r; mpc_mul_fr(*r, *a, *b, NN); return r; }
cplx times(unsigned long n, const cplx& a) { cplx r; mpc_mul_ui(*r, *a, n, NN); return r; }
real abs(const cplx& z) { real r; mpc_abs(*r, *z, N); return r; }

// The binary exponent of the larger part (z != 0).
long exponent_of(const cplx& z) {
  long e = std::numeric_limits<long>::min() / 2;
  if (!mpfr_zero_p(mpc_realref(*z))) e = mpfr_get_exp(mpc_realref(*z));
  if (!mpfr_zero_p(mpc_imagref(*z))) e = std::max(e, long(mpfr_get_exp(mpc_imagref(*z))));
  return e;
}

struct complex_riccati_bessel {
  std::vector<cplx> psi, dpsi, chi, dchi;
};

// ψ_0 ... ψ_lmax at a complex argument, as miller_psi above.
std::vector<cplx> miller_psi(const cplx& z, int lmax, int start) {
  const cplx inv_z = cplx(real(1)) / z;
  cplx above, here(real(1)), below;
  std::vector<cplx> p(lmax + 1);
  for (int n = start; n >= 1; --n) {
    below = times(2 * n + 1, inv_z) * here - above;  // p_{n-1} = (2n+1)/z·p_n - p_{n+1}
    above = here;
    here = below;
    if (n - 1 <= lmax) p[n - 1] = here;
  }
  cplx s, c;
  mpc_sin_cos(*s, *c, *z, NN, NN);
  const cplx psi1 = s * inv_z - c;
  const cplx scale = abs(psi1) < abs(s) ? s / p[0] : psi1 / p[1];
  for (auto& v : p) v = v * scale;
  return p;
}

// ψ, χ and their derivatives at a complex argument at the working precision,
// with Miller's two starts in `check`, as riccati_bessel_at above.
complex_riccati_bessel riccati_bessel_unchecked(const cplx& z, int lmax, std::vector<cplx>& check) {
  complex_riccati_bessel rb;
  rb.chi.resize(lmax + 1);
  cplx s, c;
  mpc_sin_cos(*s, *c, *z, NN, NN);
  const cplx inv_z = cplx(real(1)) / z;
  rb.chi[0] = c;
  rb.chi[1] = c * inv_z + s;
  for (int n = 1; n < lmax; ++n) rb.chi[n + 1] = times(2 * n + 1, inv_z) * rb.chi[n] - rb.chi[n - 1];
  long base = 1;  // the exponent of 1, where the real route's "largest" starts
  for (const auto& v : rb.chi) base = std::max(base, exponent_of(v));

  const long grow1 = bits / 2 + 32, grow2 = grow1 + 64;
  cplx previous = rb.chi[lmax - 1], current = rb.chi[lmax], next;
  int start1 = 0, start2 = 0;
  for (int n = lmax; start2 == 0; ++n) {
    next = times(2 * n + 1, inv_z) * current - previous;
    previous = current;
    current = next;
    const long grown = exponent_of(current) - base;
    if (start1 == 0 && grown >= grow1) start1 = n + 1;
    if (grown >= grow2) start2 = n + 1;
  }
  check = miller_psi(z, lmax, start1);
  rb.psi = miller_psi(z, lmax, start2);

  rb.dpsi.resize(lmax + 1);
  rb.dchi.resize(lmax + 1);
  rb.dpsi[0] = c;
  mpc_neg(*rb.dchi[0], *s, NN);
  for (int n = 1; n <= lmax; ++n) {
    const cplx n_over_z = times(n, inv_z);
    rb.dpsi[n] = rb.psi[n - 1] - n_over_z * rb.psi[n];
    rb.dchi[n] = rb.chi[n - 1] - n_over_z * rb.chi[n];
  }
  return rb;
}

// Each value rounded to the working precision.
std::vector<cplx> rounded(const std::vector<cplx>& v) { return std::vector<cplx>(v.begin(), v.end()); }

// ψ, χ and their derivatives at a complex argument, to the working precision.
// Below the turning point, n < |z|, the two Hankel waves ζ^(1), ζ^(2) in χ
// differ in size by up to e^(2|Im z|) at n = 0 and are of one size at
// n ≈ |z|: running χ upward lifts the rounding errors of its small wave by
// that factor.  So the functions are computed with 2·log2(e)·|Im z| + 16
// more bits and rounded; ψ (downward, where the wave that dominates ψ at low
// orders grows) needs no more but is computed alongside.  Then the real
// route's checks at the working precision: the two starts agree, and the
// Wronskian + 1 is small against 1 + |ψ_n χ_n'| + |ψ_n' χ_n|, the size of
// what it subtracts (both of order e^(2|Im z|)).
complex_riccati_bessel riccati_bessel_at(const cplx& z, int lmax) {
  const mpfr_prec_t working = bits;
  const double im = std::fabs(mpfr_get_d(*z.im(), N));
  const mpfr_prec_t guard = im == 0 ? 0 : mpfr_prec_t(std::ceil(2 * im / std::log(2.0))) + 16;
  complex_riccati_bessel precise;
  std::vector<cplx> precise_check;
  bits = working + guard;
  precise = riccati_bessel_unchecked(cplx(z), lmax, precise_check);
  bits = working;
  complex_riccati_bessel rb{rounded(precise.psi), rounded(precise.dpsi), rounded(precise.chi), rounded(precise.dchi)};
  const std::vector<cplx> check = rounded(precise_check);

  const real modulus = abs(z);
  for (int n = 0; n <= lmax; ++n) {
    const real size = abs(rb.psi[n]) + abs(rb.dpsi[n]) * modulus / real(n + 1);
    const real disagreement = abs(check[n] - rb.psi[n]) / size;
    if (!mpfr_zero_p(*disagreement))
      worst_start_disagreement = std::max(worst_start_disagreement, double(mpfr_get_exp(*disagreement)));
    const cplx first = rb.psi[n] * rb.dchi[n], second = rb.dpsi[n] * rb.chi[n];
    const real w = abs(first - second + cplx(real(1))) / (real(1) + abs(first) + abs(second));
    if (!mpfr_zero_p(*w)) worst_wronskian = std::max(worst_wronskian, double(mpfr_get_exp(*w)));
  }
  return rb;
}

struct absorbing_sphere {
  int mmax = 1;
  std::vector<cplx> an, x, y;  // an[1 .. mmax+1] (an[mmax+1] = N, the host), x, y[1 .. mmax]
  real outer_radius;
  bool lossless = true;  // no κ: every index, argument and coefficient is real
};

absorbing_sphere absorbing_sphere_of(const physical_input& in) {
  absorbing_sphere s;
  std::vector<real> n, r;
  s.mmax = physical_shells(in, n, r);
  s.an.resize(s.mmax + 2);
  for (int m = 1; m <= s.mmax; ++m) {
    const real kappa = in.graded ? real(0) : to_real(in.kappa[m - 1]);
    if (!mpfr_zero_p(*kappa)) s.lossless = false;
    s.an[m] = cplx(n[m], kappa);
  }
  s.an[s.mmax + 1] = cplx(to_real(in.medium));
  real pi;
  mpfr_const_pi(*pi, N);
  const real k0 = real(2) * pi / to_real(in.wavelength);  // in vacuum
  s.x.resize(s.mmax + 1);
  s.y.resize(s.mmax + 1);
  for (int m = 1; m <= s.mmax; ++m) {
    const real kr = k0 * r[m];
    s.x[m] = s.an[m + 1] * kr;
    s.y[m] = s.an[m] * kr;
  }
  s.outer_radius = r[s.mmax];
  return s;
}

// a_l, b_l (l = 1 ... lmax) and each order's Im(B·Ā)/|B + iA|² of the two
// families (summed), by the transfer of `coefficients` above in complex
// numbers.
void absorbing_coefficients(const absorbing_sphere& s, int L, std::vector<complex>& a, std::vector<complex>& b,
                            std::vector<real>& absorbed) {
  std::vector<cplx> Aa(L + 1, cplx(real(1))), Ba(L + 1), Ab(Aa), Bb(Ba);
  for (int m = 1; m <= s.mmax; ++m) {
    const complex_riccati_bessel in = riccati_bessel_at(s.y[m], L), out = riccati_bessel_at(s.x[m], L);
    const cplx ca = s.an[m] / s.an[m + 1], cb = s.an[m + 1] / s.an[m];
    for (int l = 1; l <= L; ++l) {
      for (int fam = 0; fam < 2; ++fam) {
        cplx& A = fam == 0 ? Aa[l] : Ab[l];
        cplx& B = fam == 0 ? Ba[l] : Bb[l];
        const cplx u = (A * in.psi[l] + B * in.chi[l]) * (fam == 0 ? ca : cb);
        const cplx du = A * in.dpsi[l] + B * in.dchi[l];
        A = out.chi[l] * du - u * out.dchi[l];
        B = out.dpsi[l] * u - out.psi[l] * du;
      }
    }
  }
  a.assign(L + 1, complex{});
  b.assign(L + 1, complex{});
  absorbed.assign(L + 1, real(0));
  for (int l = 1; l <= L; ++l) {
    for (int fam = 0; fam < 2; ++fam) {
      const cplx& A = fam == 0 ? Aa[l] : Ab[l];
      const cplx& B = fam == 0 ? Ba[l] : Bb[l];
      cplx iA, conj_A;
      mpc_mul_i(*iA, *A, 1, NN);
      mpc_conj(*conj_A, *A, NN);
      const cplx denominator = B + iA, coefficient = B / denominator;
      complex& out = fam == 0 ? a[l] : b[l];
      out.re = coefficient.re();
      out.im = coefficient.im();
      real norm;
      mpc_norm(*norm, *denominator, N);
      absorbed[l] = absorbed[l] + (B * conj_A).im() / norm;
    }
  }
}

// The orders n0 = 1/(-Re ρ² - 1) of the index ratios ρ with -2 <= Re ρ² < -1.
std::vector<int> surface_mode_orders(const absorbing_sphere& s) {
  std::vector<int> orders;
  auto add = [&](const cplx& rho) {
    const double re = mpfr_get_d(*(rho * rho).re(), N);
    if (re >= -2 && re < -1) orders.push_back(int(std::min(double(most_terms), std::ceil(1 / (-re - 1)))));
  };
  for (int m = 1; m <= s.mmax; ++m) {
    add(s.an[m] / s.an[m + 1]);
    add(s.an[m] / s.an[s.mmax + 1]);
  }
  return orders;
}

// The first order N of rule (i)-(iii) whose later orders (above) all stay
// below its threshold; 0 when a and b do not settle it, with `needed` the
// orders that would (0 when no order met the rule yet).
int confirmed_terms(const std::vector<complex>& a, const std::vector<complex>& b, double X, double Z,
                    const std::vector<int>& modes, int& needed) {
  needed = 0;
  const int end = int(a.size()) - 1;
  std::vector<real> t(end + 1);
  for (int n = 1; n <= end; ++n) t[n] = term_of(a, b, n);
  real sum, threshold;
  int below = 0, lifted = 0;
  for (int n = 1; n <= end; ++n) {
    sum = sum + t[n];
    mpfr_mul_2si(*threshold, *sum, -long(bits - 36), N);
    below = mpfr_lessequal_p(*t[n], *threshold) ? below + 1 : 0;
    if (n <= lifted || below < settled_orders || !beyond_turning_points(n, X, Z)) continue;
    int reach = 2 * n + 16;
    for (int n0 : modes)
      if (n0 > n) reach = std::max(reach, n0 + settled_orders);
    reach = std::min({reach, 4 * n + 64, most_terms});
    if (end < reach) {
      needed = reach;
      return 0;
    }
    for (int j = n + 1; j <= reach; ++j)
      if (!mpfr_lessequal_p(*t[j], *threshold)) lifted = j;
    if (lifted <= n) return n;
  }
  return 0;
}

// The whole solution at the working precision, as solve_physical.
physical_result solve_absorbing(const physical_input& in, int terms) {
  physical_result r;
  const absorbing_sphere s = absorbing_sphere_of(in);
  for (int m = 1; m <= s.mmax; ++m)
    r.largest_argument = std::max({r.largest_argument, mpfr_get_d(*abs(s.x[m]), N), mpfr_get_d(*abs(s.y[m]), N)});
  if (!(r.largest_argument <= most_argument))
    fail("the largest size parameter in the sphere, |m|*2*pi*r/wl = " + std::to_string(r.largest_argument) +
         ", is too large: it must be at most 20000");
  r.x = s.x[s.mmax].re();
  const double X = mpfr_get_d(*r.x, N);
  std::vector<complex> a, b;
  std::vector<real> absorbed;
  if (terms > 0) {
    absorbing_coefficients(s, terms, a, b, absorbed);
  } else {
    r.converged = true;
    const std::vector<int> modes = surface_mode_orders(s);
    for (int lmax = first_guess(X, r.largest_argument);;) {
      absorbing_coefficients(s, lmax, a, b, absorbed);
      int needed = 0;
      terms = confirmed_terms(a, b, X, r.largest_argument, modes, needed);
      if (terms > 0) break;
      if (lmax >= most_terms) fail("the series did not converge within " + std::to_string(most_terms) + " orders", 3);
      // Past every turning point the terms fall by half per order at least:
      // terms that have not settled within `bits` orders more are the
      // rounding errors of the absorbing shells, not the series.
      if (needed == 0 && lmax > std::max(r.largest_argument, 1.0607 * X) + double(bits) + 64)
        throw precision_shortfall{"the terms of the series do not settle by order " + std::to_string(lmax) +
                                  " at " + std::to_string(bits) + " bits"};
      lmax = std::min(most_terms, needed > lmax ? needed : lmax + lmax / 2 + 8);
    }
    a.resize(terms + 1);
    b.resize(terms + 1);
    absorbed.resize(terms + 1);
  }
  r.terms = terms;
  real absorbed_sum;
  for (int n = 1; n <= terms; ++n) {
    r.scale = r.scale + term_of(a, b, n);
    for (const real& c : {magnitude(a[n]), magnitude(b[n])})
      if (r.largest_coefficient < c) r.largest_coefficient = c;
    absorbed_sum = absorbed_sum + real(2 * n + 1) * absorbed[n];
  }
  r.q = efficiencies_of(a, b, r.x);
  r.qabs = real(2) * absorbed_sum / (r.x * r.x);
  real pi;
  mpfr_const_pi(*pi, N);
  r.area = pi * s.outer_radius * s.outer_radius;
  r.s = amplitudes_at_angles(in.angles, a, b);
  return r;
}

// The bits that carrying the field through the absorbing shells outside the
// core may cost, log2(e)·Σ (|Im x_(l-1)| + |Im y_l|) (above); 0 when some
// argument is beyond the limit, which solve_absorbing then reports.
long absorbing_shell_bits(const physical_input& in) {
  if (in.graded) return 0;
  const double k0 = 2 * std::numbers::pi / mpq_get_d(*in.wavelength), medium = mpq_get_d(*in.medium);
  double sum = 0;
  for (std::size_t l = 0; l < in.radius.size(); ++l) {
    const double r = mpq_get_d(*in.radius[l]), n = mpq_get_d(*in.index[l]), kappa = mpq_get_d(*in.kappa[l]);
    if (!(k0 * std::hypot(n, kappa) * r <= most_argument && k0 * medium * r <= most_argument)) return 0;
    if (l > 0) sum += k0 * kappa * (mpq_get_d(*in.radius[l - 1]) + r);
  }
  return long(std::ceil(sum / std::log(2.0)));
}

int run_absorbing(const physical_input& in, const options& opt,
                  const std::vector<std::pair<std::string, std::string>>& field) {
  const mpfr_prec_t base = bits, most_bits = 1L << 20;
  const long extra = absorbing_shell_bits(in);
  if (extra > most_bits - base)
    fail("the absorbing shells would cost about " + std::to_string(extra) + " bits, beyond the working precision's " +
         std::to_string(most_bits) + ": too thick or too absorbing");
  mpfr_prec_t working = base + extra;
  for (int attempt = 1;; ++attempt) try {
    worst_start_disagreement = worst_wronskian = -1e9;
    bits = working;
    const physical_result low = solve_absorbing(in, in.terms);
    bits = working + 64;
    const physical_result high = solve_absorbing(in, low.terms);
    if (worst_start_disagreement > -double(working) / 2 || worst_wronskian > -double(working) / 2)
      fail("Riccati-Bessel checks failed", 3);

    // The bounds of run_physical, at the bits asked for; with κ the real
    // parts of a_n are no longer |a_n|², and the sums linear in a_n, b_n
    // (Re S, Qext, Qabs) have the scale M of the imaginary parts, while the
    // sums of products (Qsca, g) keep c·M.  Qpr = Qext - g·Qsca to
    // e(Qext) + |g|·e(Qsca) + Qsca·e(g); C = π·r_L²·Q to π·r_L²·e(Q).  A
    // lossless sphere's Qabs and Cabs are 0 exactly (above).
    real tol(1);
    mpfr_mul_2si(*tol, *tol, -long(base - 40), N);
    const real x2 = high.x * high.x, e_im = tol * high.scale, e_products = e_im * high.largest_coefficient;
    const bool lossless = absorbing_sphere_of(in).lossless;
    const real e_re = lossless ? e_products : e_im;
    digit_check check{base, -1e9, working, true};
    {
      const std::string csv =
          opt.amplitudes.empty() ? "" : amplitude_table(in.angles, low, high, e_re, e_im, check);
      std::ostringstream eff;
      if (!opt.efficiencies.empty()) {
        const real T = sqrt(high.q.qback * x2), g = abs(high.q.g), e_ext = real(2) * e_re / x2,
                   e_sca = real(2) * e_products / x2, e_back = square_bound(T, T, e_re, e_im) / x2,
                   e_g = e_products * (real(4) + real(2) * g) / (x2 * high.q.qsca),
                   e_pr = e_ext + g * e_sca + high.q.qsca * e_g, area = high.area;
        const real qpr_low = low.q.qext - low.q.g * low.q.qsca, qpr_high = high.q.qext - high.q.g * high.q.qsca;
        const std::string zero = digits_of(real(0));
        eff << "Qext = " << check.text("Qext", low.q.qext, high.q.qext, e_ext) << '\n'
            << "Qsca = " << check.text("Qsca", low.q.qsca, high.q.qsca, e_sca) << '\n'
            << "Qback = " << check.text("Qback", low.q.qback, high.q.qback, e_back) << '\n'
            << "g = " << check.text("g", low.q.g, high.q.g, e_g) << '\n'
            << "terms = " << high.terms << '\n'
            << "size_parameter = " << check.text("the size parameter", low.x, high.x, tol * high.x) << '\n'
            << "Qabs = " << (lossless ? zero : check.text("Qabs", low.qabs, high.qabs, e_ext)) << '\n'
            << "Qpr = " << check.text("Qpr", qpr_low, qpr_high, e_pr) << '\n'
            << "Cext = " << check.text("Cext", low.area * low.q.qext, area * high.q.qext, area * e_ext) << '\n'
            << "Csca = " << check.text("Csca", low.area * low.q.qsca, area * high.q.qsca, area * e_sca) << '\n'
            << "Cabs = "
            << (lossless ? zero : check.text("Cabs", low.area * low.qabs, area * high.qabs, area * e_ext)) << '\n'
            << "Cback = " << check.text("Cback", low.area * low.q.qback, area * high.q.qback, area * e_back)
            << '\n';
      }
      std::cerr << "absorbing model: " << high.terms
                << (low.converged ? " terms (summed to convergence)" : " terms (as asked)")
                << ", size parameter X = " << std::setprecision(17) << mpfr_get_d(*high.x, N) << ", host index "
                << mpq_get_d(*in.medium) << ", largest |argument| in the sphere " << high.largest_argument << "; "
                << working << " bits (" << base << " asked";
      if (working > base) std::cerr << ", " << working - base << " more for the absorbing shells";
      std::cerr << ") against " << working + 64 << ": largest disagreement 2^" << long(check.worst)
                << " of its bound; ψ from two starts agree to 2^" << long(worst_start_disagreement)
                << ", Wronskian + 1 at most 2^" << long(worst_wronskian) << " of its products\n";
      std::vector<std::pair<std::string, std::string>> outputs = field;
      if (!opt.efficiencies.empty()) outputs.emplace_back(opt.efficiencies, eff.str());
      if (!opt.amplitudes.empty()) outputs.emplace_back(opt.amplitudes, csv);
      write_outputs(outputs);
      return 0;
    }
  } catch (const precision_shortfall& shortfall) {
    if (attempt == 3 || working >= most_bits) fail(shortfall.message, 3);
    working = std::min(most_bits, working + std::max<mpfr_prec_t>(128, working / 2));
    std::cerr << "absorbing model: " << shortfall.message << "; again at " << working << " bits\n";
  }
}

// ---- the near field in absorbing shells ------------------------------------------------
//
// --field with a κ > 0 in some shell: the near field above in MPC's complex
// numbers.  The relative indices m_l = (n_l + iκ_l)/N are complex, and so are
// the arguments ρ = m·k·r inside, the coefficients P, Q, K of every shell,
// the radial functions u, v and the factor m of H; the outside (m = 1) and
// the incident wave are as before.  The interface conditions are unchanged:
// they come from tangential E ∝ u/ρ, v'/ρ and H ∝ m·v/ρ, m·u'/ρ with
// ρ = m·k·r_l on each side, whatever m is, so the transfer is the real one
// term for term (ψχ' - ψ'χ = -1 holds at complex arguments), and
// K = 1/(P - iQ), b = Q/(Q + iP) outside.  These a_n, b_n are checked against
// absorbing_coefficients (the other normalisation of the shells) to
// 2^-(bits-40) of the bits asked for: |a_n|, |b_n| <= 1 still, as
// Re a - |a|² >= 0 for a passive sphere in a real host.  The surface of the
// sphere and every interface are decided exactly as before.
//
// Precision.  In an absorbing shell, at an argument ρ with Im ρ > 0, ψ and χ
// are both dominated by the incoming wave ζ = ψ + iχ, of size e^(Im ρ),
// while the field holds beside it the outgoing wave ξ = ψ - iχ, of size
// e^(-Im ρ), which the interfaces inside send out: in the basis ψ, χ that
// part is the difference of two numbers up to e^(2·Im ρ) times its size.
// In shell l (l >= 2) P, Q come from the field at the inner edge, argument
// x_(l-1), and are of the size e^(Im x_(l-1)) times that field; P·ψ(ρ) +
// Q·χ(ρ) at a point (or U, U' at the outer edge) is then a sum of terms
// e^(Im x_(l-1) + Im ρ) times the inner field, while the field itself, the
// incoming wave grown outward plus the outgoing one, both of the inner
// field's size at x_(l-1), is at least about e^(Im ρ - Im x_(l-1)) times
// it: the cancellation costs about log2(e)·2·Im x_(l-1) bits, below
// log2(e)·2·Im y_l (y_l = m_l·k·r_l, the shell's outer argument).  The
// error so made is relative to the field at the outer edge and is carried
// outward as a field of that size, so the shells' errors add, not multiply
// (512 shells cost 9 bits more at most).  The core holds ψ alone, P = 1,
// Q = 0, and costs nothing.  Rather than change to the basis ψ, ξ (in which
// nothing cancels, but ξ must be computed on its own, not as ψ - iχ), both
// runs are made with
//   2·log2(e)·max_(l>=2) Im y_l + 64
// bits beyond the ones asked for (at most 20000 more, or the run is
// refused), and every printed digit is still checked to 2^-(bits-40) of the
// point's scale by the run at 64 more bits; should they disagree, both runs
// are made again with the working precision raised by half, twice at most.
// The series' thresholds are those of the bits asked for, so the extra bits
// buy accuracy, not orders.  (Measured: a sphere of four shells, the outer
// one of κ = 2 from r = 3 to 5 µm at WL = 0.5, Im x = 150.8, needs about
// 207 bits more; it gets 427.)  The comparison with absorbing_coefficients is
// made at that route's own working precision (see run_absorbing), when
// larger.
//
// Where each point's series stops: the rule above with Z = max |m_l|·k·r_l,
// and, as for the far field of an absorbing sphere (confirmed_terms), the
// orders after the stopping order N up to 2N + 16, and up to n0 + 4 for the
// order n0 of every surface mode (capped at 4N + 64), must all lie below N's
// threshold; they are summed too.  A term above it makes the search go on.
// The bound t_n takes |m|, |1/ρ| and every |z| as |Re z| + |Im z|.

struct absorbing_near_field_sphere {
  int mmax = 1, L = 0;
  mpfr_prec_t base = 0;  // the bits asked for: the series' thresholds
  std::vector<rational> radius2;
  std::vector<cplx> m;   // m_l/N, m[mmax+1] = 1
  real k;                // 2πN/WL
  double X = 0, Z = 0;   // k·r_L, max |m_l|·k·r_l
  std::vector<int> modes;
  std::vector<std::vector<cplx>> P[2], Q[2];  // [family][shell][order], as near_field_sphere
  std::vector<cplx> K[2], a, b;
};

cplx operator-(const cplx& a) { cplx r; mpc_neg(*r, *a, NN); return r; }
// i^p·a.
cplx times_i_power(const cplx& a, int p) {
  cplx r;
  switch (p % 4) {
    case 0: r = a; break;
    case 1: mpc_mul_i(*r, *a, 1, NN); break;
    case 2: mpc_neg(*r, *a, NN); break;
    default: mpc_mul_i(*r, *a, -1, NN);
  }
  return r;
}
real size_of(const cplx& a) { return abs(a.re()) + abs(a.im()); }
complex pair_of(const cplx& a) { return {a.re(), a.im()}; }

// The transfer for orders 1 ... L at the working precision + 64 bits.
absorbing_near_field_sphere absorbing_near_field_sphere_of(const physical_input& in, int L, const std::vector<bool>& kept,
                                                           mpfr_prec_t base) {
  const mpfr_prec_t working = bits;
  bits = working + 64;
  absorbing_near_field_sphere s;
  const absorbing_sphere sphere = absorbing_sphere_of(in);
  s.mmax = sphere.mmax;
  s.L = L;
  s.base = base;
  s.modes = surface_mode_orders(sphere);
  const cplx& medium = sphere.an[s.mmax + 1];
  s.m.resize(s.mmax + 2);
  for (int l = 1; l <= s.mmax; ++l) s.m[l] = sphere.an[l] / medium;
  s.m[s.mmax + 1] = cplx(real(1));
  for (const rational& radius : outer_radii(in)) s.radius2.push_back(radius * radius);
  real pi;
  mpfr_const_pi(*pi, N);
  s.k = real(2) * pi * to_real(in.medium) / to_real(in.wavelength);
  s.X = mpfr_get_d(*sphere.x[s.mmax].re(), N);
  s.Z = s.X;
  for (int l = 1; l <= s.mmax; ++l)
    s.Z = std::max({s.Z, mpfr_get_d(*abs(sphere.x[l]), N), mpfr_get_d(*abs(sphere.y[l]), N)});
  for (int f = 0; f < 2; ++f) {
    s.P[f].resize(s.mmax + 2);
    s.Q[f].resize(s.mmax + 2);
  }
  std::vector<cplx> P[2] = {std::vector<cplx>(L + 1, cplx(real(1))), std::vector<cplx>(L + 1, cplx(real(1)))};
  std::vector<cplx> Q[2] = {std::vector<cplx>(L + 1), std::vector<cplx>(L + 1)};
  auto keep = [&](int l) {
    if (kept[l])
      for (int f = 0; f < 2; ++f) s.P[f][l] = P[f], s.Q[f][l] = Q[f];
  };
  keep(1);
  for (int l = 1; l <= s.mmax; ++l) {
    const complex_riccati_bessel in_ = riccati_bessel_at(sphere.y[l], L), out = riccati_bessel_at(sphere.x[l], L);
    const cplx contrast = sphere.an[l + 1] / sphere.an[l];
    for (int n = 1; n <= L; ++n)
      for (int f = 0; f < 2; ++f) {
        cplx U = P[f][n] * in_.psi[n] + Q[f][n] * in_.chi[n], dU = P[f][n] * in_.dpsi[n] + Q[f][n] * in_.dchi[n];
        if (f == 0) U = U * contrast;
        else dU = dU * contrast;
        P[f][n] = dU * out.chi[n] - U * out.dchi[n];
        Q[f][n] = out.dpsi[n] * U - out.psi[n] * dU;
      }
    keep(l + 1);
  }
  for (int f = 0; f < 2; ++f) {
    s.K[f].assign(L + 1, cplx());
    std::vector<cplx>& c = f == 0 ? s.b : s.a;
    c.assign(L + 1, cplx());
    for (int n = 1; n <= L; ++n) {
      const cplx one(real(1));
      s.K[f][n] = one / (P[f][n] - times_i_power(Q[f][n], 1));
      c[n] = Q[f][n] / (Q[f][n] + times_i_power(P[f][n], 1));
    }
  }
  bits = working;
  return s;
}

// The field at one point, as field_at.
bool absorbing_field_at(const absorbing_near_field_sphere& s, const field_point& p, int terms, field_value& out) {
  const rational r2 = squared_distance(p);
  const int l = shell_of(s.radius2, r2);
  const bool outside = l > s.mmax;
  const cplx& m = s.m[l];
  if (mpq_sgn(*r2) == 0) {  // the origin: E = d_1·x̂, H = m_1·c_1·ŷ
    out.e[0] = pair_of(s.K[1][1]);
    out.h[1] = pair_of(s.K[0][1] * m);
    out.e[1] = out.e[2] = out.h[0] = out.h[2] = complex{};
    out.scale = size_of(out.e[0]) + size_of(out.h[1]);
    out.terms = 1;
    return true;
  }
  const point_geometry g = geometry_of(p, r2);
  const real &st = g.st, &ct = g.ct;
  const cplx rho = m * (s.k * g.r);
  const int L = terms > 0 ? terms : s.L;
  const complex_riccati_bessel rb = riccati_bessel_at(rho, L);
  const cplx inv_rho = cplx(real(1)) / rho;
  const real m_size = size_of(m), inv_size = size_of(inv_rho);
  cplx Er, Et, Ep, Hr, Ht, Hp;
  angular_functions f;
  real sum, threshold, limit, q, t;
  int below = 0, used = 0, candidate = 0, reach = 0;
  for (int n = 1; n <= L; ++n) {
    cplx u, du, v, dv;
    if (outside) {
      const cplx xi = rb.psi[n] - times_i_power(rb.chi[n], 1), dxi = rb.dpsi[n] - times_i_power(rb.dchi[n], 1);
      u = -(s.b[n] * xi), du = -(s.b[n] * dxi), v = -(s.a[n] * xi), dv = -(s.a[n] * dxi);
    } else {
      cplx R[2], dR[2];
      for (int f = 0; f < 2; ++f) {
        R[f] = s.P[f][l][n] * rb.psi[n] + s.Q[f][l][n] * rb.chi[n];
        dR[f] = s.P[f][l][n] * rb.dpsi[n] + s.Q[f][l][n] * rb.dchi[n];
      }
      u = s.K[0][n] * R[0], du = s.K[0][n] * dR[0], v = s.K[1][n] * R[1], dv = s.K[1][n] * dR[1];
    }
    u = u * inv_rho, du = du * inv_rho, v = v * inv_rho, dv = dv * inv_rho;  // R/ρ, R'/ρ
    f.at(n, ct);
    const real &pi = f.pi, &tau = f.tau, &w = f.w;
    mpfr_mul_ui(*q, *st, n, N);  // n(n+1)·sin θ·π_n, then /ρ
    mpfr_mul_ui(*q, *q, n + 1, N);
    const cplx q_rho = inv_rho * (q * pi);
    const cplx i_dv = times_i_power(dv, 1), i_du = times_i_power(du, 1), mw = m * (-w);
    Er = Er + times_i_power(v * q_rho * w, n + 3);
    Et = Et + times_i_power((u * pi - i_dv * tau) * w, n);
    Ep = Ep + times_i_power((i_dv * pi - u * tau) * w, n);
    Hr = Hr + times_i_power(u * q_rho * mw, n + 1);
    Ht = Ht + times_i_power((i_du * tau - v * pi) * mw, n);
    Hp = Hp + times_i_power((i_du * pi - v * tau) * mw, n);
    // t_n, and the stopping rule.
    mpfr_mul_ui(*t, *(size_of(v) + m_size * size_of(u)), n, N);
    mpfr_mul_ui(*t, *t, n + 1, N);
    t = t * inv_size + real(2) * (size_of(u) + size_of(dv) + m_size * (size_of(v) + size_of(du)));
    mpfr_mul_ui(*t, *t, 2 * n + 1, N);
    mpfr_div_2ui(*t, *t, 1, N);
    sum = sum + t;
    used = n;
    if (terms == 0) {
      mpfr_mul_2si(*threshold, *sum, -long(s.base - 36), N);
      if (candidate == 0) {
        below = mpfr_lessequal_p(*t, *threshold) ? below + 1 : 0;
        if (below >= settled_orders && n - settled_orders + 1.5 > s.Z && n + 1.5 >= 1.25 * s.X) {
          candidate = n;
          limit = threshold;
          reach = 2 * n + 16;
          for (int n0 : s.modes)
            if (n0 > n) reach = std::max(reach, n0 + settled_orders);
          reach = std::min({reach, 4 * n + 64, most_terms});
        }
      } else if (!mpfr_lessequal_p(*t, *limit)) {  // a later order lifted: not settled at the candidate
        candidate = 0;
        below = 0;
      } else if (n >= reach) {
        break;
      }
      if (n == L) return false;
    }
    f.step(n, ct);
  }
  out.terms = used;
  to_cartesian(g, pair_of(Er), pair_of(Et), pair_of(Ep), pair_of(Hr), pair_of(Ht), pair_of(Hp), out);
  out.scale = sum;
  if (outside) {  // the incident wave, x̂·e^(ikz) and ŷ·e^(ikz)
    complex wave;
    mpfr_sin_cos(*wave.im, *wave.re, *(s.k * g.z), N);
    out.e[0] = out.e[0] + wave;
    out.h[1] = out.h[1] + wave;
    out.scale = out.scale + real(2);
  }
  return true;
}

// The largest argument |m_l|·k·r_l of the sphere (in binary64), refused
// beyond 20000; and the extra bits of the precision note above, refused
// beyond 20000.
long absorbing_near_field_bits(const physical_input& in) {
  const double k0 = 2 * std::numbers::pi / mpq_get_d(*in.wavelength), medium = mpq_get_d(*in.medium);
  double largest = 0, Z = k0 * medium * mpq_get_d(*in.radius.back());
  for (std::size_t l = 0; l < in.radius.size(); ++l) {
    const double r = mpq_get_d(*in.radius[l]), kappa = mpq_get_d(*in.kappa[l]);
    Z = std::max(Z, k0 * std::hypot(mpq_get_d(*in.index[l]), kappa) * r);
    if (l > 0) largest = std::max(largest, k0 * kappa * r);  // Im y_l outside the core
  }
  if (!(Z <= most_argument))
    fail("the largest size parameter in the sphere, |m|*2*pi*r/wl = " + std::to_string(Z) +
         ", is too large: it must be at most 20000");
  const double extra = std::ceil(2 * largest / std::log(2.0)) + 64;
  if (!(extra <= 20000))
    fail("--field: the absorbing shells would need about " + std::to_string(long(extra)) +
         " bits more than asked for, beyond 20000: too thick or too absorbing");
  return long(extra);
}

// The field at every point at the working precision, as solve_near_field.
near_field_result solve_absorbing_near_field(const physical_input& in, const std::vector<int>& terms, mpfr_prec_t base) {
  near_field_result result;
  const double k0 = 2 * std::numbers::pi / mpq_get_d(*in.wavelength), medium = mpq_get_d(*in.medium);
  const int mmax = int(in.radius.size());
  std::vector<rational> radius2;
  for (const rational& radius : in.radius) radius2.push_back(radius * radius);
  std::vector<bool> kept(mmax + 2, false);
  for (const field_point& p : in.points) {
    const rational r2 = squared_distance(p);
    const int l = shell_of(radius2, r2);
    kept[l] = true;
    const double index = l > mmax ? medium : std::hypot(mpq_get_d(*in.index[l - 1]), mpq_get_d(*in.kappa[l - 1]));
    if (!(k0 * index * std::sqrt(mpq_get_d(*r2)) <= most_point_argument))
      fail("--field: the point " + p.text[0] + " " + p.text[1] + " " + p.text[2] +
           " is too far out: its argument |m|*2*pi*r/wl must be at most 1e6");
  }
  int L = 0;
  double X = 0, Z = 0;
  {
    const absorbing_near_field_sphere probe = absorbing_near_field_sphere_of(in, 1, kept, base);
    X = probe.X, Z = probe.Z;
  }
  if (!terms.empty()) L = *std::max_element(terms.begin(), terms.end());
  else if (in.terms > 0) L = in.terms;
  else L = std::min(most_terms, 2 * near_field_guess(X, Z, base) + 16);  // the confirmation doubles the orders
  for (;;) {
    const absorbing_near_field_sphere s = absorbing_near_field_sphere_of(in, L, kept, base);
    result.values.assign(in.points.size(), field_value{});
    bool settled = true;
    for (std::size_t i = 0; i < in.points.size() && settled; ++i)
      settled = absorbing_field_at(s, in.points[i], terms.empty() ? in.terms : terms[i], result.values[i]);
    if (!settled) {
      if (L >= most_terms) fail("the near-field series did not converge within " + std::to_string(most_terms) + " orders", 3);
      // Past every turning point the terms fall by half per order at least:
      // terms that have not settled long after are rounding errors.
      if (L > 4 * (std::max(Z, 1.25 * X) + double(base)) + 64)
        throw precision_shortfall{"the near field's terms do not settle by order " + std::to_string(L) + " at " +
                                  std::to_string(bits) + " bits"};
      L = std::min(most_terms, L + L / 2 + 8);
      continue;
    }
    // a_n, b_n against absorbing_coefficients, at its own working precision
    // when that is larger.
    const mpfr_prec_t working = bits;
    bits = std::max(working, base + absorbing_shell_bits(in) + 64);
    std::vector<complex> a, b;
    std::vector<real> absorbed;
    absorbing_coefficients(absorbing_sphere_of(in), L, a, b, absorbed);
    real worst;
    for (int j = 1; j <= L; ++j)
      worst = std::max({worst, size_of(a[j] - pair_of(s.a[j])), size_of(b[j] - pair_of(s.b[j]))});
    bits = working;
    if (!mpfr_zero_p(*worst)) result.coefficient_check = double(mpfr_get_exp(*worst));
    if (result.coefficient_check > -double(base - 40))
      fail("the near field's shell-by-shell a_n, b_n disagree with the transfer's beyond 2^-" +
           std::to_string(base - 40), 3);
    result.orders = L;
    return result;
  }
}

// --field-out's text for a sphere with absorbing shells, its line for
// standard error printed.
std::vector<std::pair<std::string, std::string>> absorbing_near_field_output(const physical_input& in,
                                                                             const options& opt) {
  const mpfr_prec_t base = bits;
  mpfr_prec_t working = base + absorbing_near_field_bits(in);
  const near_field_solver solve = [base](const physical_input& p, const std::vector<int>& terms) {
    return solve_absorbing_near_field(p, terms, base);
  };
  std::string text, report;
  for (int attempt = 1;; ++attempt) try {
    worst_start_disagreement = worst_wronskian = -1e9;
    digit_check check{base, -1e9, working, true};
    text = near_field_table(in, base, working, solve, check, report);
    break;
  } catch (const precision_shortfall& shortfall) {
    bits = base;
    if (attempt == 3) fail(shortfall.message, 3);
    working += std::max<mpfr_prec_t>(128, working / 2);
    std::cerr << "near field: " << shortfall.message << "; again at " << working << " bits\n";
  }
  bits = base;
  std::cerr << report;
  if (worst_start_disagreement > -double(base) / 2 || worst_wronskian > -double(base) / 2)
    fail("Riccati-Bessel checks failed", 3);
  return {{opt.field_out, text}};
}
#endif

// --field-out's text (empty without --field), its line for standard error
// printed; first of all, as it takes the longest.
std::vector<std::pair<std::string, std::string>> near_field_output(const physical_input& in, const options& opt) {
  std::vector<std::pair<std::string, std::string>> outputs;
  if (opt.field_out.empty()) return outputs;
  for (const rational& kappa : in.kappa)
    if (mpq_sgn(*kappa) != 0) {
#ifdef ORBISCA_REFERENCE_HAVE_MPC
      return absorbing_near_field_output(in, opt);
#else
      fail("--field: absorbing shells need MPC");  // refused before, by read_physical
#endif
    }
  const mpfr_prec_t base = bits;
  digit_check check{base};
  std::string report;
  outputs.emplace_back(opt.field_out, near_field_table(in, base, base, solve_near_field, check, report));
  bits = base;
  std::cerr << report;
  if (worst_start_disagreement > -double(base) / 2 || worst_wronskian > -double(base) / 2)
    fail("Riccati-Bessel checks failed", 3);
  return outputs;
}

int run_physical(const options& opt) {
  const physical_input in = read_physical(opt);
  if (in.absorbing_route && !opt.coefficients.empty())
    fail("--coefficients: only for real indices in a medium of index 1");
  const std::vector<std::pair<std::string, std::string>> field = near_field_output(in, opt);
#ifdef ORBISCA_REFERENCE_HAVE_MPC
  if (in.absorbing_route) return run_absorbing(in, opt, field);
#endif
  const mpfr_prec_t base = bits;
  const physical_result low = solve_physical(in, in.terms);
  bits = base + 64;
  const physical_result high = solve_physical(in, low.terms);

  if (worst_start_disagreement > -double(base) / 2 || worst_wronskian > -double(base) / 2)
    fail("Riccati-Bessel checks failed", 3);

  // The bound e of every printed value, tol = 2^-(bits-40) of its scale.  M
  // is the scale of every sum linear in a_n, b_n (their tails, and rounding
  // errors, are below tol·M); for these real indices Re a_n = |a_n|² (a_n =
  // B²/(A² + B²) - i·AB/(A² + B²)), so the real parts, and every sum of
  // products of coefficients, have the smaller scale c·M, c the largest
  // |a_n|, |b_n|:
  //   Re S to tol·c·M, Im S to tol·M; |S|² = Re² + Im² to
  //   2|Re S|·e_re + 2|Im S|·e_im + e_re² + e_im²;
  //   Qext = 2/x² Σ(2n+1)Re(a_n + b_n) and Qsca to 2·tol·c·M/x²;
  //   Qback = |T|²/x², T = Σ(2n+1)(-1)^n (a_n - b_n), to
  //   (2|T|·(e_re + e_im) + e_re² + e_im²)/x²;
  //   g = 4G/(x²·Qsca), G's terms below c·t_n, to
  //   tol·c·M·(4 + 2|g|)/(x²·Qsca); the size parameter to tol·X.
  real tol(1);
  mpfr_mul_2si(*tol, *tol, -long(base - 40), N);
  const real x2 = high.x * high.x, e_im = tol * high.scale, e_re = e_im * high.largest_coefficient;
  digit_check check{base};
  std::ostringstream eff;
  const std::string csv = opt.amplitudes.empty() ? "" : amplitude_table(in.angles, low, high, e_re, e_im, check);
  if (!opt.efficiencies.empty()) {
    const real T = sqrt(high.q.qback * x2), g = abs(high.q.g), e_q = real(2) * e_re / x2;
    eff << "Qext = " << check.text("Qext", low.q.qext, high.q.qext, e_q) << '\n'
        << "Qsca = " << check.text("Qsca", low.q.qsca, high.q.qsca, e_q) << '\n'
        << "Qback = " << check.text("Qback", low.q.qback, high.q.qback, square_bound(T, T, e_re, e_im) / x2) << '\n'
        << "g = " << check.text("g", low.q.g, high.q.g, e_re * (real(4) + real(2) * g) / (x2 * high.q.qsca)) << '\n'
        << "terms = " << high.terms << '\n'
        << "size_parameter = " << check.text("the size parameter", low.x, high.x, tol * high.x) << '\n';
    // Qpr = Qext - g·Qsca and the cross sections π·a²·Q (Qabs and Cabs are 0
    // exactly for these real indices).
    const real e_g = e_re * (real(4) + real(2) * g) / (x2 * high.q.qsca), e_pr = e_q + g * e_q + high.q.qsca * e_g,
               area = high.area, T2 = square_bound(T, T, e_re, e_im) / x2;
    const std::string zero = digits_of(real(0));
    eff << "Qpr = "
        << check.text("Qpr", low.q.qext - low.q.g * low.q.qsca, high.q.qext - high.q.g * high.q.qsca, e_pr) << '\n'
        << "Cext = " << check.text("Cext", low.area * low.q.qext, area * high.q.qext, area * e_q) << '\n'
        << "Csca = " << check.text("Csca", low.area * low.q.qsca, area * high.q.qsca, area * e_q) << '\n'
        << "Cabs = " << zero << '\n'
        << "Cback = " << check.text("Cback", low.area * low.q.qback, area * high.q.qback, area * T2) << '\n';
  }
  std::cerr << "physical model: " << high.terms << (low.converged ? " terms (summed to convergence)" : " terms (as asked)")
            << ", size parameter X = " << std::setprecision(17) << mpfr_get_d(*high.x, N)
            << ", largest argument in the sphere " << high.largest_argument << "; " << base << " bits against "
            << base + 64 << ": largest disagreement 2^" << long(check.worst)
            << " of its bound; ψ from two starts agree to 2^" << long(worst_start_disagreement)
            << ", Wronskian + 1 at most 2^" << long(worst_wronskian) << '\n';
  std::vector<std::pair<std::string, std::string>> outputs = field;
  if (!opt.efficiencies.empty()) outputs.emplace_back(opt.efficiencies, eff.str());
  if (!opt.amplitudes.empty()) outputs.emplace_back(opt.amplitudes, csv);
  if (!opt.coefficients.empty()) {
    // Each coefficient is a term of the sums bounded above: its error lies
    // below tol·M, the real part's below tol·c·M, as theirs.
    std::ostringstream coefficients;
    coefficients << "n,a_re,a_im,b_re,b_im\n";
    for (int n = 1; n <= high.terms; ++n) {
      const std::string order = " of order " + std::to_string(n);
      coefficients << n << ',' << check.text("Re a" + order, low.a[n].re, high.a[n].re, e_re) << ','
                   << check.text("Im a" + order, low.a[n].im, high.a[n].im, e_im) << ','
                   << check.text("Re b" + order, low.b[n].re, high.b[n].re, e_re) << ','
                   << check.text("Im b" + order, low.b[n].im, high.b[n].im, e_im) << '\n';
    }
    outputs.emplace_back(opt.coefficients, coefficients.str());
  }
  write_outputs(outputs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const options opt = parse_options(argc, argv);
  if (opt.physical) return run_physical(opt);
  std::ifstream file;
  if (!opt.input.empty() && opt.input != "-") {
    file.open(opt.input);
    if (!file) fail("cannot read " + opt.input);
  }
  std::istream& in = file.is_open() ? file : std::cin;
  std::vector<std::string> lines;
  for (std::string line; lines.size() < 6 && std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 6) fail("End of file: six input lines expected");
  const double a = read_real(lines[0]), f = read_real(lines[1]);
  const int mp = read_integer(lines[2]);
  const double wl = read_real(lines[3]), agi = read_real(lines[4]), agf = read_real(lines[5]);
  if (!(a > 0) || f == 0 || mp < 0 || mp > 9 || !(wl > 0)) fail("input out of range");

  const sphere s = build_sphere(a, f, mp, wl, opt);
  if (opt.lmax == 0 && s.lmax > 785) fail("size parameter too large: lmax " + std::to_string(s.lmax) + " (the programs stop at 785)");
  if (opt.log_derivative_start > 0 && opt.log_derivative_start <= s.lmax) fail("--log-derivative-start must exceed lmax");
  std::vector<complex> ca, cb;
  coefficients(s, opt, ca, cb);
  if (!opt.efficiencies.empty()) {
    const efficiency_values q = efficiencies_of(ca, cb, s.x[s.mmax]);
    std::ofstream file;
    std::ostream& out = opt.efficiencies == "-" ? std::cout : (file.open(opt.efficiencies), file);
    if (!out) fail("cannot write " + opt.efficiencies, 1);
    out << "Qext = " << precise(q.qext) << "\nQsca = " << precise(q.qsca) << "\nQback = " << precise(q.qback)
        << "\ng = " << precise(q.g) << "\n";
  }

  constexpr int angles = 1801;
  std::vector<intensities> rows;
  const real first(agi), step = (real(agf) - real(agi)) / real(angles - 1);
  for (int n = 1; n <= angles; ++n) rows.push_back(at_angle(first + real(n - 1) * step, ca, cb, opt));
  write_tables(rows, opt);

  double largest_y = 0;  // the programs' ψ'/ψ starts far enough above it
  for (int m = 1; m <= s.mmax; ++m) largest_y = std::max(largest_y, mpfr_get_d(*s.y[m], N));
  std::cerr << "lmax = " << s.lmax << ", mmax = " << s.mmax << ", largest inner size parameter y = " << std::fixed
            << std::setprecision(1) << largest_y << ", " << bits << " bits; ψ from two starts agree to 2^"
            << long(worst_start_disagreement) << ", Wronskian + 1 at most 2^" << long(worst_wronskian) << '\n';
  // Both checks hold to far better than double-double; a failure means the
  // Riccati–Bessel values are not to be trusted.
  if (opt.log_derivative_start == 0 && (worst_start_disagreement > -double(bits) / 2 || worst_wronskian > -double(bits) / 2))
    fail("Riccati-Bessel checks failed", 3);
  return 0;
}
