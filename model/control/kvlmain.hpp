// The main simulation routine of korvel.
#pragma once
#include <string>

namespace kvl {

// Runs the whole simulation for the project file at `path`. Returns only
// after the run's end, with its exit status: 0 after a normal end, 1 when a
// result file could not be written, 3 when a storm event's water balance or
// sediment budget did not close (the run went on to its end in both, but
// wrote no success marker); fatal conditions end the process.
int kvlmain(const std::string& path);

}  // namespace kvl
