// Output-file stops of basinprep and reachmap.
#include "common/output_files.hpp"

#include <cstdio>

#include "support/fatal_exit.hpp"

namespace kvl {

// The message goes to standard output, not standard error, and the process ends with status 1.
void output_failed(const char* writer, const char* verb, const char* what,
                   const std::string& name) {
  fatal_exitf(stdout, 1, "%s: Unable to %s %s: %s\n", writer, verb, what, name.c_str());
}

void close_outputs(const char* writer, const std::string& base, DbfTable& table, ShpFile* shp,
                   bool shapes_ok, bool rows_ok) {
  // Both files are closed before either result is checked, so a failed shapefile still leaves the
  // table closed; a null shp counts as closed. A shapefile failure is reported ahead of a table
  // failure.
  const bool shp_ok = (!shp || shp->close()) && shapes_ok;
  const bool dbf_ok = table.close() && rows_ok;
  if (!shp_ok) output_failed(writer, "write", "shapefile", base);
  if (!dbf_ok) output_failed(writer, "write", "dbf file", base);
}

}  // namespace kvl
