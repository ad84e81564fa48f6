// Print, flush, exit.
#include "support/fatal_exit.hpp"

#include <cstdlib>

namespace kvl {

namespace {

[[noreturn]] void end_process(int status) {
#ifdef KVL_FUZZ_STOPS
  throw FatalStop{status};
#else
  std::exit(status);
#endif
}

}  // namespace

void fatal_exit(std::FILE* stream, std::string_view text, int status) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  end_process(status);
}

void fatal_vexitf(std::FILE* stream, int status, const char* format, std::va_list ap) {
  std::vfprintf(stream, format, ap);
  std::fflush(stream);
  end_process(status);
}

void fatal_exitf(std::FILE* stream, int status, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  fatal_vexitf(stream, status, format, ap);
}

}  // namespace kvl
