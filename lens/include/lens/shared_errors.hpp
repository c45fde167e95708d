// The errors both runs of an error estimate share, moved in the second.
//
// Rounding every operation upward or downward (lens/fpu_mode.hpp) shows how
// far this input's roundings move a result: the decimal numbers as read
// (each step an operation of the working real; strtold rounds in the current
// mode), square roots, the double-double sine.  It does not show the errors
// that come into both runs alike: π correctly rounded (within half a unit)
// and what a working real's sine, cosine and tangent take from their tables
// and constants (the bounds of lens/*_real.hpp).  In the second run each of
// these values is moved by its bound, up or down as a fixed pseudo-random
// function of how many were moved before it in that run: the distance
// between the two runs' results then shows what such an error can do, as it
// shows what the roundings do.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "lens/fpu_mode.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// v, or in the second run v moved by `shift` (a binary64 size), up or down,
// by a whole number of units of its last place, at least one, added to
// nearest: a move below that place would be rounded away (half the time, or
// as the directed rounding of the moment goes), and the run would share the
// error it was to show.
template <class R>
R moved_by(const R& v, double shift) {
  if (!directed_rounding_steps || shift == 0) [[likely]]
    return v;
  const double place = working_real<R>::last_place(v);
  const double amount = place == 0 ? shift : std::max(place, std::ceil(shift / place) * place);
  const bool up = direction_bit(++moved_values + 0x80000000u);
  const to_nearest_scope nearest;
  return v + R(up ? amount : -amount);
}

// v, or in the second run v moved by `units` roundings of its size.
template <class R>
R moved_by_its_error(const R& v, double units) {
  if (!directed_rounding_steps || units == 0) [[likely]]
    return v;
  return moved_by(v, units * working_real<R>::unit_roundoff * double(working_real<R>::magnitude(v)));
}

// A fixed pseudo-random sign of a shared constant `source` in this run.
inline double run_sign(std::uint32_t source) { return direction_bit(0xC0000000u + source) ? 1 : -1; }

// v + shift in the second run, rounded to whole units of v's last place and
// added to nearest (as moved_by, with the sign given).
template <class R>
R shifted_by(const R& v, double shift) {
  if (!directed_rounding_steps || shift == 0) [[likely]]
    return v;
  const double place = working_real<R>::last_place(v), size = std::fabs(shift);
  const double amount = place == 0 ? size : std::max(place, std::ceil(size / place) * place);
  const to_nearest_scope nearest;
  return v + R(shift < 0 ? -amount : amount);
}

// The working real's functions as the lens takes them.  In the second run
// the errors of their constants are moved as they err, alike at every call
// that uses them, each by twice its bound (the constants' errors are known
// to within their bounds: a move of the bound itself with the sign of the
// error would give the run to nearest's error again, one of twice the bound
// lies at least the bound away from it): the argument by the reduction's
// π, one sign for the run (source 0); the values as the working real's
// tables give them, each entry and the table's step with a sign of its own
// for the run (sources 1 ... 22); and each value by its bound for the rest,
// a sign of its own (function_value_units).
template <class R>
R reduced_argument(const R& z) {
  using W = working_real<R>;
  if (!directed_rounding_steps || W::function_argument_units == 0) [[likely]]
    return z;
  return shifted_by(z, run_sign(0) * 2 * W::function_argument_units * W::unit_roundoff * double(W::magnitude(z)));
}

template <class R>
std::array<double, 2> table_shifts(const R& z) {
  using W = working_real<R>;
  const auto entry = [](int j) { return run_sign(std::uint32_t(1 + j)) * 2 * W::table_entry_error(j); };
  const std::array<double, 2> e = W::table_errors(W::to_binary64(z), entry, run_sign(22) * 2 * W::piby40_units);
  return {e[0] * W::unit_roundoff, e[1] * W::unit_roundoff};
}

template <class R>
R sine(const R& z) {
  using std::sin;
  using W = working_real<R>;
  const R v = sin(reduced_argument(z));
  if (!directed_rounding_steps) [[likely]]
    return v;
  return shifted_by(moved_by_its_error(v, W::function_value_units), table_shifts(z)[0]);
}

template <class R>
R cosine(const R& z) {
  using std::cos;
  using W = working_real<R>;
  const R v = cos(reduced_argument(z));
  if (!directed_rounding_steps) [[likely]]
    return v;
  return shifted_by(moved_by_its_error(v, W::function_value_units), table_shifts(z)[1]);
}

// tan = sin/cos: the shifts of both carried through the quotient,
// (δs·cos - sin·δc)/cos².
template <class R>
R tangent(const R& z) {
  using std::tan;
  using W = working_real<R>;
  const R t = tan(reduced_argument(z));
  if (!directed_rounding_steps) [[likely]]
    return t;
  const double x = W::to_binary64(z), s = std::sin(x), c = std::cos(x);
  const std::array<double, 2> e = table_shifts(z);
  return shifted_by(moved_by_its_error(t, W::function_value_units), (e[0] * c - s * e[1]) / (c * c));
}

}  // namespace orbisca
