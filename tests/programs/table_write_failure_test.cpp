// Both programs with a table file that cannot be written: the run is
// computed and reported as usual, then one line says the table could not be
// written and why, and the exit status is 1.
//
// A read-only directory does not stop the superuser, who ignores directory
// permissions (and CI runs as root): as root the program is started with the
// privileges of the user "nobody" (uid and gid 65534, through util-linux's
// setpriv), for which the directory is read-only as for any ordinary user.
// The other setups fail for root as well.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

template <class P>
class TableWriteFailure : public ::testing::Test {
 protected:
  scratch_directory dir;
};
TYPED_TEST_SUITE(TableWriteFailure, both_programs);

struct unwritable {
  const char* setup;
  std::function<void(const fs::path&)> prepare;
  const char* reason;  // strerror of the failed open or write
  bool read_only_directory = false;
};

TYPED_TEST(TableWriteFailure, RunIsReportedThenTheFailureAndStatusOne) {
  const unwritable cases[] = {
      {"OUT.DAT a link to the full device",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / "OUT.DAT"); }, "No space left on device"},
      {"read-only directory", [](const fs::path&) {}, "Permission denied", true},
      {"OUT.DAT a directory", [](const fs::path& d) { fs::create_directory(d / "OUT.DAT"); }, "Is a directory"},
      {"OUT.DAT a link into a directory that does not exist",
       [](const fs::path& d) { fs::create_symlink(d / "missing" / "OUT.DAT", d / "OUT.DAT"); },
       "No such file or directory"},
  };
  const std::string report_tail = std::string(TypeParam::worked_example_lstart) + "\nmmax =      2\nlmax =     24\n" +
                                  (TypeParam::reports_nmax ? "nmax =   1801\n" : "");
  for (const unwritable& c : cases) {
    SCOPED_TRACE(c.setup);
    scratch_directory scratch;
    const fs::path& d = scratch.path();
    c.prepare(d);
    std::string launcher;
    std::string program = TypeParam::path;
    if (c.read_only_directory) {
      // The files the test itself writes exist before the directory is made
      // read-only (an existing file stays writable); others may enter it.
      for (const char* name : {"input.txt", "stdout.txt", "stderr.txt"}) write_file(d / name, "");
      if (geteuid() == 0) {
        // The build tree may lie where "nobody" cannot enter (under /root):
        // a copy of the program in the scratch directory is run instead.
        const fs::path copy = d / "program";
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        program = copy.string();
        launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups";
      }
      fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    const program_result r = run_program(program, session("1.\n1.\n1\n0.5\n0.\n180.\n"), d, launcher);
    EXPECT_EQ(r.status, 1) << r.err << (launcher.empty() ? "" : "(run as nobody)");
    EXPECT_EQ(r.err, std::string(TypeParam::name) + ": cannot write the table file \"OUT.DAT\": " + c.reason + "\n");
    EXPECT_TRUE(r.out.ends_with(report_tail)) << r.out;
    EXPECT_FALSE(fs::is_regular_file(d / "OUT.DAT"));
  }
}

}  // namespace
