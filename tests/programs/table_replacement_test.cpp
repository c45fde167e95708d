// The table replaces the old one whole or not at all, and every way a run can
// end is one line on standard error with its own exit status.  Each case
// starts from a directory that holds a known "OUT.DAT".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "support/both_programs.hpp"
#include "support/program_run.hpp"

extern "C" char** environ;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string worked_example = session("1.\n1.\n1\n0.5\n0.\n180.\n");
const std::string precious = "an earlier table\r\nkept byte for byte\r\n";

// The names in a directory.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The table the program writes for `input` in a directory of its own.
std::string table_of(const char* program, const std::string& input) {
  scratch_directory dir;
  const program_result r = run_program(program, input, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.table();
}

// Whether process `pid` holds a file of `dir` other than the ones named.
bool holds_new_file(pid_t pid, const fs::path& dir, const std::set<std::string>& known) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (error || target.rfind(dir.string() + "/", 0) != 0) continue;
    const std::string name = target.substr(dir.string().size() + 1);
    if (known.count(name) == 0) return true;
  }
  return false;
}

// Killed while the new table is open: the old table stays as it was and no
// file is left behind; the next run puts its table in place.
TEST(TableReplacement, KilledWhileWritingLeavesTheOldTable) {
  scratch_directory scratch;
  const fs::path& d = scratch.path();
  write_file(d / "OUT.DAT", precious);
  write_file(d / "input.txt", worked_example);
  const std::set<std::string> before = {"OUT.DAT", "input.txt", "stdout.txt", "stderr.txt"};
  bool caught = false;
  for (int attempt = 0; attempt < 200 && !caught; ++attempt) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, d.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, (d / "input.txt").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (d / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (d / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(ORBISCA_PROGRAM), nullptr};
    ASSERT_EQ(posix_spawn(&pid, ORBISCA_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (holds_new_file(pid, d, before)) {
        kill(pid, SIGSTOP);
        caught = holds_new_file(pid, d, before);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
    }
    if (!caught) write_file(d / "OUT.DAT", precious);  // the run finished first: try again
  }
  ASSERT_TRUE(caught) << "the run never held its new table open long enough to be stopped";
  EXPECT_EQ(read_file(d / "OUT.DAT"), precious);
  EXPECT_EQ(names_in(d), before);

  const program_result next = run_program(ORBISCA_PROGRAM, worked_example, d);
  EXPECT_EQ(next.status, 0) << next.err;
  expect_worked_example_table(next.table());
  EXPECT_EQ(names_in(d), before);
}

// A file system that fills up, or a file-size limit, fails the write: status
// 1, the reason named, the old table kept.  The full file system is a small
// tmpfs, which needs the right to mount.
TEST(TableReplacement, FullFileSystemKeepsTheOldTable) {
  scratch_directory scratch;
  const fs::path d = scratch.path() / "small";
  fs::create_directory(d);
  // Room for the old table of 126 070 bytes, not for a second one beside it.
  if (mount("orbisca-test", d.c_str(), "tmpfs", 0, "size=160k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the file-size limit below still runs";
  struct unmount {
    const fs::path& at;
    ~unmount() { umount(at.c_str()); }
  } unmount_at_end{d};
  const std::string old_table = table_of(ORBISCA_EXT_PROGRAM, session("1.\n1.\n1\n0.6\n0.\n180.\n"));
  write_file(d / "OUT.DAT", old_table);
  const program_result r = run_program(ORBISCA_EXT_PROGRAM, worked_example, d);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbisca-ext: cannot write the table file \"OUT.DAT\": No space left on device\n");
  EXPECT_EQ(read_file(d / "OUT.DAT"), old_table);
  EXPECT_EQ(names_in(d), (std::set<std::string>{"OUT.DAT", "input.txt", "stdout.txt", "stderr.txt"}));
}

TEST(TableReplacement, FileSizeLimitKeepsTheOldTable) {
  scratch_directory scratch;
  write_file(scratch.path() / "OUT.DAT", precious);
  const program_result r = run_program(ORBISCA_EXT_PROGRAM, worked_example, scratch.path(), "ulimit -f 64;");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbisca-ext: cannot write the table file \"OUT.DAT\": File too large\n");
  EXPECT_TRUE(r.out.ends_with("lmax =     24\n"));
  EXPECT_EQ(r.table(), precious);
  EXPECT_EQ(names_in(scratch.path()), (std::set<std::string>{"OUT.DAT", "input.txt", "stdout.txt", "stderr.txt"}));
}

// Two runs started together in one directory leave the whole table of one.
TEST(TableReplacement, ConcurrentRunsLeaveOneWholeTable) {
  const std::string one = session("1.\n1.\n1\n0.5\n0.\n180.\n"), two = session("1.\n1.5\n3\n0.5\n0.\n180.\n");
  const std::string table_one = table_of(ORBISCA_EXT_PROGRAM, one), table_two = table_of(ORBISCA_EXT_PROGRAM, two);
  ASSERT_NE(table_one, table_two);
  for (int round = 0; round < 5; ++round) {
    scratch_directory scratch;
    const fs::path& d = scratch.path();
    write_file(d / "one.txt", one);
    write_file(d / "two.txt", two);
    const std::string program = ORBISCA_EXT_PROGRAM;
    const std::string command = "cd '" + d.string() + "' && ('" + program + "' < one.txt > out1.txt & '" + program +
                                "' < two.txt > out2.txt & wait)";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string table = read_file(d / "OUT.DAT");
    EXPECT_TRUE(table == table_one || table == table_two) << "round " << round;
    EXPECT_EQ(names_in(d), (std::set<std::string>{"OUT.DAT", "one.txt", "two.txt", "out1.txt", "out2.txt"}));
  }
}

// Where "OUT.DAT" is a symbolic link, the file it points to gets the table
// and keeps its permissions; the link stays.
TEST(TableReplacement, LinkTargetGetsTheTable) {
  scratch_directory scratch;
  const fs::path& d = scratch.path();
  fs::create_directory(d / "tables");
  write_file(d / "tables" / "lens.dat", precious);
  fs::permissions(d / "tables" / "lens.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("tables/lens.dat", d / "OUT.DAT");
  const program_result r = run_program(ORBISCA_EXT_PROGRAM, worked_example, d);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(d / "OUT.DAT"));
  expect_worked_example_table(read_file(d / "tables" / "lens.dat"));
  EXPECT_EQ(fs::status(d / "tables" / "lens.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names_in(d / "tables"), std::set<std::string>{"lens.dat"});
}

// A directory that takes no new file, with an "OUT.DAT" that may be written:
// the table is written in place, as before.  A file-size limit below the new
// table is met before a byte of the old one changes: status 1, the old table
// kept as the message says.  Run as "nobody" where the test runs as root,
// who ignores directory permissions.
TEST(TableReplacement, ReadOnlyDirectoryWithWritableTableIsWrittenInPlace) {
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "ulimit -f 64" : "no limit");
    scratch_directory scratch;
    const fs::path& d = scratch.path();
    std::string program = ORBISCA_EXT_PROGRAM, launcher = limited ? "ulimit -f 64;" : "";
    for (const char* name : {"input.txt", "stdout.txt", "stderr.txt"}) write_file(d / name, "");
    write_file(d / "OUT.DAT", precious);
    fs::permissions(d / "OUT.DAT", fs::perms::all);
    if (geteuid() == 0) {
      const fs::path copy = d / "program";
      fs::copy_file(program, copy);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
      program = copy.string();
      launcher += "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    write_file(d / "input.txt", worked_example);
    fs::permissions(d / "input.txt", fs::perms::all);
    for (const char* name : {"stdout.txt", "stderr.txt"}) fs::permissions(d / name, fs::perms::all);
    fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const program_result r = run_program(program, worked_example, d, launcher);
    if (limited) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "orbisca-ext: cannot write the table file \"OUT.DAT\": File too large\n");
      EXPECT_EQ(r.table(), precious);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      expect_worked_example_table(r.table());
    }
  }
}

// Input that cannot be read is named as such; standard output that cannot be
// written is reported after the table is in place; out of memory is one line
// and status 4, the old table kept.
TEST(RunEnding, ReadErrorIsNamed) {
  scratch_directory scratch;
  write_file(scratch.path() / "OUT.DAT", precious);
  const std::string command = "cd '" + scratch.path().string() + "' && '" ORBISCA_PROGRAM "' < / > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(read_file(scratch.path() / "stderr.txt"), "orbisca: cannot read standard input: Is a directory\n");
  EXPECT_EQ(read_file(scratch.path() / "OUT.DAT"), precious);
}

TEST(RunEnding, FailedConsoleOutputIsReportedAfterTheTable) {
  scratch_directory scratch;
  write_file(scratch.path() / "input.txt", worked_example);
  const std::string command =
      "cd '" + scratch.path().string() + "' && '" ORBISCA_EXT_PROGRAM "' < input.txt > /dev/full 2> stderr.txt";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(read_file(scratch.path() / "stderr.txt"), "orbisca-ext: cannot write standard output: No space left on device\n");
  expect_worked_example_table(read_file(scratch.path() / "OUT.DAT"));
}

TEST(RunEnding, OutOfMemoryIsOneLineAndStatus4) {
#ifdef ORBISCA_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit that lets the run start";
#endif
  scratch_directory scratch;
  write_file(scratch.path() / "OUT.DAT", precious);
  const program_result r = run_program(ORBISCA_PROGRAM, worked_example, scratch.path(), "ulimit -v 20000;");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "orbisca: out of memory\n");
  EXPECT_EQ(r.table(), precious);
}

