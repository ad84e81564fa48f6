// The model's two fatal-error routines. err_handler serves the numerical
// side (input, run control, sediment, output); err_exit serves the
// project-file parser. Neither returns.
#pragma once
#include <string>
#include <string_view>

namespace kvl {

// Reports `message` (128 characters, blank-filled) from routine `name` (40
// characters; shown up to its first blank) once: a console line on standard
// output, cut before the first run of 15 blanks, and the whole 180-character
// line as the only line of kvl_err.txt. Ends the process with exit status 1.
[[noreturn]] void err_handler(std::string_view name, std::string_view message);

// The 180-character report line of err_handler, and its console copy.
std::string err_report_line(std::string_view name, std::string_view message);
std::string err_console_copy(const std::string& report_line);

// Prints "name: " (when name is given) and the formatted message with a line
// end on standard error, and ends the process with exit status -1. `format`
// is always a literal of the program; text from files goes in as %s values.
[[noreturn]] void err_exit(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace kvl
