/*
 * Carries a line-based dialogue: text goes out one flushed line at a time, and input comes in as
 * whole lines that are then read as numeric fields. The numeric reads go through required_line and
 * next_line; only the closing wait takes characters itself. Trouble with the input, be it a failed
 * read, an overlong line, a missing line or a bad field, becomes run_stopped with
 * input_stop_status. An output failure does not throw here: the first error number is kept in
 * output_error_.
 */
#include "apps/dialogue/console.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <system_error>

#include "io/fixed_fields.hpp"

namespace orbisca {

namespace {

// Length of the UTF-8 sequence that starts at s[i], 0 if it is not a valid one.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned min;
  // C0 and C1 could only start overlong forms, and leads above F4 only codes beyond 10FFFF, so
  // neither is accepted.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  if (i + length > s.size()) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
  // AC gives 2, then 0x82, then 0x20AC.
  unsigned code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms (E0 80 80 decodes to 0) or surrogates (ED
  // A0 80 to D800).
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

// The limit counts shown characters, not bytes: an escape or a whole UTF-8 sequence counts as one,
// so a sequence is never cut in half.
std::string quoted_excerpt(std::string_view line, std::size_t characters) {
  std::string text = "\"";
  std::size_t i = 0, shown = 0;
  for (; i < line.size() && shown < characters; ++shown) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\t') {
      text += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else if (const std::size_t length = c >= 0x80 ? utf8_sequence(line, i) : 0; length > 0) {
      text.append(line.substr(i, length));
      // The whole sequence is stepped over here, so continue must skip the ++i below; the loop
      // still counts one character.
      i += length;
      continue;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
    ++i;
  }
  text += '"';
  if (i < line.size()) text += "... (" + std::to_string(line.size()) + " bytes)";
  return text;
}

void console::prompt(const char* text) { line(text); }

void console::line(const std::string& text) {
  // Cleared so that an older errno is not taken for this write's; EIO stands in when the stream
  // fails without setting one.
  errno = 0;
  out_ << text << '\n' << std::flush;
  if (!out_ && output_error_ == 0) output_error_ = errno != 0 ? errno : EIO;
}

// Reads the stream buffer directly because istream's own extraction would catch the system_error
// of a failed read and only set badbit. A last line without a newline is still returned; nullopt
// means the input ended before any character.
std::optional<std::string> console::next_line() {
  std::string text;
  std::streambuf* input = in_.rdbuf();
  try {
    for (;;) {
      const int c = input->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        if (text.empty()) return std::nullopt;
        break;
      }
      if (c == '\n') break;
      // Tested before the character is added, so a line of exactly max_line_length passes; a
      // trailing carriage return counts too.
      if (text.size() == max_line_length)
        throw run_stopped("input line too long: more than " + std::to_string(max_line_length) + " characters",
                          input_stop_status);
      text.push_back(static_cast<char>(c));
    }
  } catch (const std::system_error& error) {
    throw run_stopped("cannot read standard input: " + error.code().message(), input_stop_status);
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();  // a line typed on a DOS console
  return text;
}

std::string console::required_line() {
  std::optional<std::string> text = next_line();
  if (!text) throw run_stopped("End of file", input_stop_status);
  return std::move(*text);
}

namespace {
template <class Read>
auto read_field(const std::string& text, Read read) {
  try {
    return read(text);
  } catch (const field_error& error) {
    throw run_stopped(std::string(error.what()) + " (input line " + quoted_excerpt(text) + ")", input_stop_status);
  }
}
}  // namespace

// Zero gets no note, since implied decimals leave it unchanged; a null notes_ or what turns notes
// off.
void console::note_implied_decimals(const char* what, const std::string& line, long double value) {
  if (notes_ == nullptr || what == nullptr || value == 0 || !std::isfinite(value) || !real_field_without_point(line)) return;
  char shown[40];
  std::snprintf(shown, sizeof shown, "%LG", value);
  *notes_ << what << " read as " << shown << " (no decimal point: the last six digits are decimals)\n" << std::flush;
}

double console::read_real(const char* what) {
  const std::string line = required_line();
  const double value = read_field(line, [](const std::string& s) { return read_real_field(s); });
  note_implied_decimals(what, line, value);
  return value;
}

long double console::read_real_extended(const char* what) {
  const std::string line = required_line();
  const long double value = read_field(line, [](const std::string& s) { return read_real_field_extended(s); });
  note_implied_decimals(what, line, value);
  return value;
}

std::int32_t console::read_integer() {
  return read_field(required_line(), [](const std::string& s) { return read_integer_field(s); });
}

// End of input is accepted here, but a line that does not read as a real field stops the run.
void console::pause() {
  const std::optional<std::string> text = next_line();
  if (text) (void)read_field(*text, [](const std::string& s) { return read_real_field(s); });
}

// Nothing is stored, so the line length limit does not apply.
void console::wait_for_closing_line() {
  std::streambuf* input = in_.rdbuf();
  try {
    for (;;) {
      const int c = input->sbumpc();
      if (c == std::char_traits<char>::eof() || c == '\n') return;
    }
  } catch (const std::system_error&) {
    // A read that fails only ends the wait early.
  }
}

// ---- the process's own standard input ----------------------------------------

int descriptor_input::underflow() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      setg(buffer_, buffer_, buffer_ + got);
      // to_int_type keeps a 0xFF byte distinct from eof, which a plain cast of a signed char would
      // not.
      return traits_type::to_int_type(buffer_[0]);
    }
    if (got == 0) return traits_type::eof();
    // A read interrupted by a signal before any data arrived is tried again.
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
}

// User plus system time of all the process's threads, so it can run faster than the clock.
double processor_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace orbisca
