// scatter_point_with_table(): a sweep point and its table from one
// computation of the coefficients, bit for bit what scatter_point_with_errors()
// and scatter() give alone -- every value of both, in both models, at a grid
// and at a list of table angles, with more or fewer point angles than the
// table has, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"
#include "support/value_bits.hpp"
#include "support/working_reals.hpp"

namespace {

using testing_support::value_list;
using testing_support::values_of;

template <class R>
value_list values_of(const orbisca::estimated_point<R>& p) {
  value_list v;
  v.add("size_parameter", p.value.size_parameter);
  v.add("lmax", p.value.lmax);
  v.add("lstart", p.value.lstart);
  v.add("efficiency", p.value.efficiency);
  v.add("S1sq", p.value.S1sq);
  v.add("S2sq", p.value.S2sq);
  v.add("efficiency_err", p.error.efficiency);
  v.add("S1sq_err", p.error.S1sq);
  v.add("S2sq_err", p.error.S2sq);
  return v;
}

template <class R>
class PointAndTable : public ::testing::Test {};
TYPED_TEST_SUITE(PointAndTable, testing_support::working_reals);

TYPED_TEST(PointAndTable, EachTheBitsOfItsOwnRun) {
  using R = TypeParam;
  // X about 25: more than one block of 32 orders in both models.
  const orbisca::sphere lens = orbisca::sphere::graded_lens(2, 1, 3, 0.5);
  orbisca::angles<R> grid;
  grid.first = 0.0;
  grid.last = R(180.0);
  grid.count = 19;
  orbisca::angles<R> list;
  list.list = {10.0, 45.5, 170.0};
  const std::vector<orbisca::number> more_than_the_list = {180.0, 90.0, 33.3, 0.0, 12.5, 150.0, 179.0};
  for (const orbisca::model how : {orbisca::model::physical(), orbisca::model::dialogue()})
    for (const orbisca::angles<R>* table : {&grid, &list})
      for (const std::vector<orbisca::number>& at : {more_than_the_list, std::vector<orbisca::number>{}}) {
        SCOPED_TRACE(std::string(how.of == orbisca::model::kind::dialogue ? "dialogue" : "physical") +
                     (table == &grid ? ", grid" : ", list") + ", " + std::to_string(at.size()) + " point angles");
        const orbisca::estimated_point_and_table<R> both = orbisca::scatter_point_with_table<R>(lens, at, *table, how);
        EXPECT_EQ(first_difference(values_of(both.table), values_of(orbisca::scatter<R>(lens, *table, how))), "");
        EXPECT_EQ(first_difference(values_of(both.point), values_of(orbisca::scatter_point_with_errors<R>(lens, at, how))),
                  "");
        EXPECT_EQ(both.point.value.S1sq.size(), at.size());
      }
}

}  // namespace
