// A table that holds values that are not finite numbers is written as
// computed, and the run is told how many there are and from which angle.
#include <gtest/gtest.h>

#include <limits>

#include "lens/extended_real.hpp"
#include "lens/run.hpp"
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
  orbisca::run_values<long double> run;
  run.agi = 0;
  run.agdel = 0.1L;
  auto lens = orbisca::make_lens_state<long double>();
  for (int n = 1; n <= run.nmax; ++n) {
    lens->pt1[n] = 1;
    lens->pt2[n] = 2;
    lens->pt3[n] = 3;
  }
  spoil(*lens);
  orbisca::table_file file((dir.path() / "OUT.DAT").string());
  const auto non_finite = orbisca::write_table(run, *lens, file);
  return {non_finite, testing_support::read_file(dir.path() / "OUT.DAT")};
}

TEST(NonFiniteTable, AllFiniteCountsNothing) {
  const written_table t = write_with([](auto&) {});
  EXPECT_EQ(t.non_finite.count, 0);
  EXPECT_EQ(t.text.size(), 1801u * 70u);
}

TEST(NonFiniteTable, CountsTheValuesAndNamesTheFirstAngle) {
  const written_table t = write_with([](auto& lens) {
    lens.pt2[901] = std::numeric_limits<long double>::quiet_NaN();
    lens.pt3[1201] = std::numeric_limits<long double>::infinity();
  });
  EXPECT_EQ(t.non_finite.count, 2);
  EXPECT_EQ(testing_support::record(t.text, 901), "          90.0    0.25500000E+03               NaN    0.76500000E+03\r\n");
  EXPECT_EQ(orbisca::non_finite_message(t.non_finite),
            "the table in \"OUT.DAT\" holds 2 values that are not finite numbers (NaN or Infinity), the first at angle 90.0");
}

// A zero first intensity, the reference of the normalisation, spoils every value.
TEST(NonFiniteTable, ZeroReferenceIntensitySpoilsEveryValue) {
  const written_table t = write_with([](auto& lens) { lens.pt1[1] = 0; });
  EXPECT_EQ(t.non_finite.count, 3 * 1801);
  EXPECT_EQ(orbisca::non_finite_message(t.non_finite),
            "the table in \"OUT.DAT\" holds 5403 values that are not finite numbers (NaN or Infinity), the first at angle 0.0");
}

}  // namespace
