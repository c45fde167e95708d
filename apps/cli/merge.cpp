// orbisca-cli --merge [--output FILE] SHARD...
//
// A shard (--shard K/N) is the whole sweep's output with only some of the
// rows: the same header, then the rows of its points in order.  The merge
// takes the header once and every shard's rows sorted on the point number, so
// that the result is byte for byte the sweep run at once.  It checks what
// that promise rests on: every shard has the same header (and so the same
// sweep, parameters, columns and format), every row is whole and has a point
// number of 1 ... COUNT, no point comes twice, none is missing, and no shard
// was interrupted (its remaining points would be missing) or cut short.
//
// Exit status:
//   0  merged: the header once and the rows of the points 1 ... COUNT;
//   1  the shards do not make one whole sweep (headers differ, CSV and JSON
//      mixed, a malformed, cut short or interrupted shard, a point twice or
//      missing), or the output could not be written;
//   2  bad usage, or a shard that cannot be read;
//   4  out of memory, or an error of the program itself.
// On any status but 0 one line on standard error says why, nothing is
// written, and an existing --output file is left as it was.
#include "apps/cli/merge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apps/dialogue/console.hpp"
#include "io/output_file.hpp"

namespace orbisca::cli {

namespace {

constexpr int merged = 0, not_one_sweep = 1, write_failed = 1, bad_usage = 2, unreadable = 2, out_of_memory = 4,
              internal_error = 4;

constexpr const char* usage_text = "usage: orbisca-cli --merge [--output FILE] SHARD...";

// A merge that stops: the message (after "orbisca-cli: --merge: ") and the
// exit status.
class merge_refused : public std::runtime_error {
 public:
  merge_refused(const std::string& message, int status) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] void refuse(const std::string& message, int status = not_one_sweep) { throw merge_refused(message, status); }

struct merge_request {
  std::string output = "-";
  std::vector<std::string> shards;
};

merge_request parse_arguments(int count, const char* const* args) {
  merge_request request;
  bool output_given = false, options_ended = false;
  const auto set_output = [&](std::string_view option, const char* value) {
    if (value == nullptr) refuse(std::string(option) + " needs a file name (" + usage_text + ")", bad_usage);
    if (output_given) refuse("--output given twice", bad_usage);
    if (*value == '\0') refuse(std::string(option) + ": the file name is empty", bad_usage);
    request.output = value;
    output_given = true;
  };
  for (int i = 0; i < count; ++i) {
    const std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--output" || arg == "-o")) {
      set_output(arg, i + 1 < count ? args[++i] : nullptr);
    } else if (!options_ended && arg.starts_with("--output=")) {
      set_output("--output", args[i] + std::strlen("--output="));
    } else if (arg == "-") {
      refuse("a shard is a file: standard input (\"-\") is not merged", bad_usage);
    } else if (!options_ended && arg.starts_with("-")) {
      refuse("unknown option " + quoted_excerpt(arg) + " (" + usage_text + ")", bad_usage);
    } else if (arg.empty()) {
      refuse("a shard's file name is empty", bad_usage);
    } else {
      request.shards.emplace_back(arg);
    }
  }
  if (request.shards.empty()) refuse(std::string("no shards to merge (") + usage_text + ")", bad_usage);
  return request;
}

std::string read_whole_file(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) refuse("cannot read " + quoted_excerpt(name) + ": " + std::strerror(errno), unreadable);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      refuse("cannot read " + quoted_excerpt(name) + ": " + std::strerror(error), unreadable);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

enum class layout { csv, json };

const char* layout_name(layout form) { return form == layout::csv ? "CSV" : "JSON"; }

// One row of a shard: for CSV the line without its line end, for JSON what
// stands between the row's "    [" and its "]".
struct row {
  std::uint64_t point;
  std::string_view text;
  std::size_t shard;  // index into the shards
  std::size_t line;   // line number in its shard, for the messages
};

struct shard {
  std::string name;
  std::string text;
  layout form = layout::csv;
  std::string_view header;  // up to and including the column names (CSV) or the "rows": [ line (JSON)
  std::uint64_t count = 0;  // the sweep's points
  std::size_t columns = 0;
};

// The lines of a shard, one at a time, each with its line end; a last line
// without one is a shard cut short while it was written.
class line_reader {
 public:
  line_reader(const shard& s) : name_(s.name), text_(s.text) {}
  bool at_end() const { return position_ == text_.size(); }
  std::size_t offset() const { return position_; }
  std::size_t line_number() const { return line_; }
  std::string where() const { return quoted_excerpt(name_) + " line " + std::to_string(line_); }

