// Complex numbers over the working real, for the absorbing spheres: the
// textbook operations, each a fixed sequence of the working real's own
// operations (so that a further run of an error estimate rounds each of them
// its own way), and the magnitudes the recurrences are steered by.  The
// operations are inlined into the recurrences, whose time they are.
#pragma once

#include <algorithm>
#include <cmath>

#include "lens/working_real.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

template <class R>
using complex_of = complex_number<R>;

template <class R>
[[gnu::always_inline]] inline complex_of<R> operator+(const complex_of<R>& x, const complex_of<R>& y) {
  return {x.re + y.re, x.im + y.im};
}
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator-(const complex_of<R>& x, const complex_of<R>& y) {
  return {x.re - y.re, x.im - y.im};
}
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator-(const complex_of<R>& x) {
  return {-x.re, -x.im};
}
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator*(const complex_of<R>& x, const complex_of<R>& y) {
  return {(x.re * y.re) - (x.im * y.im), (x.re * y.im) + (x.im * y.re)};
}
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator*(const R& s, const complex_of<R>& y) {
  return {s * y.re, s * y.im};
}
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator*(const complex_of<R>& y, double s) {
  return {y.re * s, y.im * s};
}

// max(|Re x|, |Im x|) in binary64, within a factor √2 of |x|: enough to
// choose between branches and scales, never a value.
template <class R>
double size_of(const complex_of<R>& x) {
  return std::max(double(working_real<R>::magnitude(x.re)), double(working_real<R>::magnitude(x.im)));
}

// x/y by Smith's algorithm (Commun. ACM 5, 435, 1962): the quotient of the
// smaller part of y by the larger keeps every intermediate within the range
// of the operands, where |y|² would over- or underflow first.
template <class R>
[[gnu::always_inline]] inline complex_of<R> operator/(const complex_of<R>& x, const complex_of<R>& y) {
  if (working_real<R>::magnitude(y.re) >= working_real<R>::magnitude(y.im)) {
    const R t = y.im / y.re;
    const R d = y.re + (y.im * t);
    return {(x.re + (x.im * t)) / d, (x.im - (x.re * t)) / d};
  }
  const R t = y.re / y.im;
  const R d = (y.re * t) + y.im;
  return {((x.re * t) + x.im) / d, ((x.im * t) - x.re) / d};
}

template <class R>
[[gnu::always_inline]] inline complex_of<R> operator/(double s, const complex_of<R>& y) {
  return complex_of<R>{R(s), R(0.0)} / y;
}

template <class R>
complex_of<R> times_i(const complex_of<R>& x) {
  return {-x.im, x.re};
}

template <class R>
R squared_modulus(const complex_of<R>& x) {
  return (x.re * x.re) + (x.im * x.im);
}

template <class R>
complex_of<R> conjugate(const complex_of<R>& x) {
  return {x.re, -x.im};
}

}  // namespace orbisca
