// orbisca-reference: an independent solution of the stepped lens that orbisca
// and orbisca-ext compute, for checking their tables.
//
// Same sphere: 2^mp shells of equal thickness, the index of each taken at its
// middle radius, k = 2·pii/wl with the binary32 π, the same series length lmax
// and the same 1801 angles.  Different route: every quantity in MPFR (256 bits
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
//
// Usage: orbisca-reference [options] [input-file]      (input from stdin without a file)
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
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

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

// S1 = Σ w_l (a_l π_l + b_l τ_l), S2 = Σ w_l (a_l τ_l + b_l π_l), w_l = (2l+1)/(l(l+1)),
// π_1 = 1, π_0 = 0, τ_l = l·c·π_l - (l+1)·π_{l-1},
// π_{l+1} = ((2l+1)·c·π_l - (l+1)·π_{l-1})/l, with c = cos θ.
amplitudes amplitudes_at(const real& c, const std::vector<complex>& a, const std::vector<complex>& b) {
  const int L = int(a.size()) - 1;
  real pi_prev(0), pi(1), tau, t, w, next;
  amplitudes s;
  for (int l = 1; l <= L; ++l) {
    mpfr_mul_ui(*t, *c, l, N);  // τ_l
    mpfr_mul(*t, *t, *pi, N);
    mpfr_mul_ui(*tau, *pi_prev, l + 1, N);
    mpfr_sub(*tau, *t, *tau, N);
    mpfr_set_ui(*w, 2 * l + 1, N);  // w_l
    mpfr_div_ui(*w, *w, l, N);
    mpfr_div_ui(*w, *w, l + 1, N);
    const real wpi = w * pi, wtau = w * tau;
    mpfr_fmma(*t, *a[l].re, *wpi, *b[l].re, *wtau, N);
    mpfr_add(*s.s1r, *s.s1r, *t, N);
    mpfr_fmma(*t, *a[l].im, *wpi, *b[l].im, *wtau, N);
    mpfr_add(*s.s1i, *s.s1i, *t, N);
    mpfr_fmma(*t, *a[l].re, *wtau, *b[l].re, *wpi, N);
    mpfr_add(*s.s2r, *s.s2r, *t, N);
    mpfr_fmma(*t, *a[l].im, *wtau, *b[l].im, *wpi, N);
    mpfr_add(*s.s2i, *s.s2i, *t, N);
    mpfr_mul_ui(*t, *c, 2 * l + 1, N);  // π_{l+1}
    mpfr_mul(*t, *t, *pi, N);
    mpfr_mul_ui(*next, *pi_prev, l + 1, N);
    mpfr_sub(*next, *t, *next, N);
    mpfr_div_ui(*next, *next, l, N);
    pi_prev = pi;
    pi = next;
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

options parse_options(int argc, char** argv) {
  options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--bits") bits = std::stol(value());
    else if (arg == "--lmax") opt.lmax = std::stoi(value());
    else if (arg == "--table") opt.table = value();
    else if (arg == "--precise") opt.precise = value();
    else if (arg == "--efficiencies") opt.efficiencies = value();
    else if (arg == "--log-derivative-start") opt.log_derivative_start = std::stoi(value());
    else if (arg == "--round-data") opt.round_data = std::stol(value());
    else if (!arg.empty() && arg[0] == '-' && arg != "-") fail("unknown option " + arg);
    else opt.input = arg;
  }
  if (opt.table.empty() && opt.precise.empty() && opt.efficiencies.empty()) opt.table = "-";
  if (bits < 64) fail("--bits must be at least 64");
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  const options opt = parse_options(argc, argv);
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
