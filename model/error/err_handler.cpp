// Fatal error reporting: the console line, the error file kvl_err.txt and
// the exit status of a failed run.
#include "model/error/err_handler.hpp"

#include <cstdarg>
#include <cstdio>

#include "support/fatal_exit.hpp"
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
  if (f) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  // A failed run must not look like a success to the shell.
  fatal_exit(stdout, err_console_copy(line) + "\n", 1);
}

void err_exit(const char* name, const char* format, ...) {
  std::string text = name ? std::string(name) + ": " : std::string();
  va_list ap;
  va_start(ap, format);
  va_list size_ap;
  va_copy(size_ap, ap);
  const int n = std::vsnprintf(nullptr, 0, format, size_ap);
  va_end(size_ap);
  if (n > 0) {
    std::string message(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, ap);
    message.resize(static_cast<std::size_t>(n));
    text += message;
  }
  va_end(ap);
  fatal_exit(stderr, text + "\n", -1);
}

}  // namespace kvl
