// Sweeps of orbisca-cli through its executable: the same bytes whatever the
// number of jobs, each point a single run's numbers, each point's table a
// single run's table and the rows the same with tables, shards merged into the
// whole, an interrupted sweep's rows complete and in order, bad sweeps
// refused before anything is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orbisca/scattering.hpp"
#include "support/program_run.hpp"

namespace {

using namespace testing_support;

int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string cli(const std::filesystem::path& dir) { return "cd '" + dir.string() + "' && '" ORBISCA_CLI_PROGRAM "' "; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

const std::string sweep = "--radius 1 --focal 1 --mp 3 --sweep wavelength 0.45:0.55:7 --at 180,90";

// The index of the column names: every line before them is a header line.
std::size_t column_line(const std::vector<std::string>& lines) {
  std::size_t k = 0;
  while (k < lines.size() && lines[k].starts_with("#")) ++k;
  return k;
}

TEST(Sweep, SameBytesWhateverTheJobsAndEachPointASingleRun) {
  scratch_directory dir;
  ASSERT_EQ(shell(cli(dir.path()) + sweep + " --jobs 1 > one.csv"), 0);
  ASSERT_EQ(shell(cli(dir.path()) + sweep + " --jobs 2 > two.csv"), 0);
  ASSERT_EQ(shell(cli(dir.path()) + sweep + " --jobs 5 --output five.csv"), 0);
  const std::string one = read_file(dir.path() / "one.csv");
  EXPECT_EQ(read_file(dir.path() / "two.csv"), one);
  EXPECT_EQ(read_file(dir.path() / "five.csv"), one);

  const auto lines = lines_of(one);
  const std::size_t columns = column_line(lines);
  ASSERT_EQ(lines.size(), columns + 1 + 7u);  // the header, the column names, 7 rows
  EXPECT_EQ(lines[columns], "point,wavelength,size_parameter,lmax,lstart,Qext,Qsca,Qback,g,Qabs,S1sq_180,S2sq_180,S1sq_90,S2sq_90");
  const auto row = fields_of(lines[columns + 1 + 2]);  // point 3, wavelength 0.483333333333333
  ASSERT_EQ(row.size(), 14u);
  EXPECT_EQ(row[0], "3");
  ASSERT_EQ(shell(cli(dir.path()) + "--radius 1 --focal 1 --mp 3 --wavelength " + row[1] +
                  " --efficiencies > single.txt"),
            0);
  const std::string single = read_file(dir.path() / "single.txt");
  EXPECT_TRUE(single.starts_with("Qext = " + row[5] + "\nQsca = " + row[6] + "\nQback = " + row[7] + "\ng = " +
                                 row[8] + "\nQabs = " + row[9] + "\nQpr = "))
      << single;
}

// --tables: the rows byte for byte those of the sweep without (every digit,
// with the estimates), and each point's table that of a single run of its
// sphere at the same --angles, in each working real and model, on a grid
// and a list of angles, with and without --at.
TEST(Sweep, TablesLeaveTheRowsAsTheyAreAndEachIsASingleRunsTable) {
  struct sweep_case {
    std::string precision, model, angles, at;
  };
  std::vector<sweep_case> cases = {{"dd", "physical", "0:180:19", "--at 180,90,33.3"},
                                   {"dd", "dialogue", "10,45.5,170", "--at 180,90,33.3,0,12.5"}};
#if ORBISCA_HAVE_X87
  cases.push_back({"quad", "physical", "10,45.5,170", "--at 180,90,33.3,0,12.5"});
  cases.push_back({"quad", "dialogue", "0:180:19", ""});
  cases.push_back({"extended", "physical", "0:180:19", ""});
  cases.push_back({"extended", "dialogue", "0:180:19", "--at 180,90,33.3"});
#endif
  for (const sweep_case& c : cases) {
    SCOPED_TRACE(c.precision + " " + c.model + " --angles " + c.angles + " " + c.at);
    scratch_directory dir;
    std::filesystem::create_directory(dir.path() / "tables");
    const std::string sphere = "--precision " + c.precision + " --model " + c.model + " --radius 2 --focal 1 --mp 3 --angles " + c.angles;
    const std::string swept = sphere + " --sweep wavelength 0.45:0.55:3 --digits all " + c.at;
    ASSERT_EQ(shell(cli(dir.path()) + swept + " --output plain.csv"), 0);
    ASSERT_EQ(shell(cli(dir.path()) + swept + " --tables tables --output tabled.csv"), 0);
    const std::string rows = read_file(dir.path() / "plain.csv");
    EXPECT_EQ(read_file(dir.path() / "tabled.csv"), rows);
    const auto lines = lines_of(rows);
    const std::size_t columns = column_line(lines);
    ASSERT_EQ(lines.size(), columns + 1 + 3u);
    for (int point = 1; point <= 3; ++point) {
      const std::string wavelength = fields_of(lines[columns + point])[1];
      ASSERT_EQ(shell(cli(dir.path()) + sphere + " --wavelength " + wavelength + " --output single.dat"), 0);
      const std::string single = read_file(dir.path() / "single.dat");
      EXPECT_EQ(lines_of(single).size(), c.angles == "0:180:19" ? 19u : 3u);
      EXPECT_EQ(read_file(dir.path() / "tables" / ("point-0000" + std::to_string(point) + ".dat")), single)
          << "point " << point << ", wavelength " << wavelength;
    }
  }
}

TEST(Sweep, ShardsMergeIntoTheWholeSweep) {
  scratch_directory dir;
  ASSERT_EQ(shell(cli(dir.path()) + sweep + " --output whole.csv"), 0);
  for (const char* k : {"1", "2", "3"}) ASSERT_EQ(shell(cli(dir.path()) + sweep + " --shard " + k + "/3 > " + k + ".csv"), 0);
  ASSERT_EQ(shell("cd '" + dir.path().string() + "' && ORBISCA_CLI='" ORBISCA_CLI_PROGRAM "' '" ORBISCA_SOURCE_DIR "/tools/merge-sweeps' 2.csv 3.csv 1.csv > merged.csv"), 0);
  EXPECT_EQ(read_file(dir.path() / "merged.csv"), read_file(dir.path() / "whole.csv"));
  // A shard of another sweep is not merged.
  ASSERT_EQ(shell(cli(dir.path()) + sweep + " --log --shard 2/3 > other.csv"), 0);
  EXPECT_EQ(shell("cd '" + dir.path().string() + "' && ORBISCA_CLI='" ORBISCA_CLI_PROGRAM "' '" ORBISCA_SOURCE_DIR "/tools/merge-sweeps' 1.csv other.csv > /dev/null 2>&1"), 1);
}

// Interrupted: the rows finished are written, in order from the first point,
// each whole, and the status says so.  The signal comes once the first point
// is done, which its table shows (--tables: a point's table appears, whole,
// when the point is computed; the rows themselves are written only at the
// end), and not after a fixed time, which a loaded machine can outlast
// before any point is done.
TEST(Sweep, InterruptedSweepKeepsItsFinishedRowsInOrder) {
  scratch_directory dir;
  std::filesystem::create_directory(dir.path() / "tables");
  // 2000 points of a 32-shell lens at X = 63: a few milliseconds each, so
  // that the sweep is under way when the signal comes.
  const char* argv[] = {ORBISCA_CLI_PROGRAM, "--radius", "5",   "--focal", "1",          "--mp",    "5",
                        "--sweep",           "wavelength", "0.45:0.55:2000", "--jobs", "2", "--at", "180",
                        "--tables",          "tables", "--output", "rows.csv", nullptr};
  const pid_t pid = start_in(dir.path(), argv);
  ASSERT_GT(pid, 0);
  int early = 0;
  ASSERT_TRUE(wait_for_file(pid, dir.path() / "tables" / "point-00001.dat", early))
      << "the sweep ended, or did no point in two minutes, before its first point was done";
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const auto lines = lines_of(read_file(dir.path() / "rows.csv"));
  const std::size_t columns = column_line(lines);
  ASSERT_GT(lines.size(), columns + 1);
  // The rows, then a last line that says the sweep was interrupted.
  const std::size_t rows = lines.size() - columns - 2;
  ASSERT_GT(rows, 0u);
  ASSERT_LT(rows, 2000u) << "the sweep finished before it was interrupted";
  EXPECT_EQ(lines.back(), "# interrupted: " + std::to_string(rows) + " of 2000 points written");
  for (std::size_t k = 0; k < rows; ++k) {
    const auto f = fields_of(lines[columns + 1 + k]);
    EXPECT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0], std::to_string(k + 1));
  }
  EXPECT_EQ(read_file(dir.path() / "stderr.txt"),
            "orbisca-cli: interrupted: " + std::to_string(rows) + " of 2000 points written\n");
}

