// orbisca-cli under hostile input, through its executable: counts far beyond
// a run refused before anything is computed (and the largest accepted point
// numbers computed without overflow), flags given values and empty values
// refused, numbers that lead with white space refused, user text in
// messages and headers escaped, the shells file read within bounds, links
// planted among the tables replaced, an ignored SIGINT left ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/program_run.hpp"

namespace {

using namespace testing_support;

const std::string lens = "--radius 1 --focal 1 --mp 2 --wavelength 0.5";

struct refusal {
  std::string arguments, message;
};

// Each refused with status 2 and its one-line message, the output's old
// bytes kept.
TEST(HostileInput, RefusedWithOneLineAndTheOutputKept) {
  std::string many_angles = "0";
  for (int k = 1; k <= 10000; ++k) many_angles += ",1";
  const refusal cases[] = {
      // Counts beyond the limits, before anything is computed.
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:2147483647 --shard 2147483647/2147483647",
       "--shard: K/N with 1 <= K <= N <= 1000000000 expected, read \"2147483647/2147483647\""},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:2147483647",
       "--sweep: COUNT must lie in 1 ... 1000000000 (read 2147483647)"},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:1000000000",
       "--sweep: 1000000000 points in one run, at most 10000000 (--shard K/N cuts the sweep)"},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:5 --shard 1/99999999999",
       "--shard: K/N with 1 <= K <= N <= 1000000000 expected, read \"1/99999999999\""},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:5 --jobs 1025", "--jobs: 1 ... 1024 expected, read 1025"},
      {lens + " --threads 1025", "--threads: 1 ... 1024 expected, read 1025"},
      {lens + " --threads 0", "--threads: 1 ... 1024 expected, read 0"},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:5 --at " + many_angles,
       "--at: at most 10000 angles (read 10001)"},
      // Flags take no value; values are not empty.
      {lens + " --efficiencies=no", "--efficiencies takes no value (read \"--efficiencies=no\")"},
      {lens + " --help=x", "--help takes no value (read \"--help=x\")"},
      {lens + " --sweep radius 0.1:0.2:3 --log=off", "--log takes no value (read \"--log=off\")"},
      {lens + " --angles ''", "--angles needs a value (read an empty one)"},
      {lens + " --angles=", "--angles needs a value (read an empty one)"},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:3 --at ''", "--at needs a value (read an empty one)"},
      {"--focal 1 --mp 0 --wavelength 0.5 --sweep radius 0.1:0.2:3 --tables ''", "--tables needs a value (read an empty one)"},
      // White space is no part of a number, nor a line end inside one (the
      // shell takes the line end inside the quotes as it stands).
      {lens + " --angles '0:180:\n3'", "--angles: not an integer: \"\\x0A3\""},
      {"--radius ' 1' --focal 1 --mp 2 --wavelength 0.5", "--radius: not a number: \" 1\""},
  };
  scratch_directory dir;
  write_file(dir.path() / "out.txt", "old bytes\n");
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.arguments);
    const program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' " + c.arguments + " --output out.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbisca-cli: " + c.message + "\n");
    EXPECT_EQ(read_file(dir.path() / "out.txt"), "old bytes\n");
  }
}

// The last point of the largest sweep, alone in its shard: its number and
// value in 64-bit arithmetic, its table named after it.
TEST(HostileInput, LargestPointNumbersComputeWithoutOverflow) {
  scratch_directory dir;
  std::filesystem::create_directory(dir.path() / "tables");
  const program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --focal 1 --mp 0 --wavelength 0.5 "
                                              "--sweep radius 0.1:0.2:1000000000 --shard 1000000000/1000000000 "
                                              "--tables tables --angles 0:180:3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n1000000000,0.2,"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tables" / "point-1000000000.dat"));
}

