// scatter_point_with_table(): a sweep point and its table from one
// computation of the coefficients, bit for bit what scatter_point_with_errors()
// and scatter() give alone -- every value of both, in both models, at a grid
// and at a list of table angles, with more or fewer point angles than the
// table has, or none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"
#include "support/working_reals.hpp"

namespace {

// The bytes of a value as hex (the 10 bytes of the x87 80-bit format).
template <class T>
std::string hex_bits(const T& v) {
  constexpr std::size_t size = std::is_same_v<T, long double> ? 10 : sizeof(T);
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  std::string text;
  for (std::size_t k = 0; k < size; ++k) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[k]);
    text += digits;
  }
  return text;
}

// Every value, named, with its bits: two results are the same bits when
// these lists are equal, and the first difference names the value.
class value_list {
 public:
  template <class T>
  void add(const std::string& name, const T& v) {
    values_.push_back(name + " " + hex_bits(v));
  }
  template <class T>
  void add(const std::string& name, const orbisca::complex_number<T>& z) {
    add(name + ".re", z.re);
    add(name + ".im", z.im);
  }
  template <class T>
  void add(const std::string& name, const std::vector<T>& v) {
    add(name + ".size", v.size());
    for (std::size_t k = 0; k < v.size(); ++k) add(name + "[" + std::to_string(k) + "]", v[k]);
  }
  template <class T>
  void add(const std::string& name, const orbisca::efficiencies<T>& q) {
    add(name + ".qext", q.qext);
    add(name + ".qsca", q.qsca);
    add(name + ".qback", q.qback);
    add(name + ".g", q.g);
    add(name + ".qabs", q.qabs);
  }

  // "" if both lists are the same, else the first value that differs.
  friend std::string first_difference(const value_list& p, const value_list& q) {
    for (std::size_t k = 0; k < std::min(p.values_.size(), q.values_.size()); ++k)
      if (p.values_[k] != q.values_[k]) return p.values_[k] + " against " + q.values_[k];
    return p.values_.size() == q.values_.size() ? "" : "a list cut short";
  }

 private:
  std::vector<std::string> values_;
};

template <class R>
value_list values_of(const orbisca::scattering<R>& r) {
  value_list v;
  v.add("size_parameter", r.size_parameter);
  v.add("pi", r.pi);
  v.add("shells", r.shells);
  v.add("lmax", r.lmax);
  v.add("lstart", r.lstart);
  v.add("a", r.a);
  v.add("b", r.b);
  v.add("angle", r.angle);
  v.add("S1", r.S1);
  v.add("S2", r.S2);
  v.add("intensity1", r.intensity1);
  v.add("intensity2", r.intensity2);
  v.add("mean", r.mean);
  v.add("efficiency", r.efficiency);
  return v;
}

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
