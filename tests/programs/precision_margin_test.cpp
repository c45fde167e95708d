// orbisca-margin's comparison of the extended and the double-double tables:
// the distance in units of the 8th printed digit, and values that are not
// finite numbers in either table counted instead of measured (a NaN once
// compared as no distance at all, and the tool reported a margin of 0.0 for
// a table of NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "support/program_run.hpp"
#include "tools/precision-margin/margin.hpp"

namespace {

using quadruple_precision::quad;

struct tables {
  orbisca::scattering<long double> ext;
  orbisca::scattering<quad> dd;
};

// Three records of equal values in both tables: 255, 1.5, 128.25 (each
// exact in both), `spoil` applied then.
tables three_records(const std::function<void(tables&)>& spoil) {
  tables t;
  for (int n = 0; n < 3; ++n) {
    t.ext.angle.push_back(n);
    t.dd.angle.push_back(quad(double(n)));
    t.ext.intensity1.push_back(255);
    t.ext.intensity2.push_back(1.5L);
    t.ext.mean.push_back(128.25L);
    t.dd.intensity1.push_back(quad(255.0));
    t.dd.intensity2.push_back(quad(1.5));
    t.dd.mean.push_back(quad(128.25));
  }
  spoil(t);
  return t;
}

TEST(PrecisionMargin, NonFiniteValuesAreCountedNotMeasured) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  struct spoiled {
    const char* what;
    std::function<void(tables&)> spoil;
    std::size_t non_finite, first_record;
  };
  const spoiled cases[] = {
      {"nothing", [](tables&) {}, 0, 0},
      {"a NaN in the extended table", [&](tables& t) { t.ext.intensity2[1] = nan; }, 1, 2},
      {"an infinity in the extended table", [&](tables& t) { t.ext.mean[2] = -inf; }, 1, 3},
      {"a NaN in the double-double table", [&](tables& t) { t.dd.intensity1[1] = quad(double(nan)); }, 1, 2},
      {"a NaN low part", [&](tables& t) { t.dd.mean[0] = quad(128.25, double(nan)); }, 1, 1},
      {"every value of the extended table",
       [&](tables& t) {
         for (auto* column : {&t.ext.intensity1, &t.ext.intensity2, &t.ext.mean})
           for (long double& v : *column) v = nan;
       },
       9, 1},
  };
  for (const spoiled& c : cases) {
    SCOPED_TRACE(c.what);
    const tables t = three_records(c.spoil);
    const orbisca::margin::table_margin m = orbisca::margin::margin_of(t.ext, t.dd);
    EXPECT_EQ(m.non_finite, c.non_finite);
    EXPECT_EQ(m.first_non_finite_record, c.first_record);
    EXPECT_EQ(m.units, 0.0);  // the finite values are equal
  }
}

// The distance is in units of the 8th significant digit of each value: 1.5
// moved by 3e-7 is 3 units (1 unit = 1e-7), 255 moved by 3e-5 is 3 units
// (1e-5), and the larger of the two wins with its record and column.
TEST(PrecisionMargin, DistanceIsInUnitsOfTheEighthDigit) {
  const tables t = three_records([](tables& s) {
    s.ext.intensity2[2] = 1.5L + 2.5e-7L;
    s.ext.intensity1[1] = 255.0L + 3e-5L;
  });
  const orbisca::margin::table_margin m = orbisca::margin::margin_of(t.ext, t.dd);
  EXPECT_EQ(m.non_finite, 0u);
  EXPECT_NEAR(m.units, 3.0, 1e-9);
  EXPECT_EQ(m.record, 2u);
  EXPECT_EQ(m.column, 1);
}

}  // namespace

namespace {

// The tool itself on a table of NaN: valgrind runs the x87 arithmetic with
// the binary64 range, where orbisca-ext's 512-shell product overflows (see
// NonFiniteTable.IsWrittenAndReportedWithStatus3).
TEST(PrecisionMargin, TableOfNaNIsReportedWithStatus3) {
#ifdef ORBISCA_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time does not run under valgrind";
#endif
  if (std::system("command -v valgrind > /dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
  testing_support::scratch_directory dir;
  const testing_support::program_result r = testing_support::run_program(
      ORBISCA_MARGIN_PROGRAM, "1.\n1.\n9\n0.5\n0.\n180.\n\n", dir.path(), "valgrind -q --log-file=valgrind.log");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "orbisca-margin: no margin: the tables hold 5403 values that are not finite numbers (NaN or Infinity), "
            "the first in record 1\n");
  // Without valgrind the same lens has a margin.
  const testing_support::program_result native =
      testing_support::run_program(ORBISCA_MARGIN_PROGRAM, "1.\n1.\n9\n0.5\n0.\n180.\n\n", dir.path());
  EXPECT_EQ(native.status, 0) << native.err;
  EXPECT_TRUE(native.out.starts_with("orbisca-ext within ")) << native.out;
}

// The margin is that of the dialogue programs' own tables (binary64 input,
// the binary32 π, their series length), not of the physical sphere, which
// the library computes by default: the largest lens's margin lies at record
// 1295 (the physical sphere's at record 4, 70 times smaller).
TEST(PrecisionMargin, MeasuresTheDialogueProgramsTables) {
  testing_support::scratch_directory dir;
  const testing_support::program_result r =
      testing_support::run_program(ORBISCA_MARGIN_PROGRAM, "58.9\n1.\n9\n0.5\n0.\n180.\n\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "orbisca-ext within 1.6e-04 units of the 8th digit of the exact table (largest at record 1295, column 1)\n");
}

}  // namespace
