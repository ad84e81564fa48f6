// The one way a program of the suite stops on a fatal condition: print the
// report on its stream, flush that stream, end the process with the status.
// Every program keeps its own texts, streams and statuses; only this last
// step is shared, so no fatal path can forget the flush or the status.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace kvl {

#ifdef KVL_FUZZ_STOPS
// Fuzzing builds only (CMake option KVL_FUZZ): a fatal stop throws this
// after its report is printed, instead of ending the process, so that the
// harness can go on with its next input. Other builds end the process.
struct FatalStop {
  int status;
};
#endif

// Writes `text` as it stands (the caller supplies any line end) to `stream`,
// flushes it and exits with `status`.
[[noreturn]] void fatal_exit(std::FILE* stream, std::string_view text, int status);

// As fatal_exit, with the text formatted from `format` (a literal of the
// program; text from files goes in as %s values).
[[noreturn]] void fatal_exitf(std::FILE* stream, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void fatal_vexitf(std::FILE* stream, int status, const char* format, std::va_list ap)
    __attribute__((format(printf, 3, 0)));

}  // namespace kvl
