#include "io/output_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace orbisca {

namespace {

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor a path names in the process's descriptor directory
// (/proc/self/fd/N, /dev/fd/N, /proc/thread-self/fd/N), or -1.  Opening such
// a name would open the descriptor's file afresh (at offset 0, or fail on a
// pipe); the descriptor itself is what the user means.
int descriptor_named(const std::string& path) {
  const std::string name = name_of(path);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  char directory[PATH_MAX];
  if (realpath(directory_of(path).c_str(), directory) == nullptr) return -1;
  const std::string own = "/proc/" + std::to_string(getpid());
  const std::string_view found = directory;
  const bool descriptors = found == own + "/fd" || (found.starts_with(own + "/task/") && found.ends_with("/fd"));
  return descriptors ? std::atoi(name.c_str()) : -1;
}

// Where a chain of symbolic links from a name ends: at a file (the name
// itself when it is no link or does not exist, or when links are not
// followed) or at one of the process's descriptors.
struct link_end {
  std::string path;
  int descriptor = -1;
  int error = 0;  // ELOOP for a loop of links
};

link_end end_of_links(std::string path, links at_target) {
  for (int hops = 0; hops < 40; ++hops) {
    if (const int descriptor = descriptor_named(path); descriptor >= 0) return {path, descriptor};
    if (at_target == links::replaced) return {path};
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return {path};  // not a link (or not there): this is the file
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
  }
  return {"", -1, ELOOP};
}

// Standard output or error where `file` is the very file it writes, or -1.
int standard_stream_of(const struct stat& file) {
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino)
      return descriptor;
  }
  return -1;
}

// A name for the new file next to the target, unique enough for one rename.
std::string fresh_name(const std::string& directory, const std::string& target) {
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  return directory + "/." + name_of(target) + "." + std::to_string(getpid()) + "." +
         std::to_string(random() % 1000000000) + ".tmp";
}

// Writes all of `text` at the descriptor's offset, through short writes and
// interruptions, waiting where the descriptor does not block (a terminal or
// pipe the parent made non-blocking).  False with errno on failure.
bool write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, -1);
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Room on the disk for `size` bytes of the file, its length unchanged, so
// that writing them cannot run out of space half way.  0 where it is
// reserved or the file system cannot reserve; else why not.  (Not
// posix_fallocate: where the file system cannot reserve, glibc's stand-in
// writes a byte into every block beyond the end, and a failure there would
// leave the old file longer.)
int reserve_space(int fd, off_t size) {
  while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
  }
  return 0;
}

// Whether `size` bytes lie within the process's file-size limit.
bool within_size_limit(off_t size) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(size) <= limit.rlim_cur;
}

}  // namespace

output_file::output_file(std::string path, std::string shown, links at_target) : shown_(std::move(shown)) {
  if (path.empty()) {
    open_error_ = ENOENT;
    return;
  }
  const link_end end = end_of_links(std::move(path), at_target);
  if (end.descriptor >= 0) {
    open_stream_on(end.descriptor);
    return;
  }
  if (end.error != 0) {
    open_error_ = end.error;
    return;
  }
  target_ = end.path;
  directory_ = directory_of(target_);
  struct stat old {};
  const bool exists = (at_target == links::followed ? stat(target_.c_str(), &old) : lstat(target_.c_str(), &old)) == 0;
  if (const int stream = exists ? standard_stream_of(old) : -1; stream >= 0) {
    open_stream_on(stream);
    return;
  }
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    open_device(at_target);
    return;
  }
  const bool regular = exists && S_ISREG(old.st_mode);
  const unsigned mode = old.st_mode & 0777;
  open_replacement(regular, mode);
  if (fd_ < 0 && regular && (open_error_ == EACCES || open_error_ == EPERM || open_error_ == EROFS))
    open_in_place(at_target, old.st_mode & 07777);
}

void output_file::open_stream_on(int descriptor) {
  kind_ = kind::stream;
  fd_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) open_error_ = errno;
}

void output_file::open_device(links at_target) {
  kind_ = kind::stream;
  syncs_ = true;
  fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | (at_target == links::replaced ? O_NOFOLLOW : 0));
  if (fd_ < 0) open_error_ = errno;
}

void output_file::open_replacement(bool keeps_mode, unsigned mode) {
  kind_ = kind::replacement;
  fd_ = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: the new file is named from the start.
    named_ = fresh_name(directory_, target_);
    fd_ = open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) named_.clear();
  }
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  // The old file's permissions pass to the new one (the umask already
  // applied to them when it was made), but not the right to run as its
  // owner or group: that was granted to the old program text, not to this.
  if (keeps_mode) fchmod(fd_, mode);
}

