// orbisca-cli --merge through its executable: the shards of a sweep, given in
// any order, merge into the whole sweep's bytes (CSV and JSON); shards that
// do not make one whole sweep are refused with one line, and the output is
// left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace {

using namespace testing_support;

// Runs the command-line program on one small radius sweep, whole and in three shards, and checks
// what merging the shards gives. A shared helper writes the whole sweep and its shards into a
// scratch directory, and the tests then merge them there through the shell. One test compares the
// merged bytes with the whole sweep, by the program itself and by the wrapper script. The other
// damages, drops or mixes shards and checks status, message and an untouched output file.
const std::string cli = "'" ORBISCA_CLI_PROGRAM "'";
// Seven points do not divide evenly by three: shard 1 has three rows, the others two. The row
// numbers and the "of 7" in the expected messages below rest on this, so they change with COUNT.
const std::string sweep = " --focal 1 --mp 2 --wavelength 0.5 --sweep radius 0.1:0.3:7";

// The whole sweep and its shards 1/3, 2/3, 3/3 (points 1 4 7, 2 5, 3 6) as
// whole.EXT and s1.EXT ... s3.EXT.
void write_sweep_and_shards(const scratch_directory& dir, const std::string& format) {
  // A failed ASSERT returns from this helper only, not from the test that called it.
  const std::string options = sweep + " --format " + format;
  ASSERT_EQ(run_in(dir.path(), cli + options + " --output whole." + format).status, 0);
  for (const std::string k : {"1", "2", "3"})
    ASSERT_EQ(run_in(dir.path(), cli + options + " --shard " + k + "/3 --output s" + k + "." + format).status, 0);
}

TEST(Merge, ShardsInAnyOrderMergeIntoTheWholeSweep) {
  for (const std::string format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    scratch_directory dir;
    write_sweep_and_shards(dir, format);
    // A name with '=' is a file's name like any other, not an option.
    std::filesystem::rename(dir.path() / ("s1." + format), dir.path() / ("radius=1." + format));
    // Shard order 3, 1, 2, with shard 1 under its new name, so a merge that only joined the files
    // as given would not match.
    const std::string shards = "s3." + format + " radius=1." + format + " s2." + format;
    const auto by_cli = run_in(dir.path(), cli + " --merge --output=merged." + format + " " + shards);
    ASSERT_EQ(by_cli.status, 0) << by_cli.err;
    EXPECT_EQ(by_cli.err, "");
    EXPECT_EQ(read_file(dir.path() / ("merged." + format)), read_file(dir.path() / ("whole." + format)));
    // The wrapper, to standard output.
    const auto by_tool =
        run_in(dir.path(), "ORBISCA_CLI=" + cli + " '" ORBISCA_SOURCE_DIR "/tools/merge-sweeps' -- " + shards);
    ASSERT_EQ(by_tool.status, 0) << by_tool.err;
    EXPECT_EQ(by_tool.out, read_file(dir.path() / ("whole." + format)));
  }
}

