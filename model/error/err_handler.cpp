// Fatal error reporting: the console line, the error file kvl_err.txt and
// the exit status of a failed run.
#include "model/error/err_handler.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "support/fixed_text.hpp"

namespace kvl {

namespace {
constexpr std::size_t kNameLen = 40;
constexpr std::size_t kMessageLen = 128;
constexpr std::size_t kLineLen = 180;
}  // namespace

std::string err_report_line(std::string_view name, std::string_view message) {
  std::string n = fixed_text(name, kNameLen);
  std::size_t blank = n.find(' ');
  if (blank != std::string::npos) n.resize(blank);
  std::string line = "korvel: [" + n + "]: " + fixed_text(message, kMessageLen);
  line.resize(kLineLen, ' ');
  return line;
}

std::string err_console_copy(const std::string& report_line) {
  std::size_t run = report_line.find(std::string(15, ' '));
  return run == std::string::npos ? report_line : report_line.substr(0, run);
}

void err_handler(std::string_view name, std::string_view message) {
  // The error file is opened first so that an earlier run's report is
  // replaced even if building the line were to fail.
  std::FILE* f = std::fopen("kvl_err.txt", "w");
  std::string line = err_report_line(name, message);
  std::string console = err_console_copy(line);
  std::fprintf(stdout, "%s\n", console.c_str());
  std::fflush(stdout);
  if (f) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  // A failed run must not look like a success to the shell.
  std::exit(1);
}

void err_exit(const char* name, const char* format, ...) {
  if (name) std::fprintf(stderr, "%s: ", name);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(-1);
}

}  // namespace kvl
