// The main simulation routine of korvel.
#pragma once
#include <string>

namespace kvl {

// Runs the whole simulation for the project file at `path`. Returns only
// after a normal end; fatal conditions end the process. False when a result
// file could not be written: the run went on to its end, but wrote no
// success marker.
bool kvlmain(const std::string& path);

}  // namespace kvl
