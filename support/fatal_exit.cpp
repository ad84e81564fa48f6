// Print, flush, exit.
#include "support/fatal_exit.hpp"

#include <cstdlib>
#include <string>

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
  bool written = true;
  if (!text.empty()) written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = std::fflush(stream) == 0 && written && !std::ferror(stream);
  // A report that did not reach its stream (standard error sent to a file
  // on a full disk) goes to the console as well: a fatal stop is never
  // silent.
  if (!written && stream != stdout) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  end_process(status);
}

void fatal_vexitf(std::FILE* stream, int status, const char* format, std::va_list ap) {
  std::va_list size_ap;
  va_copy(size_ap, ap);
  const int n = std::vsnprintf(nullptr, 0, format, size_ap);
  va_end(size_ap);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.resize(static_cast<std::size_t>(n));
  }
  fatal_exit(stream, text, status);
}

void fatal_exitf(std::FILE* stream, int status, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  fatal_vexitf(stream, status, format, ap);
}

}  // namespace kvl
