// The products of a hot loop body, as a policy: `exact_products` multiplies as
// the working real does.  A working real may offer a faster product that is
// the same bit for bit only while its factors stay inside a range, and that
// records without a branch whether one left it
// (working_real<R>::checked_products); a step taken with it is taken once more
// with exact products when that happened.
#pragma once

#include "lens/working_real.hpp"

namespace orbisca {

template <class R>
struct exact_products {
  template <class A>
  R operator()(const A& a, const R& b) const {
    return a * b;
  }
  static constexpr bool left_range() { return false; }
};

// step(times) with the working real's checked products, and again with exact
// products if a factor left their range.  The step must not read what it
// writes, so that taking it twice gives what taking it once exactly gives.
template <class R, class Step>
[[gnu::always_inline]] inline void with_checked_products(Step&& step) {
  typename working_real<R>::checked_products checked;
  step(checked);
  if (checked.left_range()) [[unlikely]] {
    exact_products<R> exact;
    step(exact);
  }
}

}  // namespace orbisca