  // The next line without its line end; `awaited` says what the end of the
  // file comes before.
  std::string_view next(const char* awaited) {
    if (at_end()) refuse(quoted_excerpt(name_) + " ends before " + awaited + " (the shard was not written whole)");
    ++line_;
    const std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos)
      refuse(where() + " is cut short (no line end): the shard was not written whole");
    const std::string_view line = text_.substr(position_, end - position_);
    position_ = end + 1;
    return line;
  }

  [[noreturn]] void unexpected(std::string_view line, const char* expected) const {
    refuse(where() + ": " + expected + " expected, read " + quoted_excerpt(line));
  }

 private:
  const std::string& name_;
  std::string_view text_;
  std::size_t position_ = 0, line_ = 0;
};

// A decimal number of digits only, no sign and no leading zero (as the sweep
// writes its points), below 2^63; false for anything else.
bool plain_decimal(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + std::uint64_t(c - '0');
  }
  return true;
}

// The sweep's COUNT from the value of its sweep line ("radius 0.1:0.2:10",
// "... log"): the digits after the last ':'.
std::uint64_t sweep_count(std::string_view value, const line_reader& lines) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) lines.unexpected(value, "a sweep NAME FROM:TO:COUNT");
  std::string_view digits = value.substr(colon + 1);
  digits = digits.substr(0, digits.find_first_of(" \""));
  std::uint64_t count = 0;
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (!plain_decimal(digits, count) || count == 0)
    lines.unexpected(value, "a sweep whose COUNT is a positive number in decimal digits");
  return count;
}

// The fields of a row or of the column names: CSV's are separated by ',',
// JSON's by ", " (a comma inside a JSON string does not separate).
std::vector<std::string_view> fields_of(std::string_view text, layout form) {
  std::vector<std::string_view> fields;
  bool in_string = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (form == layout::json && in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (form == layout::json && c == '"') {
      in_string = true;
    } else if (c == ',') {
      fields.push_back(text.substr(start, i - start));
      start = i + (form == layout::json && i + 1 < text.size() && text[i + 1] == ' ' ? 2 : 1);
    }
  }
  fields.push_back(text.substr(start));
  return fields;
}

// One row's checks: as many fields as the columns, the first a point number
// of 1 ... COUNT.
void take_row(std::string_view text, const shard& s, std::size_t index, const line_reader& lines, std::vector<row>& rows) {
  const auto fields = fields_of(text, s.form);
  if (fields.size() != s.columns)
    refuse(lines.where() + ": " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + " where the columns are " +
           std::to_string(s.columns) + " (" + quoted_excerpt(text) + ")");
  if (s.form == layout::json &&
      std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty() || f.find(' ') != f.npos; }))
    lines.unexpected(text, "a row of values separated by \", \"");
  std::uint64_t point = 0;
  if (!plain_decimal(fields[0], point) || point < 1 || point > s.count)
    refuse(lines.where() + ": a point number of 1 ... " + std::to_string(s.count) + " in decimal digits expected, read " +
           quoted_excerpt(fields[0]));
  rows.push_back({point, text, index, lines.line_number()});
}

[[noreturn]] void interrupted(const line_reader& lines, std::string_view what) {
  refuse(lines.where() + ": the sweep of this shard was interrupted (" + quoted_excerpt(what) +
         "): its remaining points are missing; run the shard again");
}

