// The products of a hot loop body, as a policy: `exact_products` multiplies as
// the working real does.  A working real may offer a faster product that is
// the same bit for bit only while its factors stay inside a range, and that
// records whether one left it; a loop taking it computes its block again with
// exact products when that happened (working_real<R>::checked_products).
#pragma once

namespace orbisca {

template <class R>
struct exact_products {
  R operator()(const R& a, const R& b) const { return a * b; }
  static constexpr bool left_range() { return false; }
};

}  // namespace orbisca
