// The project-file parser: tagged lines "TAG$value" into the run settings.
#pragma once
#include <string>

#include "model/state.hpp"

namespace kvl {

// Reads the project file at `path` into `run`, whose members hold the run
// set-up's presets. Returns only when the whole file was read and every
// required key is present; every fatal condition ends the process.
void db_pmt_in(const std::string& path, RunSettings& run);

// The settings that name the run's files, read from the project file at
// `path` without a message (the run's own reading of the file reports its
// faults): the parser's presets, then every file name and name prefix, the
// run type and the initial-conditions and result file types. False when
// the file cannot be opened.
bool db_pmt_files(const std::string& path, RunSettings& run);

// Zero-based position of the first `find` in `text`; -1 when it does not
// occur or `find` is empty.
int db_str_index(const std::string& text, const std::string& find);

// ASCII upper case in place.
void db_str_upper(std::string& text);

// Reports a missing required key on standard error and ends the process.
[[noreturn]] void db_pmt_missing(const char* key);

}  // namespace kvl
