// Test helpers: a fresh temporary directory per test, running a built
// program in it, and reading and writing small files.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kvltest {

// A temporary directory, removed with everything in it when destroyed.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

struct RunResult {
  int status = -1;  // exit status 0..255, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `exe` with `args` in directory `cwd`, with standard input empty.
RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd);

// Runs `fn` in a forked child whose working directory is `cwd`, capturing
// its standard output and error; the child ends with status 0 when `fn`
// returns. For routines that end the process (fatal-error paths).
RunResult run_function(const std::function<void()>& fn, const std::string& cwd);

// Runs a shell command line in `cwd` (for independent readers such as
// gdalinfo and ogrinfo).
RunResult run_shell(const std::string& cmd, const std::string& cwd = ".");

bool file_exists(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
void write_binary(const std::string& path, const std::vector<unsigned char>& bytes);

// True when `name` is found on PATH.
bool have_command(const std::string& name);

}  // namespace kvltest
