// The main simulation routine of korvel.
#pragma once
#include <string>

namespace kvl {

// Runs the whole simulation for the project file at `path`. Returns only
// after a run that went to its end; fatal conditions end the process.
// Returns the exit status of run_end: 0 after a normal end; otherwise the
// run went on to its end but wrote no success marker (1: a result file
// could not be written; 3: a storm event made or lost more than 1 % of
// its storm's water).
int kvlmain(const std::string& path);

}  // namespace kvl
