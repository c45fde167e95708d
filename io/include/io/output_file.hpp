// An output file that replaces the old one whole or not at all.
//
// The text goes to a new file in the directory of the target, which is
// flushed to the disk and then renamed over the target: a run that is killed
// or fails on the way leaves the old file as it was, and runs that finish
// together leave the file of the last one whole.  The new file is made
// without a name where the file system allows (O_TMPFILE), so that a killed
// run leaves nothing behind, and is given one only for the rename.
//
// Where the target is a symbolic link, the file it points to is replaced
// (the link stays).  Where the target, or what the link points to, is not a
// regular file (a device such as /dev/null, a pipe), it is written directly.
// Where the directory cannot take a new file but the target exists and can
// be written, the target is written in place, as a plain open would.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orbisca {

// An output that could not be written: "cannot write <file>: <reason>".
class output_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class output_file {
 public:
  // `shown` is the name the error messages give the file.
  output_file(std::string path, std::string shown);
  // Standard output ("-"): the text is written there at commit().
  static output_file standard_output();
  output_file(output_file&& other) noexcept;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Abandons a file that was not committed: the target is left as it was.
  ~output_file();

  // Collects text; nothing reaches the target before commit().
  void write(std::string_view text) { text_.append(text); }

  // Writes the text, flushes it to the disk and puts it in place.  Throws
  // output_error ("cannot write <shown>: <reason>") when any step fails; the
  // target is then as it was.
  void commit();

 private:
  [[noreturn]] void fail(int error);
  void write_all(int fd);
  std::string path_, shown_, text_;
  std::string target_;     // the file that is replaced or written
  std::string directory_;  // where the new file is made
  int fd_ = -1;            // the new file, or the target written directly
  int open_error_ = 0;     // why fd_ could not be opened
  std::string named_;      // the new file's name, once it has one
  bool in_place_ = false;  // the target itself is written
  bool stream_ = false;    // standard output: written as it stands
  bool committed_ = false;
};

}  // namespace orbisca
