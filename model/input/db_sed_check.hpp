// Checks of the sediment tables before the network assembly uses them.
#pragma once

#include "model/input/db_tables.hpp"
#include "model/state.hpp"

namespace kvl {

// Refuses, through err_handler ("db_w_kvl_in") with the table, the record
// and the value, sediment tables that no run can use: an SD or SG table
// without records; a size diameter or class limit that is not above 0 (or
// not a number) and a specific gravity that is not a number; an SG class
// beyond the SD table's classes, or given twice in one gradation; a
// fraction that is negative or not a number; a gradation whose fractions
// do not sum to 1 within 1e-3; a real of an SB record that is not a
// number; an SB gradation identifier with no SG record (the overbank ones
// may be -1, no gradation). With banks on, likewise for the SK records'
// reals and gradations. SD_SPGR and SD_NCLASS of `sed` hold the SD
// table's values; every SG class has been checked to lie in 1 to 20.
void db_sed_check(const NetworkTables& t, const SedimentState& sed, bool bank_on);

}  // namespace kvl
