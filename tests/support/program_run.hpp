// Runs one of the programs as a user would: in a directory of its own, the
// dialogue piped in from a file, standard output and error captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// The table's records, line ends included.
inline std::string record(const std::string& table, int n) { return table.substr(std::size_t(n - 1) * 70, 70); }

}  // namespace testing_support
