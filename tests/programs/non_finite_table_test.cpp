// A table that holds values that are not finite numbers is written as
// computed, and the run is told how many there are and from which angle.
#include <gtest/gtest.h>

#include <limits>

#include "apps/dialogue/dialogue.hpp"
#include "support/program_run.hpp"

namespace {

struct written_table {
  orbisca::non_finite_values non_finite;
  std::string text;
};

// Intensities 1, 2, 3 at every angle 0, 0.1, ... 180, `spoil` applied first.
template <class Spoil>
written_table write_with(Spoil spoil) {
  testing_support::scratch_directory dir;
  orbisca::scattering<long double> result;
  for (int n = 0; n < 1801; ++n) {
    result.angle.push_back(n * 0.1L);
    result.intensity1.push_back(255);
    result.intensity2.push_back(510);
    result.mean.push_back(765);
  }
  spoil(result);
  orbisca::table_file file((dir.path() / "OUT.DAT").string());
  // The table_file object is still alive when the text is read back on the next line, so the
  // tests' size checks hold only if write_table has delivered every byte by the time it returns.
  const auto non_finite = orbisca::write_table(result, file);
  return {non_finite, testing_support::read_file(dir.path() / "OUT.DAT")};
}

TEST(NonFiniteTable, AllFiniteCountsNothing) {
  const written_table t = write_with([](auto&) {});
  EXPECT_EQ(t.non_finite.count, 0);
  // Each record takes 70 bytes: a 14-character angle, three 18-character values and the CR LF
  // pair.
  EXPECT_EQ(t.text.size(), 1801u * 70u);
}

TEST(NonFiniteTable, CountsTheValuesAndNamesTheFirstAngle) {
  const written_table t = write_with([](auto& result) {
    // Index 900 is angle 900 * 0.1 = 90.0 and record 901, since record counts from 1. The infinity
    // sits further down, at 120.0, so it adds to the count but must not change the reported first
    // angle.
    result.intensity2[900] = std::numeric_limits<long double>::quiet_NaN();
    result.mean[1200] = std::numeric_limits<long double>::infinity();
  });
  EXPECT_EQ(t.non_finite.count, 2);
  EXPECT_EQ(testing_support::record(t.text, 901), "          90.0    0.25500000E+03               NaN    0.76500000E+03\r\n");
  EXPECT_EQ(orbisca::non_finite_message(t.non_finite),
            "the table in \"OUT.DAT\" holds 2 values that are not finite numbers (NaN or Infinity), the first at angle 90.0");
}

TEST(NonFiniteTable, EveryValueSpoiledIsCounted) {
  const written_table t = write_with([](auto& result) {
    // The list holds pointers because a braced list of the vectors themselves would hold copies,
    // leaving the result unspoiled.
    for (auto* column : {&result.intensity1, &result.intensity2, &result.mean})
      for (long double& v : *column) v = std::numeric_limits<long double>::quiet_NaN();
  });
  // Values are counted, not records: 3 columns of 1801 give 5403.
  EXPECT_EQ(t.non_finite.count, 3 * 1801);
  EXPECT_EQ(orbisca::non_finite_message(t.non_finite),
            "the table in \"OUT.DAT\" holds 5403 values that are not finite numbers (NaN or Infinity), the first at angle 0.0");
}

}  // namespace
