// Fatal error reporting of basinprep and reachmap.
#include "common/error_handler.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

std::string error_console_line(std::string_view program, std::string_view routine,
                               std::string_view message) {
  constexpr std::size_t kFieldLen = 280;
  std::string name = fixed_text(routine, ERRRTN_LEN);
  std::size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  std::string field =
      std::string(program) + ": [" + name + "]: " + fixed_text(message, ERRMSG_LEN);
  field.resize(kFieldLen, ' ');
  // The message is blank-filled: what stands before the first long run of
  // blanks is the text, the rest is padding.
  std::size_t run = field.find(std::string(15, ' '));
  if (run != std::string::npos) field.resize(run);
  return field;
}

void ERROR_HANDLER_F(std::string_view program, std::string_view routine,
                     std::string_view message) {
  // A failed run must not look like a success to the shell.
  fatal_exit(stdout, error_console_line(program, routine, message) + "\n", 1);
}

std::string at_line(long long line) { return " at line" + fmt_i(line, 5); }

std::FILE* open_input_file(const std::string& name, const ErrorSite& site) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) site.stop("Could not find input file " + name);
  std::FILE* fp = std::fopen(name.c_str(), "rb");
  if (!fp) site.stop("Error when opening input file " + name);
  return fp;
}

}  // namespace kvl
