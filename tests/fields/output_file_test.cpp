// The output writer under the faults it promises to survive: a stream the
// shell opened (a pipe, a file appended to), a directory that takes no new
// file with a limit or a full disk in the way, links planted at the target,
// and a long text that must reach the disk before commit() without touching
// the old file.
//
// Standard output and the process's limits are the child's business: each
// case that changes them runs in a forked child, which reports the error it
// met (or nothing) through a pipe.  A read-only directory does not stop the
// superuser, so as root the child drops to the user "nobody" (65534).
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "io/output_file.hpp"
#include "support/program_run.hpp"

namespace orbisca {
namespace {

using testing_support::read_file;
using testing_support::scratch_directory;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string old_text = "an earlier table\nkept byte for byte\n";

// A text of `size` bytes in lines, none like another.
std::string long_text(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "row " + std::to_string(line) + ", 0.125, 0.25, 0.5\n";
  text.resize(size);
  return text;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// `text` written to `out` in pieces of 1000 bytes, then committed.
void write_in_pieces(output_file& out, const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += 1000) out.write(std::string_view(text).substr(at, 1000));
  out.commit();
}

// A body run in a forked child.  report() waits for it and gives the
// output_error it ended with ("" when it went through), " [old file lost]"
// added where the error says so.
class child {
 public:
  explicit child(const std::function<void()>& body) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      std::string message;
      try {
        body();
      } catch (const output_error& e) {
        message = std::string(e.what()) + (e.old_file_lost() ? " [old file lost]" : "");
      } catch (const std::exception& e) {
        message = std::string("unexpected: ") + e.what();
      }
      (void)!::write(report[1], message.data(), message.size());
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }
  std::string report() {
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(report_, buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
    close(report_);
    int status = 0;
    waitpid(pid_, &status, 0);
    if (!WIFEXITED(status)) message += " [child killed]";
    return message;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

// In a child: the file-size limit the shell's "ulimit -f" sets, with
// SIGXFSZ ignored as the programs ignore it, so that a write fails.
void limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child: the privileges of "nobody" where it runs as root.
void drop_root() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
}

ino_t inode_of(const fs::path& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// --- Streams ---------------------------------------------------------------

// Every name of a descriptor writes to that descriptor, through a pipe (which
// cannot be opened by name) and at the offset the shell left.
TEST(OutputStreams, NamesOfADescriptorWriteToIt) {
  const std::string text = long_text(3 * output_file::buffer_size + 17);  // more than the buffer: written through
  const struct {
    const char* name;
    int descriptor;
  } names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/1", 1}, {"/proc/self/fd/1", 1}, {"/dev/fd/37", 37},
               {"/proc/thread-self/fd/37", 37}};
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    int through[2];
    ASSERT_EQ(pipe(through), 0);
    child run([&] {
      dup2(through[1], c.descriptor);
      close(through[0]);
      close(through[1]);
      output_file out(c.name, c.name);
      if (!out.is_stream()) throw output_error("not taken for a stream");
      write_in_pieces(out, text);
    });
    close(through[1]);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(through[0], buffer, sizeof buffer)) > 0;) received.append(buffer, std::size_t(n));
    close(through[0]);
    EXPECT_EQ(run.report(), "");
    EXPECT_EQ(received, text);
  }
}

