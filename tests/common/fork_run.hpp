// Runs a piece of code in a child process, as a program run would, so that
// routines which end the process (fatal errors, usage texts) can be tested
// in-process: the child's standard output and error are captured.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "testutil/testutil.hpp"

namespace kvltest {

// In the current working directory.
inline RunResult run_in_child(const std::function<void()>& fn) { return run_function(fn, "."); }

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
