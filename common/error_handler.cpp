// Fatal error reporting of basinprep and reachmap.
#include "common/error_handler.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

std::string ERRRTN(ERRRTN_LEN, ' ');
std::string ERRMSG(ERRMSG_LEN, ' ');

void set_errrtn(std::string_view name) { ERRRTN = fixed_text(name, ERRRTN_LEN); }
void set_errmsg(std::string_view message) { ERRMSG = fixed_text(message, ERRMSG_LEN); }

std::string error_console_line(std::string_view program) {
  constexpr std::size_t kFieldLen = 280;
  std::string name = fixed_text(ERRRTN, ERRRTN_LEN);
  std::size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  std::string field = std::string(program) + ": [" + name + "]: " + fixed_text(ERRMSG, ERRMSG_LEN);
  field.resize(kFieldLen, ' ');
  // The message is blank-filled: what stands before the first long run of
  // blanks is the text, the rest is padding.
  std::size_t run = field.find(std::string(15, ' '));
  if (run != std::string::npos) field.resize(run);
  return field;
}

void ERROR_HANDLER_F(std::string_view program) {
  // A failed run must not look like a success to the shell.
  fatal_exit(stdout, error_console_line(program) + "\n", 1);
}

void fatal_error(std::string_view program, std::string_view message) {
  set_errmsg(message);
  ERROR_HANDLER_F(program);
}

std::string at_line(long long line) { return " at line" + fmt_i(line, 5); }

std::FILE* open_input_file(std::string_view name, std::string_view program) {
  std::string path(trim_trailing(name));
  struct stat st;
  if (stat(path.c_str(), &st) != 0) fatal_error(program, "Could not find input file " + path);
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) fatal_error(program, "Error when opening input file " + path);
  return fp;
}

}  // namespace kvl