// Counts line ends, so a last line without one is not counted.
std::size_t line_count(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

// The header of a CSV shard: the lines up to and including the column names.
std::string csv_header(const std::string& shard) {
  // `end` is the start of the line being looked at; each pass moves it past one "#" line, which
  // must have a line end.
  std::size_t end = 0;
  while (shard.compare(end, 1, "#") == 0) end = shard.find('\n', end) + 1;
  return shard.substr(0, shard.find('\n', end) + 1);
}

// Cuts from the row's last comma up to, but not including, its line end: "2,0.13,5\n" becomes
// "2,0.13\n". The later rows stay as they are.
std::string without_last_field_of_first_row(const std::string& shard, const std::string& header) {
  const std::size_t row_end = shard.find('\n', header.size());
  const std::size_t last_comma = shard.rfind(',', row_end);
  return shard.substr(0, last_comma) + shard.substr(row_end);
}

TEST(Merge, ShardsThatAreNotOneWholeSweepAreRefusedAndNothingIsWritten) {
  scratch_directory dir;
  write_sweep_and_shards(dir, "csv");
  // Both formats share one directory, so that a case can mix s2.json with CSV shards.
  write_sweep_and_shards(dir, "json");
  // Also shard 3 of 3 with seven points, but spaced by --log: only its header tells it from
  // s3.csv.
  ASSERT_EQ(run_in(dir.path(), cli + sweep + " --log --shard 3/3 --output log3.csv").status, 0);
  const std::string s1 = read_file(dir.path() / "s1.csv"), s2 = read_file(dir.path() / "s2.csv");
  const std::string s1_json = read_file(dir.path() / "s1.json");
  const std::string header = csv_header(s1);
  const std::size_t h = line_count(header);  // the rows start at line h + 1
  // Keeps its line end; the "eight.csv" case puts 8 in place of its point number and adds it after
  // the two rows of s2, hence line(3) there.
  const std::string row = s2.substr(header.size(), s2.find('\n', header.size()) + 1 - header.size());  // point 2
  const auto line = [h](std::size_t row) { return " line " + std::to_string(h + row); };
  const std::string json_end = "\n  ]\n}\n";
  ASSERT_TRUE(s1_json.ends_with(json_end));
  // The closing "  ]" gains a comma and the "interrupted" member follows it. That member takes the
  // line where "}" stood, the last of s1_json, so the expected line number is line_count(s1_json).
  const std::string interrupted_json = s1_json.substr(0, s1_json.size() - json_end.size()) +
                                       "\n  ],\n  \"interrupted\": \"3 of 7 points written\"\n}\n";

  // Status 1 goes with shards that do not make one sweep, 2 with an unreadable file or a bad
  // option. A message ending in a line end is compared to its end, the others only as a prefix.
  struct refusal {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // written before the merge
    std::string shards;
    int status;
    std::string message;  // the start of the one line on standard error
  };
  // Files made for one case stay for the later ones, so each needs a name of its own and none may
  // replace s1 to s3.
  const refusal cases[] = {
      {"a shard missing", {}, "s3.csv s1.csv", 1, "2 of the 7 points are missing (is a shard left out?): 2, 5\n"},
      {"a header without rows", {{"empty.csv", header}}, "s1.csv empty.csv s3.csv", 1,
       "2 of the 7 points are missing (is a shard left out?): 2, 5\n"},
      {"a point twice", {{"again.csv", s2}}, "s1.csv s2.csv s3.csv again.csv", 1,
       "point 2 comes twice: \"s2.csv\"" + line(1) + " and \"again.csv\"" + line(1) + "\n"},
      {"an interrupted shard", {{"cut.csv", s1 + "# interrupted: 3 of 7 points written\n"}}, "cut.csv s2.csv s3.csv", 1,
       "\"cut.csv\"" + line(4) + ": the sweep of this shard was interrupted (\"3 of 7 points written\")"},
      {"an interrupted JSON shard", {{"cut.json", interrupted_json}}, "cut.json s2.json s3.json", 1,
       "\"cut.json\" line " + std::to_string(line_count(s1_json)) +
           ": the sweep of this shard was interrupted (\"3 of 7 points written\")"},
      {"text after the end of a JSON shard", {{"more.json", s1_json + "{}\n"}}, "more.json s2.json s3.json", 1,
       "\"more.json\" line " + std::to_string(line_count(s1_json) + 1) +
           ": nothing after the end of the sweep expected, read \"{}\"\n"},
      {"a last line cut short", {{"short.csv", s1.substr(0, s1.size() - 1)}}, "short.csv s2.csv s3.csv", 1,
       "\"short.csv\"" + line(3) + " is cut short (no line end)"},
      {"a row with a field fewer", {{"few.csv", without_last_field_of_first_row(s2, header)}}, "s1.csv few.csv s3.csv", 1,
       "\"few.csv\"" + line(1) + ": 9 fields where the columns are 10 ("},
      {"a garbage row", {{"junk.csv", s2 + "<html>\n"}}, "s1.csv junk.csv s3.csv", 1,
       "\"junk.csv\"" + line(3) + ": 1 field where the columns are 10 (\"<html>\")\n"},
      {"a point outside the sweep", {{"eight.csv", s2 + "8" + row.substr(row.find(','))}}, "s1.csv eight.csv s3.csv", 1, "\"eight.csv\"" + line(3) + ": a point number of 1 ... 7 in decimal digits expected, read \"8\"\n"},
      {"another sweep's shard", {}, "s1.csv s2.csv log3.csv", 1,
       "\"log3.csv\" is not a shard of the same sweep as \"s1.csv\": the headers differ at line "},
      {"CSV and JSON mixed", {}, "s1.csv s2.json s3.csv", 1,
       "\"s2.json\" is JSON and \"s1.csv\" CSV: the shards of one sweep have one format\n"},
      {"a file that cannot be read", {}, "s1.csv absent.csv s3.csv", 2,
       "cannot read \"absent.csv\": No such file or directory\n"},
      {"an unknown option", {}, "--shards s1.csv", 2, "unknown option \"--shards\""},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.files) write_file(dir.path() / name, text);
    // Written anew for each case, so that one case overwriting it cannot make the next fail too.
    write_file(dir.path() / "merged.csv", "the bytes of an earlier merge\n");
    const auto result = run_in(dir.path(), cli + " --merge --output merged.csv " + c.shards);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.err.starts_with("orbisca-cli: --merge: " + c.message)) << result.err;
    // With the prefix check above, this rules out a second message or a usage text after the
    // refusal.
    EXPECT_EQ(line_count(result.err), 1u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir.path() / "merged.csv"), "the bytes of an earlier merge\n");
  }
}

}  // namespace
