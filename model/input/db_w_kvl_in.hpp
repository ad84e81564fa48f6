// The network assembly: project file, table readers, capacity checks, and
// the translation of the tables into the model's network, section,
// structure and sediment arrays.
#pragma once
#include <string>

#include "model/state.hpp"

namespace kvl {

// Reads the project file at `path` and every table it names, checks the
// record counts against the model's capacities and fills the arrays.
// Afterwards the table names and the boundary-conditions, initial-conditions,
// baseflow and downstream-stage file names in `run`, and `run.DRG_FILE`, are
// blank-filled text of 128 characters (trim the blanks before opening). Every
// fatal condition ends the process through err_handler ("db_w_kvl_in").
void db_w_kvl_in(const std::string& path, RunSettings& run, Network& net, Sections& sec,
                 StructureRecords& st, SedimentState& sed);

// Allocates CP_FLAG, CP_W, CP_Z and CP_N with CP_NPTS elements each (slots
// 1..CP_NPTS; none when CP_NPTS is negative).
void db_cp_alloc(Sections& sec);

}  // namespace kvl
