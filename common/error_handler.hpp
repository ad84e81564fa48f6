// Fatal error reporting shared by basinprep and reachmap. The routine that
// meets a fatal condition puts its name into ERRRTN and its message into
// ERRMSG, then calls ERROR_HANDLER_F, which prints one console line and ends
// the process. The two programs differ only in the prefix of that line.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvl {

inline constexpr std::size_t ERRRTN_LEN = 40;   // routine name
inline constexpr std::size_t ERRMSG_LEN = 256;  // message

// Blank-filled texts of ERRRTN_LEN and ERRMSG_LEN characters.
extern std::string ERRRTN;
extern std::string ERRMSG;

void set_errrtn(std::string_view name);
void set_errmsg(std::string_view message);

// The console line of a fatal stop of `program`: "<program>: [", ERRRTN up
// to its first blank, "]: " and ERRMSG, in a field of 280 characters, cut
// before the first run of 15 blanks.
std::string error_console_line(std::string_view program);

// Prints the console line on standard output and ends the process with exit
// status 1.
[[noreturn]] void ERROR_HANDLER_F(std::string_view program);

// ERRMSG = `message`, then ERROR_HANDLER_F.
[[noreturn]] void fatal_error(std::string_view program, std::string_view message);

// " at line" and `line` right-aligned in 5 columns, the tail of the read
// error messages.
std::string at_line(long long line);

// Opens an existing input file for reading. A missing file stops with
// "Could not find input file <name>", a file that exists but cannot be
// opened with "Error when opening input file <name>" (name without its
// trailing blanks). ERRRTN must already name the calling routine.
std::FILE* open_input_file(std::string_view name, std::string_view program);

}  // namespace kvl
