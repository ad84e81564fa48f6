// The one check, shared by the four programs, that no file a run writes is
// one of the files it reads: run before anything is written, so that a
// slip in a name (an output named after an input, a link left in the
// folder under an output's name) stops the run instead of replacing the
// data it was to read.
#pragma once
#include <string>
#include <vector>

namespace kvl {

// A file of a run, with what the program calls it in a message ("input
// file", "project file", "nodes table").
struct RunFile {
  std::string what;
  std::string path;
  // An output family: every file whose path begins with `path` (the result
  // files of a name prefix, whose node and step numbers are not known
  // before the run).
  bool family = false;
};

// Whether two names give one file: the same name, or two names of one
// existing file (a link, "./in.asc", another path to the same place).
bool same_file(const std::string& a, const std::string& b);

// The first output that is one of the inputs, as the end of a message:
// "The output file in.asc is the input file in.asc: it would be
// overwritten"; empty when there is none. A family clashes with an input
// whose path begins with the family's, and with an input that an existing
// file of the family (a link) leads to.
std::string output_over_input(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs);

// As output_over_input; a clash is reported as "<program>: Error: <clash>"
// on standard error and ends the process with exit status 1.
void refuse_output_over_input(const char* program, const std::vector<RunFile>& outputs,
                              const std::vector<RunFile>& inputs);

// Called at the start of each program: a write beyond the file size
// limit (ulimit -f) then fails with EFBIG and is reported by the writer as
// a full disk is, instead of the process being killed by SIGXFSZ without a
// word and with a cut file left behind.
void let_writes_fail_at_size_limit();

}  // namespace kvl
