// An output file that replaces the old one whole or not at all.
//
// What the target is decides how it is written:
//
// - A regular file, or no file yet: the text goes to a new file in the
//   directory of the target, which is flushed to the disk (fsync) and then
//   renamed over the target, and the directory is synced: a run that is
//   killed or fails on the way leaves the old file as it was, and runs that
//   finish together leave the file of the last one whole.  The new file is
//   made without a name where the file system allows (O_TMPFILE), so that a
//   killed run leaves nothing behind, and is given one only for the rename;
//   elsewhere it is named ".NAME.PID.RANDOM.tmp" from the start and removed
//   when the run fails or the file is abandoned.  The new file takes the old
//   file's permission bits without setuid, setgid and sticky (mode & 0777);
//   a file made anew takes 0666 less the umask.
//
// - One of the process's open descriptors: a name in the process's
//   descriptor directory (/dev/fd/N, /proc/self/fd/N,
//   /proc/thread-self/fd/N, and where links are followed any link that
//   leads to one, such as /dev/stdout and /dev/stderr), or a file that is
//   the very file (device and inode) standard output or standard error
//   writes.  The text is written to a duplicate of that descriptor as a
//   stream: never truncated nor replaced, at the descriptor's own offset,
//   so that after "> log" it follows what the program wrote before and
//   after ">> log" it is appended.
//
// - Another file that is not a regular one (a device such as /dev/null, a
//   FIFO): opened for writing without truncation and written as a stream.
//   (A directory fails: "Is a directory".)
//
// - A regular file in a directory that takes no new file (no write
//   permission, EACCES, EPERM or EROFS on the new file), where the target
//   itself may be written (with links::replaced, a regular file at the name
//   itself, never through a link): it is written in place, and the old
//   bytes are kept unless the new text has begun to overwrite them.  The
//   text is held in memory until commit(); there the new size is checked
//   against the file-size limit (RLIMIT_FSIZE, "File too large") and the
//   space reserved (fallocate), and a refusal of either leaves the old file
//   untouched.  Only then is the text written over the old bytes from the
//   start and the file cut to its length.  A failure after the first byte
//   was overwritten says so: the message ends "(written in place: the old
//   file is lost)" and output_error::old_file_lost() is true.  (A file
//   system that cannot reserve space, "Operation not supported", is written
//   without the reservation.)  Setuid and setgid are cleared as on a
//   replacement.
//
// A symbolic link at the target is followed by default: the file it points
// to is replaced (the link stays), and a dangling link's target is made.
// With links::replaced the link itself is replaced by the new file, and the
// file it points to is never opened, written nor made (a table written into
// a directory others may write: a planted "point-00001.dat -> victim" leaves
// the victim alone).
//
// The text is written through as it comes: for a new file and a stream,
// write() holds at most buffer_size bytes and sends the rest to the
// descriptor, so that a long output needs no more memory than that.  (Into
// a stream the text then goes out before commit(); a failed or abandoned
// output leaves there what was sent.)  Only the in-place fallback holds the
// whole text, in memory, since the old bytes must last until commit().
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orbisca {

// An output that could not be written: "cannot write <file>: <reason>",
// with " (written in place: the old file is lost)" when the failure struck
// after the old file had begun to be overwritten in place.
class output_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  output_error(const std::string& message, bool old_file_lost)
      : std::runtime_error(message), old_file_lost_(old_file_lost) {}
  // False: an existing file was kept as it was (or the target is a stream).
  bool old_file_lost() const noexcept { return old_file_lost_; }

 private:
  bool old_file_lost_ = false;
};

// What a symbolic link at the target's name is taken for.
enum class links {
  followed,  // the file it leads to is the target
  replaced,  // the link itself is the target, replaced by the new file
};

class output_file {
 public:
  // The most text write() holds before it sends it on (in place: all of it).
  static constexpr std::size_t buffer_size = 64 * 1024;

  // `shown` is the name the error messages give the file.  Nothing of the
  // target changes here; a target that cannot be opened is reported by the
  // first write() or commit().
  output_file(std::string path, std::string shown, links at_target = links::followed);
  // Standard output ("-"), written as a stream.
  static output_file standard_output();
  output_file(output_file&& other) noexcept;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Abandons an output that was not committed: a replaced file or one
  // written in place is left as it was (text held for a stream is dropped).
  ~output_file();

  // Adds text.  Throws output_error when the target could not be opened or
  // the text could not be sent on; the target is then as it was (a stream
  // keeps what had been sent), and every later call throws the same error.
  void write(std::string_view text);

  // Writes the rest of the text, flushes it to the disk and puts it in
  // place.  Throws output_error ("cannot write <shown>: <reason>") when any
  // step fails; the target is then as it was, but where old_file_lost()
  // says otherwise.
  void commit();

  // Whether the text goes to a stream (standard output, a descriptor, a
  // device or FIFO) rather than into a file that is replaced whole.
  bool is_stream() const noexcept { return kind_ == kind::stream; }

 private:
  enum class kind { replacement, in_place, stream };
  output_file() = default;
  void open_stream_on(int descriptor);
  void open_device(links at_target);
  void open_replacement(bool keeps_mode, unsigned mode);
  void open_in_place(links at_target, unsigned mode);
  void throw_if_unusable();
  void send(std::string_view text);
  void send_pending();
  void close_descriptor(bool old_file_lost = false);
  void put_in_place();
  void write_in_place();
  [[noreturn]] void fail(int error, bool old_file_lost = false);

  std::string shown_;
  std::string target_;     // the file that is replaced or written
  std::string directory_;  // where the new file is made
  std::string pending_;    // text not yet sent on
  std::string named_;      // the new file's name, once it has one
  std::string failure_;    // the error every call repeats, once one failed
  int fd_ = -1;            // the new file, the target written in place, or the stream
  int open_error_ = 0;     // why fd_ could not be opened
  unsigned old_mode_ = 0;  // the permission bits of a file written in place
  kind kind_ = kind::replacement;
  bool syncs_ = false;     // a device opened by name: synced at commit where it can be
  bool lost_ = false;      // the failure came after the old bytes began to change
  bool finished_ = false;  // committed, or failed: nothing left to abandon
};

}  // namespace orbisca
