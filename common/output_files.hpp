// Output files of basinprep and reachmap written through shapelib: the stop
// of a writer whose table or shapefile cannot be created or written whole.
// A full disk or a file size limit must end the run with a message naming
// the file, never with a cut-short file taken for a whole one.
#pragma once
#include <string>

#include "support/dbase.hpp"
#include "support/shapefile.hpp"

namespace kvl {

// Prints "<writer>: Unable to <verb> <what>: <name>" on standard output and
// ends the process with exit status 1 ("write_nd", "create", "dbf file").
[[noreturn]] void output_failed(const char* writer, const char* verb, const char* what,
                                const std::string& name);

// Closes the shapefile (when there is one) and the table, then stops through
// output_failed ("write", "shapefile" or "dbf file", `base`) when a write to
// either failed, the writes made at the close included, or when the writer
// saw one of its own writes refused (`shapes_ok` or `rows_ok` false).
void close_outputs(const char* writer, const std::string& base, DbfTable& table,
                   ShpFile* shp = nullptr, bool shapes_ok = true, bool rows_ok = true);

}  // namespace kvl