TEST(Sweep, BadSweepsAreRefusedBeforeAnythingIsWritten) {
  struct bad {
    std::string arguments, message;
  };
  const bad cases[] = {
      {"--radius 1 --focal 1 --mp 3 --sweep wavelength 0.4:0.6:0", "--sweep: COUNT must lie in 1 ... 1000000000 (read 0)"},
      {"--radius 1 --focal 1 --mp 3 --sweep wavelength 0:0.6:5 --log", "--sweep --log: FROM and TO must be positive (read \"0:0.6:5\")"},
      {"--radius 1 --focal 1 --mp 3 --sweep wavelength -0.5:0.6:5 --log", "--sweep --log: FROM and TO must be positive (read \"-0.5:0.6:5\")"},
      {"--focal 1 --mp 3 --wavelength 0.5 --sweep radius 1:60:5",
       "size parameter 2*pi*a/wl = 753.9822368615504 too large: it needs more than 785 partial-wave orders (lmax at most 785, size parameter below about 744.89)"},
      {"--radius 1 --mp 3 --wavelength 0.5 --sweep focal 1:9:3", "focal position/a out of range: it must be non-zero and at most 5 in magnitude (read 9)"},
      {"--radius 1 --focal 1 --mp 3 --sweep colour 1:2:3", "--sweep: wavelength, radius or focal expected, read \"colour\""},
      {"--radius 1 --focal 1 --mp 3 --wavelength 0.5 --jobs 2", "--jobs belongs to a sweep (--sweep)"},
      {"--radius 1 --focal 1 --mp 3 --sweep wavelength 0.4:0.6:5 --threads 2",
       "--threads: a sweep runs its points on --jobs threads"},
      {"--radius 1 --focal 1 --mp 3 --sweep wavelength 0.4:0.6:5 --shard 4/3", "--shard: K/N with 1 <= K <= N <= 1000000000 expected, read \"4/3\""},
  };
  scratch_directory dir;
  for (const bad& c : cases) {
    SCOPED_TRACE(c.arguments);
    const int status = shell(cli(dir.path()) + c.arguments + " --output rows.csv 2> stderr.txt");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read_file(dir.path() / "stderr.txt"), "orbisca-cli: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rows.csv"));
  }
  // A refused sweep makes no folder for its tables.
  EXPECT_EQ(shell(cli(dir.path()) + "--focal 1 --mp 3 --wavelength 0.5 --sweep radius 1:60:5 --tables new 2> /dev/null"),
            2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
  // A sweep that runs makes the folder of its tables.
  ASSERT_EQ(shell(cli(dir.path()) + "--radius 1 --focal 1 --mp 1 --sweep wavelength 0.4:0.6:2 --angles 0:180:3 "
                                    "--tables new/tables --output rows.csv 2> stderr.txt"),
            1);  // new/ itself does not exist: mkdir makes one level
  EXPECT_NE(read_file(dir.path() / "stderr.txt").find("cannot make the folder \"new/tables\""), std::string::npos);
  ASSERT_EQ(shell(cli(dir.path()) + "--radius 1 --focal 1 --mp 1 --sweep wavelength 0.4:0.6:2 --angles 0:180:3 "
                                    "--tables new --output rows.csv"),
            0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new" / "point-00002.dat"));
}

}  // namespace
