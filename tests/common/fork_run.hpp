// Runs a piece of code in a child process, as a program run would, so that
// routines which end the process (fatal errors, usage texts) can be tested
// in-process: the child's standard output and error are captured.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "testutil/testutil.hpp"

namespace kvltest {

inline RunResult run_in_child(const std::function<void()>& fn) {
  RunResult r;
  char out_tmpl[] = "/tmp/kvlchild_out.XXXXXX";
  char err_tmpl[] = "/tmp/kvlchild_err.XXXXXX";
  int ofd = mkstemp(out_tmpl);
  int efd = mkstemp(err_tmpl);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(ofd, 1);
    dup2(efd, 2);
    fn();
    std::fflush(nullptr);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  close(ofd);
  close(efd);
  r.out = read_file(out_tmpl);
  r.err = read_file(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return r;
}

// Changes the working directory for the life of the object.
struct InDir {
  std::string saved;
  explicit InDir(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) saved = buf;
    if (chdir(dir.c_str()) != 0) std::abort();
  }
  ~InDir() {
    if (!saved.empty() && chdir(saved.c_str()) != 0) std::abort();
  }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;
};

}  // namespace kvltest