// Standard output on a file, after ">> log" or "> log" with a line already
// written: the text follows what is there, by the descriptor's name, by the
// file's own name and through a link to it; the file is not replaced.
TEST(OutputStreams, FileOfStandardOutputIsAppendedToNotReplaced) {
  scratch_directory scratch;
  const fs::path log = scratch.path() / "log.txt";
  fs::create_symlink("log.txt", scratch.path() / "link.txt");
  const std::string text = long_text(output_file::buffer_size + 5000);
  for (const bool appends : {true, false}) {
    for (const fs::path& name : {fs::path("/dev/stdout"), log, scratch.path() / "link.txt"}) {
      SCOPED_TRACE(name.string() + (appends ? " after >>" : " after >"));
      write_file(log, "earlier line\n");
      const ino_t inode = inode_of(log);
      child run([&] {
        const int fd = open(log.c_str(), O_WRONLY | (appends ? O_APPEND : O_TRUNC));
        dup2(fd, STDOUT_FILENO);
        close(fd);
        if (!appends) (void)!::write(STDOUT_FILENO, "report\n", 7);
        output_file out(name.string(), name.string());
        write_in_pieces(out, text);
        (void)!::write(STDOUT_FILENO, "after\n", 6);
      });
      EXPECT_EQ(run.report(), "");
      EXPECT_EQ(read_file(log), (appends ? "earlier line\n" : "report\n") + text + "after\n");
      EXPECT_EQ(inode_of(log), inode);
      EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.txt"));
    }
  }
}

// --- A directory that takes no new file --------------------------------------

// The target is written in place: whole when it can be, and where the
// file-size limit or the disk is too small for the new text, refused before
// a byte of the old file changes.  The full disk is a small tmpfs, which
// needs the right to mount.
TEST(OutputInPlace, WrittenWholeOrTheOldBytesKept) {
  const std::string longer = long_text(200000), shorter = "short\n";
  const struct {
    const char* setup;
    const std::string& text;
    rlim_t size_limit;       // 0: none
    const char* small_disk;  // tmpfs size, or nullptr
    const char* error;       // "" when it is written
  } cases[] = {
      {"longer text", longer, 0, nullptr, ""},
      {"shorter text: cut to its length", shorter, 0, nullptr, ""},
      {"file-size limit below the new size", longer, 50 * 1024, nullptr, "File too large"},
      {"disk too small for the new size", longer, 0, "size=64k", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    scratch_directory scratch;
    fs::path dir = scratch.path();
    struct unmount {
      fs::path at;
      ~unmount() {
        if (!at.empty()) umount(at.c_str());
      }
    } unmount_at_end;
    if (c.small_disk) {
      dir /= "small";
      fs::create_directory(dir);
      if (mount("orbisca-test", dir.c_str(), "tmpfs", 0, c.small_disk) != 0) {
        std::printf("skipped \"%s\": cannot mount a tmpfs (%s)\n", c.setup, std::strerror(errno));
        continue;
      }
      unmount_at_end.at = dir;
    }
    const fs::path target = dir / "table.dat";
    write_file(target, old_text);
    fs::permissions(target, fs::perms::all);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(scratch.path(), read_only);
    fs::permissions(dir, read_only);
    child run([&] {
      drop_root();
      if (c.size_limit) limit_file_size(c.size_limit);
      output_file out(target.string(), "\"table.dat\"");
      for (std::size_t at = 0; at < c.text.size(); at += 1000) out.write(std::string_view(c.text).substr(at, 1000));
      if (read_file(target) != old_text) throw output_error("the old file changed before commit()");
      out.commit();
    });
    const std::string error = run.report();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_EQ(read_file(target), c.text);
    } else {
      EXPECT_EQ(error, std::string("cannot write \"table.dat\": ") + c.error);
      EXPECT_EQ(read_file(target), old_text);
    }
    EXPECT_EQ(names_in(dir), std::set<std::string>{"table.dat"});
  }
}

// --- Links and modes ---------------------------------------------------------

// With links::replaced a link at the target is itself replaced: what it
// points to is neither written nor made.
TEST(OutputLinks, ReplacedLinkLeavesWhatItPointsTo) {
  scratch_directory scratch;
  const fs::path& d = scratch.path();
  write_file(d / "victim", old_text);
  fs::create_symlink("victim", d / "point-00001.dat");
  fs::create_symlink("missing", d / "point-00002.dat");
  for (const char* name : {"point-00001.dat", "point-00002.dat"}) {
    output_file out((d / name).string(), name, links::replaced);
    out.write("the point's table\n");
    out.commit();
    EXPECT_FALSE(fs::is_symlink(d / name)) << name;
    EXPECT_EQ(read_file(d / name), "the point's table\n") << name;
  }
  EXPECT_EQ(read_file(d / "victim"), old_text);
  EXPECT_EQ(names_in(d), (std::set<std::string>{"victim", "point-00001.dat", "point-00002.dat"}));
}

