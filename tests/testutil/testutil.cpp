/*
 * Test helpers built on POSIX calls. TempDir wraps mkdtemp and remove_all. run_child forks, points
 * the child's standard input at /dev/null and its output and error at unlinked temporary files,
 * runs a body, then has the parent wait and read both files from the start. run_program and
 * run_shell exec a program in that child; run_function runs a callable there directly. The file
 * helpers read and write in binary mode.
 */
#include "testutil/testutil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kvltest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kvltest.XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path, ec);
}

static std::string slurp_fd(int fd) {
  std::string s;
  // The child shares this descriptor's offset, which sits at the end after writing, so rewind
  // before reading.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

namespace {
// Forks a child that changes to `cwd`, takes empty standard input and writes
// its standard output and error to temporary files, then runs `body`. The
// child ends with status 0 when `body` returns.
RunResult run_child(const std::function<void()>& body, const std::string& cwd) {
  RunResult r;
  char out_tmpl[] = "/tmp/kvlout.XXXXXX";
  char err_tmpl[] = "/tmp/kvlerr.XXXXXX";
  int ofd = mkstemp(out_tmpl);
  int efd = mkstemp(err_tmpl);
  // Unlinking right away removes the files once closed, while the open descriptors still work.
  unlink(out_tmpl);
  unlink(err_tmpl);
  // Flushing before fork keeps buffered parent output from being copied into the child and written
  // twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(ofd, 1);
    dup2(efd, 2);
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit skips the atexit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  r.out = slurp_fd(ofd);
  r.err = slurp_fd(efd);
  close(ofd);
  close(efd);
  return r;
}
}  // namespace

RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd) {
  return run_child(
      [&] {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure, which the child reports as status 127.
        execv(exe.c_str(), argv.data());
        _exit(127);
      },
      cwd);
}

RunResult run_function(const std::function<void()>& fn, const std::string& cwd) {
  return run_child(fn, cwd);
}

RunResult run_shell(const std::string& cmd, const std::string& cwd) {
  return run_program("/bin/sh", {"-c", cmd}, cwd);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

void write_binary(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool have_command(const std::string& name) {
  // The shell's "command -v" searches PATH and exits 0 when the name is found.
  return run_shell("command -v " + name + " >/dev/null 2>&1").status == 0;
}

}  // namespace kvltest
