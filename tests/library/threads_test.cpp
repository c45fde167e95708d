// scatter_with_errors() on several threads: every value and every error
// bound the bits of the run on one thread, whatever the number of threads,
// in both models, with fewer angles than a block of them, several blocks
// and a part block; a refusal's message as one thread gives it.
#include <gtest/gtest.h>

#include <string>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"
#include "support/value_bits.hpp"
#include "support/working_reals.hpp"

namespace {

using testing_support::values_of;

template <class R>
class OnThreads : public ::testing::Test {};
TYPED_TEST_SUITE(OnThreads, testing_support::working_reals);

TYPED_TEST(OnThreads, GiveTheBitsOfOneThread) {
  using R = TypeParam;
  // X about 25 (more than one block of orders) and a layered sphere.
  const orbisca::sphere lens = orbisca::sphere::graded_lens(2, 1, 3, 0.5);
  const orbisca::sphere layered = orbisca::sphere::layered({{0.3, 1.6}, {0.7, 1.2}}, 0.6328);
  for (const orbisca::model how : {orbisca::model::physical(), orbisca::model::dialogue()})
    for (const orbisca::sphere* body : {&lens, &layered})
      for (const int count : {7, 64 * 3 + 5}) {
        orbisca::angles<R> grid;
        grid.first = 0.0;
        grid.last = R(180.0);
        grid.count = count;
        SCOPED_TRACE(std::string(how.of == orbisca::model::kind::dialogue ? "dialogue" : "physical") +
                     (body == &lens ? ", lens, " : ", layered, ") + std::to_string(count) + " angles");
        const auto one = orbisca::scatter_with_errors<R>(*body, grid, how, 1);
        for (const unsigned threads : {2u, 3u, 0u}) {
          const auto many = orbisca::scatter_with_errors<R>(*body, grid, how, threads);
          EXPECT_EQ(first_difference(values_of(many.value), values_of(one.value)), "") << threads << " threads";
          EXPECT_EQ(first_difference(values_of(many.error), values_of(one.error)), "") << threads << " threads";
        }
      }
}

// The refusal's message is the run to nearest's, whichever run refuses
// first: a directed run formats the numbers it quotes in its own rounding
// (0.0099999000000000009 for 0.0099999000000000008).  The threads race, so
// the sphere is refused a few times over.
std::string refusal_of(const orbisca::sphere& body, unsigned threads) {
  orbisca::angles<ddouble::dd> grid;
  grid.first = 0.0;
  grid.last = ddouble::dd(180.0);
  grid.count = 3;
  try {
    orbisca::scatter_with_errors<ddouble::dd>(body, grid, orbisca::model::physical(), threads);
  } catch (const orbisca::invalid_input& refusal) {
    return refusal.what();
  }
  return "not refused";
}

TEST(OnThreadsRefusal, QuotesTheNumbersAsOneThreadDoes) {
  const orbisca::sphere low_index = orbisca::sphere::layered({{0.5, 1.5}, {1, 0.0099999}}, 1);
  const std::string one = refusal_of(low_index, 1);
  EXPECT_NE(one.find("(read 0.0099999000000000008)"), std::string::npos) << one;
  for (int round = 0; round < 20; ++round) EXPECT_EQ(refusal_of(low_index, 4), one);
}

}  // namespace