// A link planted in the tables' folder is replaced by the table, and the
// file it pointed to is left alone; a dangling link makes no file.
TEST(HostileInput, TablesReplacePlantedLinks) {
  scratch_directory dir;
  std::filesystem::create_directory(dir.path() / "tables");
  write_file(dir.path() / "victim", "victim's bytes\n");
  std::filesystem::create_symlink("../victim", dir.path() / "tables" / "point-00001.dat");
  std::filesystem::create_symlink("../made", dir.path() / "tables" / "point-00002.dat");
  const program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --focal 1 --mp 0 --wavelength 0.5 "
                                              "--sweep radius 0.1:0.2:2 --tables tables --angles 0:180:3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path() / "victim"), "victim's bytes\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
  for (const char* name : {"point-00001.dat", "point-00002.dat"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "tables" / name));
    EXPECT_EQ(read_file(dir.path() / "tables" / name).size(), 3u * 70);
  }
}

// File names and other typed text reach messages quoted and escaped, on one
// line, and CSV headers without a line end of their own.
TEST(HostileInput, UserTextIsEscapedInMessagesAndHeaders) {
  scratch_directory dir;
  // An output that cannot be written is refused before the computation.
  program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' " + lens +
                                            " --output 'no-such-dir/\033[31m\nFAKE: ok'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orbisca-cli: cannot write \"no-such-dir/\\x1B[31m\\x0AFAKE: ok\": No such file or directory\n");

  write_file(dir.path() / "shells\nFAKE.txt", "0.5 1.5\n");
  r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --shells 'shells\nFAKE.txt' --wavelength 0.5 --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("# shells = shells\\x0AFAKE.txt\n"), std::string::npos);
  EXPECT_EQ(r.out.find("\nFAKE"), std::string::npos);

  r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --shells 'no\033such' --wavelength 0.5");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "orbisca-cli: --shells: cannot read \"no\\x1Bsuch\": No such file or directory\n");
}

// The shells file is read within its bounds and refused at the first
// excess, whatever follows.
TEST(HostileInput, ShellsFileReadWithinBounds) {
  scratch_directory dir;
  std::string many;
  for (int m = 1; m <= 600; ++m) many += std::to_string(m) + "e-3 1.5\n";
  write_file(dir.path() / "many.txt", many);
  write_file(dir.path() / "blank.txt", std::string(2 << 20, '\n'));
  const refusal cases[] = {
      {"/dev/zero", "\"/dev/zero\":1: a line longer than 4096 characters"},
      {"many.txt", "\"many.txt\":513: more than 512 shells"},
      {"blank.txt", "--shells: \"blank.txt\" is longer than 1048576 bytes"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.arguments);
    const program_result r = run_in(dir.path(), "'" ORBISCA_CLI_PROGRAM "' --shells " + c.arguments + " --wavelength 0.5");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbisca-cli: " + c.message + "\n");
  }
}

// A sweep started with SIGINT ignored (nohup, trap '' INT) runs through a
// SIGINT to its end.
TEST(HostileInput, IgnoredInterruptStaysIgnored) {
  scratch_directory dir;
  std::filesystem::create_directory(dir.path() / "tables");
  const char* argv[] = {ORBISCA_CLI_PROGRAM, "--radius", "2",  "--focal", "1",       "--mp",     "4",
                        "--sweep", "wavelength", "0.45:0.55:60", "--jobs", "2",      "--tables", "tables",
                        "--angles", "0:180:3", "--output", "rows.csv", nullptr};
  // The child starts with SIGINT ignored, as the shell's trap '' INT leaves it.
  const pid_t pid = start_in(dir.path(), argv, true);
  ASSERT_GT(pid, 0);
  int status = 0;
  wait_for_file(pid, dir.path() / "tables" / "point-00001.dat", status);
  kill(pid, SIGINT);
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string rows = read_file(dir.path() / "rows.csv");
  EXPECT_NE(rows.find("\n60,0.55,"), std::string::npos);
  EXPECT_EQ(rows.find("interrupted"), std::string::npos);
}

}  // namespace
