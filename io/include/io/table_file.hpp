// The table file "OUT.DAT": one record "(F14.1,3E18.8)" per angle, 68
// characters and CR LF.  It replaces the old table whole or not at all
// (io/output_file.hpp).
#pragma once

#include <string>
#include <utility>

#include "io/output_file.hpp"

namespace orbisca {

inline constexpr const char* table_file_name = "OUT.DAT";

// One record: the angle in F14.1 and the three intensities in E18.8.
std::string table_record(long double angle, long double pt1, long double pt2, long double pt3);

class table_file {
 public:
  explicit table_file(const std::string& path = table_file_name);
  // The table into a file of the caller's (standard output, say).
  explicit table_file(output_file file) : file_(std::move(file)) {}
  void write(long double angle, long double pt1, long double pt2, long double pt3);
  // Puts the table in place; throws output_error when it could not be
  // written, the old table then kept.
  void close();

 private:
  output_file file_;
};

}  // namespace orbisca
