/*
 * Writes the table of angles and intensities, one record per angle. A failed open or write raises
 * nothing at once: later writes are skipped and close() reports it, so close() must be called to
 * learn of a failure.
 */
#include "lens/table_file.hpp"

#include <cerrno>
#include <cstring>

#include "lens/console.hpp"
#include "lens/fixed_fields.hpp"

namespace orbisca {

std::string table_record(long double angle, long double pt1, long double pt2, long double pt3) {
  return format_fixed(angle, 14, 1) + format_exponent(pt1, 18, 8) + format_exponent(pt2, 18, 8) +
         format_exponent(pt3, 18, 8) + "\r\n";
}

table_file::table_file(const std::string& path) : path_(path) {
  // Cleared so that close() does not report an older error as the reason.
  errno = 0;
  out_.open(path_, std::ios::out | std::ios::binary | std::ios::trunc);
}

void table_file::write(long double angle, long double pt1, long double pt2, long double pt3) {
  if (out_) out_ << table_record(angle, pt1, pt2, pt3);
}

void table_file::close() {
  // Asked before closing, since is_open() is false afterwards.
  const bool opened = out_.is_open();
  if (opened) out_.close();
  if (!opened || !out_) {
    const char* reason = errno != 0 ? std::strerror(errno) : "write error";
    throw run_stopped("cannot write the table file \"" + path_ + "\": " + reason, write_failure_status);
  }
}

}  // namespace orbisca
