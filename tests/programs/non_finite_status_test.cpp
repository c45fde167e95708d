// A table of NaN never passes for a result.  No input inside the limits is
// known to give one; valgrind, though, runs the x87 arithmetic at binary64
// precision and range, and there the 512-shell product of orbisca-ext, which
// counts on the 15-bit exponent of the 80-bit format, overflows: the program
// writes the table as computed, says what it holds and exits with status 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/program_run.hpp"

namespace {

using namespace testing_support;

TEST(NonFiniteTable, IsWrittenAndReportedWithStatus3) {
#ifdef ORBISCA_SANITIZED
  GTEST_SKIP() << "the sanitizers' run-time does not run under valgrind";
#endif
  if (std::system("command -v valgrind > /dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
  scratch_directory dir;
  const program_result r = run_program(ORBISCA_EXT_PROGRAM, "1.\n1.\n9\n0.5\n0.\n180.\n\n\n\n", dir.path(),
                                       "valgrind -q --log-file=valgrind.log");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "orbisca-ext: the table in \"OUT.DAT\" holds 5403 values that are not finite numbers (NaN or Infinity), "
            "the first at angle 0.0\n");
  EXPECT_NE(r.out.find("\nlmax =     24\n"), std::string::npos) << "the closing report comes first";
  const std::string table = r.table();
  ASSERT_EQ(table.size(), 1801u * 70u);
  EXPECT_EQ(record(table, 1), "           0.0               NaN               NaN               NaN\r\n");
}

}  // namespace