void output_file::open_in_place(links at_target, unsigned mode) {
  // Nothing is cut or written yet: the old bytes stay until commit().
  const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC | (at_target == links::replaced ? O_NOFOLLOW : 0));
  if (fd < 0) return;  // the directory's refusal is the one reported
  kind_ = kind::in_place;
  fd_ = fd;
  open_error_ = 0;
  old_mode_ = mode;
}

output_file::output_file(output_file&& other) noexcept
    : shown_(std::move(other.shown_)),
      target_(std::move(other.target_)),
      directory_(std::move(other.directory_)),
      pending_(std::move(other.pending_)),
      named_(std::move(other.named_)),
      failure_(std::move(other.failure_)),
      fd_(other.fd_),
      open_error_(other.open_error_),
      old_mode_(other.old_mode_),
      kind_(other.kind_),
      syncs_(other.syncs_),
      lost_(other.lost_),
      finished_(other.finished_) {
  other.fd_ = -1;
  other.named_.clear();
  other.finished_ = true;
}

output_file output_file::standard_output() {
  output_file out;
  out.shown_ = "standard output";
  out.open_stream_on(STDOUT_FILENO);
  return out;
}

output_file::~output_file() {
  if (finished_) return;
  if (fd_ >= 0) close(fd_);
  if (!named_.empty()) unlink(named_.c_str());
}

void output_file::fail(int error, bool old_file_lost) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!named_.empty()) unlink(named_.c_str());
  named_.clear();
  finished_ = true;  // nothing left to abandon
  lost_ = old_file_lost;
  failure_ = "cannot write " + shown_ + ": " + std::strerror(error) +
             (old_file_lost ? " (written in place: the old file is lost)" : "");
  throw output_error(failure_, lost_);
}

void output_file::throw_if_unusable() {
  if (!failure_.empty()) throw output_error(failure_, lost_);
  if (finished_) throw std::logic_error("output_file: used after commit()");
  if (fd_ < 0) fail(open_error_ != 0 ? open_error_ : EIO);
}

void output_file::send(std::string_view text) {
  if (!write_fully(fd_, text)) fail(errno);
}

void output_file::send_pending() {
  send(pending_);
  pending_.clear();
}

void output_file::write(std::string_view text) {
  throw_if_unusable();
  if (kind_ == kind::in_place || pending_.size() + text.size() <= buffer_size) {
    if (pending_.capacity() < buffer_size) pending_.reserve(buffer_size);
    pending_.append(text);
    return;
  }
  send_pending();
  if (text.size() >= buffer_size)
    send(text);
  else
    pending_.append(text);
}

void output_file::close_descriptor(bool old_file_lost) {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) fail(errno, old_file_lost);
}

void output_file::commit() {
  throw_if_unusable();
  switch (kind_) {
    case kind::stream:
      send_pending();
      // Devices and pipes take no fsync.
      if (syncs_ && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
      close_descriptor();
      break;
    case kind::replacement:
      send_pending();
      put_in_place();
      break;
    case kind::in_place:
      write_in_place();
      break;
  }
  finished_ = true;
}

void output_file::put_in_place() {
  if (fsync(fd_) != 0) fail(errno);
  if (named_.empty()) {
    // The unnamed file gets a name for the rename.
    const std::string name = fresh_name(directory_, target_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) fail(errno);
    named_ = name;
  }
  close_descriptor();
  if (rename(named_.c_str(), target_.c_str()) != 0) fail(errno);
  named_.clear();
  // The rename itself to the disk; a directory that cannot be synced loses
  // nothing that was written.
  const int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
}

void output_file::write_in_place() {
  struct stat old {};
  if (fstat(fd_, &old) != 0) fail(errno);
  const off_t size = static_cast<off_t>(pending_.size());
  // What can be known to fail is refused while the old bytes are whole.
  if (!within_size_limit(size)) fail(EFBIG);
  if (size > 0) {
    if (const int error = reserve_space(fd_, size); error != 0) {
      // A reservation that failed half way may hold blocks beyond the end;
      // cutting the file at its own length gives them back.
      if (ftruncate(fd_, old.st_size) != 0) {
        // The bytes are whole all the same; only the space stays taken.
      }
      fail(error);
    }
  }
  bool changed = false;  // whether the old bytes have begun to change
  for (off_t offset = 0; offset < size;) {
    const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(size - offset), std::size_t(1) << 20);
    const ssize_t written = pwrite(fd_, pending_.data() + offset, piece, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno, changed);
    }
    changed = changed || written > 0;
    offset += written;
  }
  if (ftruncate(fd_, size) != 0) fail(errno, changed);
  changed = changed || size != old.st_size;
  if ((old_mode_ & 06000) != 0) fchmod(fd_, old_mode_ & 0777);  // as a replacement would have it
  if (fsync(fd_) != 0) fail(errno, changed);
  close_descriptor(changed);
}

}  // namespace orbisca