// CSV: '#' lines (among them "# sweep = ..."), the column names, the rows;
// an interrupted sweep ends with "# interrupted: ...".
void read_csv_shard(shard& s, std::size_t index, std::vector<row>& rows) {
  line_reader lines(s);
  std::string_view sweep_value;
  std::string_view line = lines.next("the column names");
  for (; line.starts_with("#"); line = lines.next("the column names"))
    if (line.starts_with("# sweep = ")) {
      sweep_value = line.substr(std::strlen("# sweep = "));
      s.count = sweep_count(sweep_value, lines);
    }
  if (sweep_value.empty()) refuse(quoted_excerpt(s.name) + " has no \"# sweep = ...\" line: not the output of a sweep");
  s.columns = fields_of(line, layout::csv).size();
  s.header = std::string_view(s.text).substr(0, lines.offset());
  while (!lines.at_end()) {
    line = lines.next("");
    if (line.starts_with("# interrupted: ")) interrupted(lines, line.substr(std::strlen("# interrupted: ")));
    take_row(line, s, index, lines, rows);
  }
}

// JSON, one row a line: the header up to "  \"rows\": [", the rows
// "    [...]" separated by ",\n", then "  ]" and "}" (or "  ]," and
// "  \"interrupted\": ..." for an interrupted sweep).
void read_json_shard(shard& s, std::size_t index, std::vector<row>& rows) {
  line_reader lines(s);
  bool has_sweep = false, has_columns = false;
  const char* awaited = "the \"rows\" list";
  for (std::string_view line = lines.next(awaited); line != "  \"rows\": ["; line = lines.next(awaited)) {
    if (line.starts_with("    \"sweep\": \"")) {
      s.count = sweep_count(line.substr(std::strlen("    \"sweep\": \"")), lines);
      has_sweep = true;
    } else if (line.starts_with("  \"columns\": [")) {
      if (!line.ends_with("],")) lines.unexpected(line, "the column names as [\"point\", ...],");
      line.remove_prefix(std::strlen("  \"columns\": ["));
      line.remove_suffix(2);
      s.columns = fields_of(line, layout::json).size();
      has_columns = true;
    }
  }
  if (!has_sweep || !has_columns)
    refuse(quoted_excerpt(s.name) + " has no " + (has_sweep ? "\"columns\"" : "\"sweep\"") +
           " before its rows: not the output of a sweep");
  s.header = std::string_view(s.text).substr(0, lines.offset());

  awaited = "the end of the \"rows\" list";
  std::string_view line = lines.next(awaited);
  bool row_awaited = false;
  while (line.starts_with("    [")) {
    row_awaited = line.ends_with("],");
    if (!row_awaited && !line.ends_with("]")) lines.unexpected(line, "a row [...]");
    take_row(line.substr(5, line.size() - 5 - (row_awaited ? 2 : 1)), s, index, lines, rows);
    line = lines.next(awaited);
    if (!row_awaited) break;
  }
  if (row_awaited) lines.unexpected(line, "a row after the comma");
  if (line == "  ],") {
    const std::string_view marker = lines.next("the end of the sweep");
    if (marker.starts_with("  \"interrupted\": ")) {
      std::string_view what = marker.substr(std::strlen("  \"interrupted\": "));
      if (what.size() >= 2 && what.starts_with('"') && what.ends_with('"')) what = what.substr(1, what.size() - 2);
      interrupted(lines, what);
    }
    lines.unexpected(marker, "the end of the sweep");
  }
  if (line != "  ]") lines.unexpected(line, "a row or the end of the rows");
  line = lines.next("the end of the sweep");
  if (line != "}") lines.unexpected(line, "the end of the sweep (\"}\")");
  if (!lines.at_end()) lines.unexpected(lines.next(""), "nothing after the end of the sweep");
}

// The number of the first line where two headers differ (1 for the first).
std::size_t first_differing_line(std::string_view a, std::string_view b) {
  const std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return 1 + std::size_t(std::count(a.begin(), a.begin() + at, '\n'));
}

std::string_view line_of(std::string_view text, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t k = 1; k < number && start < text.size(); ++k) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The same sweep as the first shard: its format and its header byte for byte.
void require_same_sweep(const shard& s, const shard& first) {
  if (s.form != first.form)
    refuse(quoted_excerpt(s.name) + " is " + layout_name(s.form) + " and " + quoted_excerpt(first.name) + " " +
           layout_name(first.form) + ": the shards of one sweep have one format");
  if (s.header != first.header) {
    const std::size_t line = first_differing_line(s.header, first.header);
    refuse(quoted_excerpt(s.name) + " is not a shard of the same sweep as " + quoted_excerpt(first.name) +
           ": the headers differ at line " + std::to_string(line) + " (" + quoted_excerpt(line_of(s.header, line)) + ")");
  }
}

