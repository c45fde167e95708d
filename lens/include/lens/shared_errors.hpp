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
#include <cmath>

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

// The working real's functions as the lens takes them: in the second run at
// an argument moved by the bound of the function's argument reduction, and
// with the value moved by its bounds for the rest: a relative one, and an
// absolute one of the tables (values of size up to one) for sin and cos, for
// tan the quotient's response to it, (1 + |tan z|)·sqrt(1 + tan² z) times as
// much.
template <class R>
double table_shift(const R& z) {
  using W = working_real<R>;
  return W::table_error_units(W::to_binary64(z)) * W::unit_roundoff;
}

// sin or cos (`f`) of z with the moves of the second run.
template <class R, class F>
R bounded_function(F f, const R& z) {
  using W = working_real<R>;
  const R v = f(moved_by_its_error(z, W::function_argument_units));
  if (!directed_rounding_steps) [[likely]]
    return v;
  return moved_by(moved_by_its_error(v, W::function_value_units), table_shift(z));
}

template <class R>
R sine(const R& z) {
  return bounded_function([](const R& a) { using std::sin; return R(sin(a)); }, z);
}

template <class R>
R cosine(const R& z) {
  return bounded_function([](const R& a) { using std::cos; return R(cos(a)); }, z);
}

template <class R>
R tangent(const R& z) {
  using std::tan;
  using W = working_real<R>;
  const R t = tan(moved_by_its_error(z, W::function_argument_units));
  if (!directed_rounding_steps) [[likely]]
    return t;
  const double size = double(W::magnitude(t));
  return moved_by(moved_by_its_error(t, W::function_value_units),
                  table_shift(z) * (1 + size) * std::sqrt(1 + size * size));
}

}  // namespace orbisca
