#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>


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

// The file a chain of symbolic links ends at (the path itself when it is no
// link or does not exist); errno is set and "" returned for a loop.
std::string followed(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;  // not a link (or not there): this is the file
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
  }
  errno = ELOOP;
  return "";
}

// A name for the new file next to the target, unique enough for one rename.
std::string fresh_name(const std::string& directory, const std::string& target) {
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  return directory + "/." + name_of(target) + "." + std::to_string(getpid()) + "." +
         std::to_string(random() % 1000000000) + ".tmp";
}

}  // namespace

output_file::output_file(std::string path, std::string shown) : path_(std::move(path)), shown_(std::move(shown)) {
  if (path_.empty()) return;  // standard output, set up by standard_output()
  target_ = followed(path_);
  if (target_.empty()) {  // a loop of links
    open_error_ = errno;
    return;
  }
  directory_ = directory_of(target_);
  struct stat old {};
  const bool exists = stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device, a pipe, a directory: written directly (a directory fails).
    in_place_ = true;
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) open_error_ = errno;
    return;
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
  fd_ = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: the new file is named from the start.
    named_ = fresh_name(directory_, target_);
    fd_ = open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) named_.clear();
  }
  if (fd_ < 0 && exists && (errno == EACCES || errno == EPERM || errno == EROFS) && access(target_.c_str(), W_OK) == 0) {
    // The directory takes no new file but the target may be written.
    in_place_ = true;
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) open_error_ = errno;
    return;
  }
  if (fd_ < 0) {
    open_error_ = errno;
    return;
  }
  // The old file's permissions pass to the new one (the umask already
  // applied to them when it was made).
  if (exists) fchmod(fd_, mode);
}

output_file::output_file(output_file&& other) noexcept
    : path_(std::move(other.path_)),
      shown_(std::move(other.shown_)),
      text_(std::move(other.text_)),
      target_(std::move(other.target_)),
      directory_(std::move(other.directory_)),
      fd_(other.fd_),
      open_error_(other.open_error_),
      named_(std::move(other.named_)),
      in_place_(other.in_place_),
      stream_(other.stream_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.named_.clear();
  other.committed_ = true;
}

output_file output_file::standard_output() {
  output_file out("", "standard output");
  out.open_error_ = 0;
  out.fd_ = dup(STDOUT_FILENO);
  if (out.fd_ < 0) out.open_error_ = errno;
  out.in_place_ = out.stream_ = true;
  return out;
}

output_file::~output_file() {
  if (committed_) return;
  if (fd_ >= 0) close(fd_);
  if (!named_.empty()) unlink(named_.c_str());
}

void output_file::fail(int error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!named_.empty()) unlink(named_.c_str());
  named_.clear();
  committed_ = true;  // nothing left to abandon
  throw output_error("cannot write " + shown_ + ": " + std::strerror(error));
}

void output_file::write_all(int fd) {
  const char* data = text_.data();
  std::size_t left = text_.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void output_file::commit() {
  if (fd_ < 0) fail(open_error_ != 0 ? open_error_ : EIO);
  write_all(fd_);
  if (in_place_) {
    // A regular file written in place is cut where the text ends (standard
    // output is left as the shell opened it).
    struct stat written {};
    if (!stream_ && fstat(fd_, &written) == 0 && S_ISREG(written.st_mode) &&
        ftruncate(fd_, static_cast<off_t>(text_.size())) != 0)
      fail(errno);
    if (!stream_ && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);  // devices and pipes take no fsync
    if (close(fd_) != 0) {
      fd_ = -1;
      fail(errno);
    }
    fd_ = -1;
    committed_ = true;
    return;
  }
  if (fsync(fd_) != 0) fail(errno);
  if (named_.empty()) {
    // The unnamed file gets a name for the rename.
    const std::string name = fresh_name(directory_, target_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) fail(errno);
    named_ = name;
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    fail(errno);
  }
  fd_ = -1;
  if (rename(named_.c_str(), target_.c_str()) != 0) fail(errno);
  named_.clear();
  // The rename itself to the disk; a directory that cannot be synced loses
  // nothing that was written.
  const int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  committed_ = true;
}

}  // namespace orbisca