// The old file's permissions pass on, its setuid and setgid do not, whether
// the link is followed or replaced.
TEST(OutputLinks, NewFileKeepsPermissionsButNotSetuidOrSetgid) {
  for (const links mode : {links::followed, links::replaced}) {
    scratch_directory scratch;
    const fs::path target = scratch.path() / "table.dat";
    write_file(target, old_text);
    ASSERT_EQ(chmod(target.c_str(), 06750), 0);
    output_file out(target.string(), "table.dat", mode);
    out.write("new\n");
    out.commit();
    struct stat written {};
    ASSERT_EQ(stat(target.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0750u) << (mode == links::followed ? "followed" : "replaced");
    EXPECT_EQ(read_file(target), "new\n");
  }
}

// --- Written through ---------------------------------------------------------

// The size of a file this process holds open in `dir` other than `known`
// (the unnamed new file), or -1.
long long size_of_new_file_in(const fs::path& dir, const fs::path& known) {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (error || target.rfind(dir.string() + "/", 0) != 0 || target == known.string()) continue;
    struct stat s {};
    if (stat(fd.path().c_str(), &s) == 0) return s.st_size;
  }
  return -1;
}

// A long text reaches the new file as it is written, memory holding no more
// than the buffer; the old file stays as it was until commit(), and an
// abandoned output leaves it so with nothing beside it.
TEST(OutputWrittenThrough, LongTextReachesTheNewFileBeforeCommit) {
  scratch_directory scratch;
  const fs::path target = scratch.path() / "rows.csv";
  write_file(target, old_text);
  const std::string text = long_text(1 << 20);
  for (const bool commits : {false, true}) {
    SCOPED_TRACE(commits ? "committed" : "abandoned");
    {
      output_file out(target.string(), "rows.csv");
      EXPECT_FALSE(out.is_stream());
      for (std::size_t at = 0; at < text.size(); at += 1000) out.write(std::string_view(text).substr(at, 1000));
      EXPECT_GE(size_of_new_file_in(scratch.path(), target), (long long)(text.size() - output_file::buffer_size));
      EXPECT_EQ(read_file(target), old_text);
      if (commits) out.commit();
    }
    EXPECT_EQ(read_file(target), commits ? text : old_text);
    EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"rows.csv"});
  }
}

// A write that fails on the way throws at write(), the old file kept and no
// new file left; every later call repeats the error.
TEST(OutputWrittenThrough, FailedWriteThrowsAtWriteAndKeepsTheOldFile) {
  scratch_directory scratch;
  const fs::path target = scratch.path() / "rows.csv";
  write_file(target, old_text);
  const std::string text = long_text(200000);
  child run([&] {
    limit_file_size(50 * 1024);
    output_file out(target.string(), "\"rows.csv\"");
    std::size_t at = 0;
    try {
      for (; at < text.size(); at += 1000) out.write(std::string_view(text).substr(at, 1000));
    } catch (const output_error& first) {
      std::string again = "nothing";
      try {
        out.commit();
      } catch (const output_error& e) {
        again = e.what();
      }
      if (again != first.what()) throw output_error("commit() after the failed write() told " + again);
      throw output_error(std::string("at write(): ") + first.what());
    }
  });
  EXPECT_EQ(run.report(), "at write(): cannot write \"rows.csv\": File too large");
  EXPECT_EQ(read_file(target), old_text);
  EXPECT_EQ(names_in(scratch.path()), std::set<std::string>{"rows.csv"});
}

}  // namespace
}  // namespace orbisca
