/*
 * Exchanges lines of text with the user and turns replies into numbers. The read functions take
 * one whole line from next_line and pass it to a field parser through read_field, so both the end
 * of the input and an unreadable number leave as run_stopped with the same status. Output is
 * flushed at every line, so a prompt is visible before the wait for its reply.
 */
#include "lens/console.hpp"

#include <sys/resource.h>

#include <istream>
#include <ostream>

#include "lens/fixed_fields.hpp"

namespace orbisca {

void console::prompt(const char* text) { out_ << text << '\n' << std::flush; }

void console::line(const std::string& text) { out_ << text << '\n' << std::flush; }

std::string console::next_line() {
  std::string text;
  if (!std::getline(in_, text)) throw run_stopped("End of file", input_stop_status);
  // getline removes only the '\n', so "1.5\r\n" arrives as "1.5\r".
  if (!text.empty() && text.back() == '\r') text.pop_back();  // a line typed on a DOS console
  return text;
}

namespace {
// The text is held here by value so that the handler can still quote it.
template <class Read>
auto read_field(std::string text, Read read) {
  try {
    return read(text);
  } catch (const field_error& error) {
    throw run_stopped(std::string(error.what()) + " (input line \"" + text + "\")", input_stop_status);
  }
}
}  // namespace

double console::read_real() { return read_field(next_line(), [](const std::string& s) { return read_real_field(s); }); }

long double console::read_real_extended() {
  return read_field(next_line(), [](const std::string& s) { return read_real_field_extended(s); });
}

std::int32_t console::read_integer() {
  return read_field(next_line(), [](const std::string& s) { return read_integer_field(s); });
}

double processor_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace orbisca
