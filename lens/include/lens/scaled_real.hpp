// A working real with an exponent of its own: m·2^e.  The near field carries
// Riccati-Bessel functions of every order at every argument of the sphere,
// ψ_n(z) ~ z^(n+1)/(2n+1)!! and χ_n(z) ~ (2n-1)!!/z^n above the turning
// point, far beyond the binary64 exponent range that both double-words
// share; only their products (coefficient times function) come back into
// range, or fall so far below it that they are zero.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "lens/working_real.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// v·2^k, exactly where it is a normal number: for the double-words each
// part multiplied by the power of two (one correctly rounded product, as
// ldexp's), else the working real's own scaling.
template <class R>
[[gnu::always_inline]] inline R times_power_of_two(const R& v, long k) {
  if constexpr (requires { v.hi; v.lo; }) {
    if (k >= -1022 && k <= 1023) {
      const double p = std::bit_cast<double>(std::uint64_t(1023 + k) << 52);
      return R{v.hi * p, v.lo * p};
    }
  }
  return working_real<R>::scaled(v, int(std::clamp(k, -100000L, 100000L)));
}

template <class R>
struct scaled_real {
  R m{};       // 1 <= |leading part| < 2, or zero
  long e = 0;  // the value is m·2^e
};

// v·2^e with the significand brought to [1, 2).  A subnormal m (its exponent
// reads as 0) stays as it is: it can only come from a value that is already
// negligible beside the others it is summed with.
template <class R>
scaled_real<R> scaled_value(const R& v, long e = 0) {
  using W = working_real<R>;
  if (W::magnitude(v) == 0) return {v, 0};
  const int k = W::binary_exponent(v);
  return {times_power_of_two(v, -k), e + k};
}

template <class R>
scaled_real<R> operator*(const scaled_real<R>& x, const scaled_real<R>& y) {
  return scaled_value(R(x.m * y.m), x.e + y.e);
}

template <class R>
scaled_real<R> operator-(const scaled_real<R>& x) {
  return {-x.m, x.e};
}

// x + y, the smaller aligned to the larger's exponent.  A summand 2^240 or
// more below the other lies beyond the last place of every working real
// (2^-106 for the double-words, 2^-64 for the 80-bit format) and is dropped.
template <class R>
scaled_real<R> operator+(const scaled_real<R>& x, const scaled_real<R>& y) {
  using W = working_real<R>;
  if (W::magnitude(y.m) == 0) return x;
  if (W::magnitude(x.m) == 0) return y;
  const scaled_real<R>& big = x.e >= y.e ? x : y;
  const scaled_real<R>& small = x.e >= y.e ? y : x;
  const long d = small.e - big.e;
  if (d < -240) return big;
  return scaled_value(R(big.m + times_power_of_two(small.m, d)), big.e);
}

template <class R>
scaled_real<R> operator-(const scaled_real<R>& x, const scaled_real<R>& y) {
  return x + (-y);
}

// The value in the working real: zero below its range, as it rounds there
// (a product of the near field that small contributes nothing to a sum of
// terms of order one or more).
template <class R>
R unscaled(const scaled_real<R>& x) {
  if (x.e < -1200) return R(0.0);
  return times_power_of_two(x.m, x.e);
}

// A complex working-real number with an exponent of its own: m·2^e, the
// larger part of m in [1, 2) (or m zero).
template <class R>
struct scaled_complex {
  complex_number<R> m{};
  long e = 0;
};

template <class R>
scaled_complex<R> scaled_value(const complex_number<R>& v, long e = 0) {
  using W = working_real<R>;
  const R& larger = W::magnitude(v.re) >= W::magnitude(v.im) ? v.re : v.im;
  if (W::magnitude(larger) == 0) return {v, 0};
  const int k = W::binary_exponent(larger);
  return {{times_power_of_two(v.re, -k), times_power_of_two(v.im, -k)}, e + k};
}

template <class R>
scaled_complex<R> operator*(const scaled_complex<R>& x, const scaled_complex<R>& y) {
  const complex_number<R> p{(x.m.re * y.m.re) - (x.m.im * y.m.im), (x.m.re * y.m.im) + (x.m.im * y.m.re)};
  return scaled_value(p, x.e + y.e);
}

template <class R>
scaled_complex<R> operator+(const scaled_complex<R>& x, const scaled_complex<R>& y) {
  using W = working_real<R>;
  const auto zero = [](const scaled_complex<R>& v) { return W::magnitude(v.m.re) == 0 && W::magnitude(v.m.im) == 0; };
  if (zero(y)) return x;
  if (zero(x)) return y;
  const scaled_complex<R>& big = x.e >= y.e ? x : y;
  const scaled_complex<R>& small = x.e >= y.e ? y : x;
  const long d = small.e - big.e;
  if (d < -240) return big;
  return scaled_value(complex_number<R>{big.m.re + times_power_of_two(small.m.re, d),
                                        big.m.im + times_power_of_two(small.m.im, d)},
                      big.e);
}

template <class R>
scaled_complex<R> operator-(const scaled_complex<R>& x) {
  return {{-x.m.re, -x.m.im}, x.e};
}

template <class R>
scaled_complex<R> operator-(const scaled_complex<R>& x, const scaled_complex<R>& y) {
  return x + (-y);
}

template <class R>
complex_number<R> unscaled(const scaled_complex<R>& x) {
  return {unscaled(scaled_real<R>{x.m.re, x.e}), unscaled(scaled_real<R>{x.m.im, x.e})};
}

}  // namespace orbisca
