// The table file "OUT.DAT": one record "(F14.1,3E18.8)" per angle, 68
// characters and CR LF, written from the start and cut after the last record.
#pragma once

#include <fstream>
#include <string>

namespace orbisca {

inline constexpr const char* table_file_name = "OUT.DAT";

// One record: the angle in F14.1 and the three intensities in E18.8.
std::string table_record(long double angle, long double pt1, long double pt2, long double pt3);

class table_file {
 public:
  explicit table_file(const std::string& path = table_file_name);
  void write(long double angle, long double pt1, long double pt2, long double pt3);
  // Closes the file; throws run_stopped (status write_failure_status) when it
  // could not be created or a record could not be written.
  void close();

 private:
  std::string path_;
  std::ofstream out_;
};

}  // namespace orbisca
