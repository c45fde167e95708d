// Runs one of the programs as a user would: in a directory of its own, the
// dialogue piped in from a file, standard output and error captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern "C" char** environ;

namespace testing_support {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct program_result {
  int status = -1;
  std::string out, err;
  std::filesystem::path dir;
  std::string table() const { return read_file(dir / "OUT.DAT"); }
  bool has_table() const { return std::filesystem::exists(dir / "OUT.DAT"); }
};

// A fresh working directory per test, removed afterwards.
class scratch_directory {
 public:
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbisca-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A shell command run in `dir`, its standard output and error captured.
inline program_result run_in(const std::filesystem::path& dir, const std::string& command) {
  const int raw = std::system(("cd '" + dir.string() + "' && " + command + " > stdout.txt 2> stderr.txt").c_str());
  program_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file(dir / "stdout.txt");
  result.err = read_file(dir / "stderr.txt");
  result.dir = dir;
  return result;
}

// `launcher`, when given, is a command prefix the program runs under (the
// redirections are still made by the calling shell).
inline program_result run_program(const std::string& program, const std::string& input,
                                   const std::filesystem::path& dir, const std::string& launcher = "") {
  write_file(dir / "input.txt", input);
  return run_in(dir, launcher + " '" + program + "' < input.txt");
}

// `argv` (the program first, then its arguments, then nullptr) started in
// `dir` with its standard error to dir/stderr.txt, and with SIGINT ignored
// when asked (as nohup or the shell's trap '' INT leave it); its process, or
// -1 where it could not be started.
inline pid_t start_in(const std::filesystem::path& dir, const char* const* argv, bool ignoring_interrupt = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  if (ignoring_interrupt) sigaction(SIGINT, &ignore, &before);  // an ignored signal stays so across exec
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  if (ignoring_interrupt) sigaction(SIGINT, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits until `file` exists: true then; false when the process `pid` ended
// first (its status in `status`) or two minutes passed (it is then killed),
// a deadline that only keeps a broken program from hanging a test.
inline bool wait_for_file(pid_t pid, const std::filesystem::path& file, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(file)) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The table's records, line ends included.
inline std::string record(const std::string& table, int n) { return table.substr(std::size_t(n - 1) * 70, 70); }

}  // namespace testing_support