// Every point of 1 ... COUNT once: `rows` sorted on the point.
void require_every_point_once(const std::vector<row>& rows, const std::vector<shard>& shards, std::uint64_t count) {
  for (std::size_t k = 1; k < rows.size(); ++k)
    if (rows[k].point == rows[k - 1].point)
      refuse("point " + std::to_string(rows[k].point) + " comes twice: " + quoted_excerpt(shards[rows[k - 1].shard].name) +
             " line " + std::to_string(rows[k - 1].line) + " and " + quoted_excerpt(shards[rows[k].shard].name) + " line " +
             std::to_string(rows[k].line));
  if (rows.size() == count) return;
  const std::uint64_t missing = count - rows.size();
  constexpr std::uint64_t shown = 5;
  std::string listed;
  std::uint64_t listed_count = 0, expected = 1;
  const auto list_up_to = [&](std::uint64_t next_present) {
    for (; expected < next_present && listed_count < shown; ++expected, ++listed_count)
      listed += (listed.empty() ? "" : ", ") + std::to_string(expected);
    expected = next_present + 1;
  };
  for (const row& r : rows) list_up_to(r.point);
  list_up_to(count + 1);
  refuse(std::to_string(missing) + " of the " + std::to_string(count) + " points " + (missing == 1 ? "is" : "are") +
         " missing (is a shard left out?): " + listed + (missing > shown ? ", ..." : ""));
}

std::string merged_text(const shard& first, const std::vector<row>& rows) {
  std::string text(first.header);
  if (first.form == layout::csv) {
    for (const row& r : rows) text.append(r.text).append("\n");
    return text;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) text.append(k == 0 ? "    [" : ",\n    [").append(rows[k].text).append("]");
  text.append(rows.empty() ? "  ]\n}\n" : "\n  ]\n}\n");
  return text;
}

void merge(const merge_request& request) {
  std::vector<shard> shards(request.shards.size());
  // Every file read before any is judged: one that cannot be read is a
  // matter of the command line, whatever the others hold.
  for (std::size_t k = 0; k < shards.size(); ++k) {
    shards[k].name = request.shards[k];
    shards[k].text = read_whole_file(shards[k].name);
  }
  std::vector<row> rows;
  for (std::size_t k = 0; k < shards.size(); ++k) {
    shard& s = shards[k];
    if (s.text.starts_with("{\n")) {
      s.form = layout::json;
      read_json_shard(s, k, rows);
    } else if (s.text.starts_with("#")) {
      read_csv_shard(s, k, rows);
    } else {
      refuse(quoted_excerpt(s.name) + " is not the output of a sweep (CSV begins with '#', JSON with '{')");
    }
    require_same_sweep(s, shards[0]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.point < b.point; });
  require_every_point_once(rows, shards, shards[0].count);

  // The output is opened only now: a refused merge leaves it as it was.
  orbisca::output_file out = request.output == "-" ? orbisca::output_file::standard_output()
                                                    : orbisca::output_file(request.output, quoted_excerpt(request.output));
  out.write(merged_text(shards[0], rows));
  out.commit();
}

}  // namespace

int merge_sweeps_main(int count, const char* const* args) {
  try {
    merge(parse_arguments(count, args));
    return merged;
  } catch (const merge_refused& refusal) {
    std::cerr << "orbisca-cli: --merge: " << refusal.what() << '\n';
    return refusal.status();
  } catch (const orbisca::output_error& error) {
    std::cerr << "orbisca-cli: --merge: " << error.what() << '\n';
    return write_failed;
  } catch (const std::bad_alloc&) {
    std::cerr << "orbisca-cli: --merge: out of memory\n";
    return out_of_memory;
  } catch (const std::exception& error) {
    std::cerr << "orbisca-cli: --merge: internal error: " << error.what() << '\n';
    return internal_error;
  }
}

}  // namespace orbisca::cli
