// Loops that store quad-valued structs, returned in memory, into arrays: the
// pattern of the interface matrices.  GCC 12 once discarded the call of such a
// loop's function as pure (see quad/CMakeLists.txt); the results must arrive.
// The function has external linkage, as the one that was miscompiled.
#include <array>

#include "quad_test_support.hpp"

namespace quad_test {

struct matrix {
  quad d, m, q, p;
};

template <class R>
matrix boundary(const R& wy, const R& wx, const R& ex, const R& ey, const R& fx, const R& fy) {
  return {
      .d = (wy * ey) - (wx * fx), .m = (wy * ey) - (wx * ex), .q = (wy * fy) - (wx * fx), .p = (wy * fy) - (wx * ex)};
}

struct tables {
  std::array<quad, 10> an, ex, ey, fx, fy;
  std::array<matrix, 10> ta, tb;
};

[[gnu::noinline]] void fill_boundaries(int count, tables& t) {
  for (int k = 1; k <= count; ++k) {
    const quad& ex = t.ex[k];
    const quad& ey = t.ey[k];
    const quad& fx = t.fx[k];
    const quad& fy = t.fy[k];
    t.ta[k] = boundary(t.an[k + 1], t.an[k], ex, ey, fx, fy);
    t.tb[k] = boundary(t.an[k], t.an[k + 1], ex, ey, fx, fy);
  }
}

}  // namespace quad_test

namespace {

using namespace quad_test;

TEST(ArrayStores, ResultsOfALoopOverReturnedStructsArrive) {
  static tables t;
  for (int k = 0; k < 10; ++k) {
    t.an[k] = quad(1.0 + k, 0.0);
    t.ex[k] = quad(0.25, 0.0);
    t.ey[k] = quad(0.5, 0.0);
    t.fx[k] = quad(0.75, 0.0);
    t.fy[k] = quad(1.5, 0.0);
  }
  fill_boundaries(4, t);
  // an[k] = k + 1: ta[1].m = 3 * 0.5 - 2 * 0.25, ta[4].q = 6 * 1.5 - 5 * 0.75, tb[2].p = 3 * 1.5 - 4 * 0.25.
  EXPECT_TRUE(same_bits(t.ta[1].m, quad(1.0, 0.0)));
  EXPECT_TRUE(same_bits(t.ta[4].q, quad(5.25, 0.0)));
  EXPECT_TRUE(same_bits(t.tb[2].p, quad(3.5, 0.0)));
}

}  // namespace
