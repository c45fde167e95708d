// The console side of a run: prompts on standard output, one input line per
// value, and the conditions that stop a run early.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace orbisca {

// Exit status of a run stopped by input that cannot be read or that lies
// outside what the program can compute.
inline constexpr int input_stop_status = 2;
// Exit status of a run whose table could not be written.
inline constexpr int write_failure_status = 1;
// Exit status of a run whose table was written but holds values that are not
// finite numbers.
inline constexpr int non_finite_status = 3;

// Thrown to end a run early; main() prints the message and exits with status.
class run_stopped : public std::runtime_error {
 public:
  run_stopped(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class console {
 public:
  console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // Writes one prompt line (the text is shown as given, followed by a line end).
  void prompt(const char* text);
  // Writes one line of output.
  void line(const std::string& text);

  // One input line read with the real field (f14.6) into a binary64 or an
  // 80-bit value, or with the integer field (I8).  End of input and
  // unreadable fields stop the run with status 2.
  double read_real();
  long double read_real_extended();
  std::int32_t read_integer();
  // A pause line: read with the real field, the value discarded.
  void pause() { (void)read_real(); }

 private:
  std::string next_line();
  std::istream& in_;
  std::ostream& out_;
};

// Processor time of the process (user plus system) in seconds.
double processor_time();

}  // namespace orbisca