// A bad line is quoted to about 40 characters, control bytes and bytes that
// are not UTF-8 shown escaped; a line beyond 65 536 characters is refused
// without being held.
TEST(RunEnding, BadLinesAreQuotedWithinBounds) {
  scratch_directory scratch;
  const program_result raw = run_program(ORBISCA_EXT_PROGRAM, std::string("1.\n\x01\x1b[31m\xff\xc3\xa9\"\\q\r\n"),
                                         scratch.path());
  EXPECT_EQ(raw.status, 2);
  EXPECT_EQ(raw.err,
            "orbisca-ext: Bad value during floating point read (input line \"\\x01\\x1B[31m\\xFF\xc3\xa9\\\"\\\\q\")\n");

  const program_result long_value = run_program(ORBISCA_EXT_PROGRAM, "1.\nx" + std::string(60, '7') + "\n", scratch.path());
  EXPECT_EQ(long_value.err,
            "orbisca-ext: Bad value during floating point read (input line \"x777777777777777777777777777777777777777\"... "
            "(61 bytes))\n");

  const program_result huge = run_program(ORBISCA_EXT_PROGRAM, "1.\n" + std::string(1 << 20, 'x') + "\n", scratch.path());
  EXPECT_EQ(huge.status, 2);
  EXPECT_EQ(huge.err, "orbisca-ext: input line too long: more than 65536 characters\n");
}

}  // namespace
