// Fatal error reporting shared by basinprep and reachmap. The routine that
// meets a fatal condition hands its own name and the message to
// ERROR_HANDLER_F, which prints one console line and ends the process. The
// two programs differ only in the prefix of that line.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvl {

inline constexpr std::size_t ERRRTN_LEN = 40;   // routine name
inline constexpr std::size_t ERRMSG_LEN = 256;  // message

// The console line of a fatal stop of `program`: "<program>: [", the
// routine's name (its first 40 characters) up to its first blank, "]: "
// and the message (its first 256 characters), in a field of 280
// characters, cut before the first run of 15 blanks.
std::string error_console_line(std::string_view program, std::string_view routine,
                               std::string_view message);

// Prints the console line on standard output and ends the process with exit
// status 1.
[[noreturn]] void ERROR_HANDLER_F(std::string_view program, std::string_view routine,
                                  std::string_view message);

// The program and routine on whose behalf a shared reader stops.
struct ErrorSite {
  std::string_view program;
  std::string_view routine;
  [[noreturn]] void stop(std::string_view message) const {
    ERROR_HANDLER_F(program, routine, message);
  }
};

// " at line" and `line` right-aligned in 5 columns, the tail of the read
// error messages.
std::string at_line(long long line);

// Opens an existing input file for reading. A missing file stops with
// "Could not find input file <name>", a file that exists but cannot be
// opened with "Error when opening input file <name>".
std::FILE* open_input_file(const std::string& name, const ErrorSite& site);

}  // namespace kvl
