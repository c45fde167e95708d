/*
 * Turns each angle's values into one CRLF-ended text line, gathered in an output_file until
 * close() commits the table.
 */
#include "io/table_file.hpp"

#include "io/fixed_fields.hpp"

namespace orbisca {

std::string table_record(long double angle, long double pt1, long double pt2, long double pt3) {
  return format_fixed(angle, 14, 1) + format_exponent(pt1, 18, 8) + format_exponent(pt2, 18, 8) +
         format_exponent(pt3, 18, 8) + "\r\n";
}

// A failed open does not throw here; it is stored and surfaces in close().
table_file::table_file(const std::string& path) : file_(path, "the table file \"" + path + "\"") {}

void table_file::write(long double angle, long double pt1, long double pt2, long double pt3) {
  file_.write(table_record(angle, pt1, pt2, pt3));
}

// Without this commit, file_'s destructor abandons the rows.
void table_file::close() { file_.commit(); }

}  // namespace orbisca
