// libFuzzer driver of one harness (KVL_FUZZ_TARGET names it). Built only in
// a fuzzing build, where a fatal stop throws kvl::FatalStop instead of
// ending the process: the driver catches it and goes on with the next input.
//
// A reader stopped that way may leave files open (its stream is a plain
// FILE*); the driver is linked with fopen and fclose wrapped, keeps the
// streams that are open and closes what an input left open, so that a long
// run does not run out of file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "fuzz/fuzz_entry.hpp"
#include "support/fatal_exit.hpp"

#ifndef KVL_FUZZ_STOPS
#error "the libFuzzer driver needs the fuzzing build's fatal stops (KVL_FUZZ_STOPS)"
#endif

namespace {

std::unordered_set<std::FILE*>& open_streams() {
  static std::unordered_set<std::FILE*> s;
  return s;
}

const kvl::fuzz::Entry* g_entry = nullptr;
int g_home = -1;  // libFuzzer's own working directory (corpus paths are relative to it)
int g_work = -1;  // the inputs' files go here

}  // namespace

extern "C" {

std::FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(std::FILE* f);

std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* f = __real_fopen(path, mode);
  if (f) open_streams().insert(f);
  return f;
}

int __wrap_fclose(std::FILE* f) {
  open_streams().erase(f);
  return __real_fclose(f);
}

int LLVMFuzzerInitialize(int*, char***) {
  g_entry = kvl::fuzz::find_entry(KVL_FUZZ_TARGET);
  if (!g_entry) {
    std::fprintf(stderr, "no harness named %s\n", KVL_FUZZ_TARGET);
    std::abort();
  }
  // The inputs' files are written to a directory of their own: the one
  // KVL_FUZZ_WORKDIR names, else a new one under /tmp.
  std::string dir = "/tmp/kvl_fuzz_" KVL_FUZZ_TARGET "_XXXXXX";
  if (const char* w = std::getenv("KVL_FUZZ_WORKDIR")) dir = w;
  else if (!mkdtemp(dir.data())) dir.clear();
  g_home = open(".", O_RDONLY | O_DIRECTORY);
  g_work = dir.empty() ? -1 : open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (g_home < 0 || g_work < 0) {
    std::perror("kvl fuzz work directory");
    std::abort();
  }
  return 0;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fchdir(g_work) != 0) std::abort();
  try {
    g_entry->run(kvl::fuzz::Bytes(data, size));
  } catch (const kvl::FatalStop&) {
    // The reader refused the input: the expected end of most inputs.
  }
  while (!open_streams().empty()) __wrap_fclose(*open_streams().begin());
  if (fchdir(g_home) != 0) std::abort();
  return 0;
}

}  // extern "C"
