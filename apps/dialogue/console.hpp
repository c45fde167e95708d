// The console side of a run: prompts on standard output, one input line per
// value, and the conditions that stop a run early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

namespace orbisca {

// Exit status of a run stopped by input that cannot be read or that lies
// outside what the program can compute.
inline constexpr int input_stop_status = 2;
// Exit status of a run whose table, or whose console output, could not be
// written.
inline constexpr int write_failure_status = 1;
// Exit status of a run whose table was written but holds values that are not
// finite numbers.
inline constexpr int non_finite_status = 3;
// Exit status of a run that ran out of memory or met an error of its own.
inline constexpr int internal_failure_status = 4;

// Thrown to end a run early; main() prints the message and exits with status.
class run_stopped : public std::runtime_error {
 public:
  run_stopped(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// At most this many characters of one input line are read: a longer line is
// refused rather than held whole (the fields use its first 14).
inline constexpr std::size_t max_line_length = 65536;

// The first `characters` characters of a line, in double quotes, as a
// message may quote them: control bytes and bytes that are not UTF-8 shown
// as \xHH (a tab as \t), quotes and backslashes escaped, and the length of
// the line added when it is cut.
std::string quoted_excerpt(std::string_view line, std::size_t characters = 40);

class console {
 public:
  // Notes go to `notes` (standard error in the programs).
  console(std::istream& in, std::ostream& out, std::ostream* notes = nullptr) : in_(in), out_(out), notes_(notes) {}

  // Writes one prompt line (the text is shown as given, followed by a line end).
  void prompt(const char* text);
  // Writes one line of output.
  void line(const std::string& text);

  // One input line read with the real field (f14.6) into a binary64 or an
  // 80-bit value, or with the integer field (I8).  End of input, a read
  // error, a line too long and unreadable fields stop the run with status 2.
  // A value named (`what`) and typed without a decimal point, which the field
  // reads as having six decimals, is noted with what it was read as.
  double read_real(const char* what = nullptr);
  long double read_real_extended(const char* what = nullptr);
  std::int32_t read_integer();
  // A pause line: read with the real field, the value discarded.  The end of
  // the input is taken as that line: a pause only waits.
  void pause();
  // The closing line, once the table is written: waits for one line and
  // reads nothing in it.  Whatever it holds, however long, the end of the
  // input or a failure to read end the wait alike: the run's work is done.
  void wait_for_closing_line();

  // The error of the first line that could not be written to the output, 0
  // when every line was.
  int output_error() const { return output_error_; }

 private:
  std::optional<std::string> next_line();
  std::string required_line();
  void note_implied_decimals(const char* what, const std::string& line, long double value);
  std::istream& in_;
  std::ostream& out_;
  std::ostream* notes_;
  int output_error_ = 0;
};

// The standard input of the process read with read(2), so that a failure to
// read (standard input a directory, an I/O error) is told apart from the end
// of the input: underflow() throws std::system_error with its errno.
class descriptor_input : public std::streambuf {
 public:
  explicit descriptor_input(int fd) : fd_(fd) {}

 protected:
  int underflow() override;

 private:
  int fd_;
  char buffer_[4096];
};

// Processor time of the process (user plus system) in seconds.
double processor_time();

}  // namespace orbisca
