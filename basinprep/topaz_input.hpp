// basinprep's readers of the TOPAZ files in the working directory: the
// channel-network table NETW.TAB, the subcatchment table SBCT.TAB and the
// rasters RELIEF.OUT, UPAREA.OUT, FLOVEC.OUT and SUBWTA.OUT, into the TOPAZ
// storage. Every reader stops through ERROR_HANDLER_F under its own name
// on a fatal condition; an early end of a table is not an error.
#pragma once
#include <cstdint>
#include <vector>

#include "basinprep/storage.hpp"
#include "support/output_guard.hpp"

namespace kvl::bp {

// Number of heading lines before the records of each table.
inline constexpr int NETW_HEADING_LINES = 27;
inline constexpr int SBCT_HEADING_LINES = 29;

// Sets NNETW (largest record number less one, -1 for an empty table) and
// NSBMAX (largest link number of the U fields, at least 0) from NETW.TAB.
// The table ends at the line whose first value is -1, or at the end of the
// file. Both size storage, so both are checked first: a record number
// above the number of record lines, or a link number above the cell count
// of the DEM header's raster, stops the run naming the line.
void SCAN_NETW(const DemHeader& dem, TopazStorage& tpz);

// Pre-scan of the rasters, run before SCAN_NETW and ALLO_TOPAZ: a raster file that exists
// but cannot hold the NROWS x NCOLS cells of the DEM header stops the run
// with the raster reader's record message, before the storage is allocated.
void SCAN_RASTERS(const DemHeader& dem);

// READ_NETW, READ_SBCT, then the rasters RELIEF, UPAREA, FLOVEC and SUBWTA.
void READ_TOPAZ(const DemHeader& dem, TopazStorage& tpz);

// The files READ_TOPAZ reads, for the check that no output is one of them.
std::vector<RunFile> topaz_input_files();

// Reads NNETW + 1 records of NETW.TAB into NETW, each at its own record
// number. A record number outside 1..NNETW+1, a link number outside
// 0..NSBMAX or a cell count (G1..G4, columns 12 to 15) below -1 stops the
// run; -1 marks a count that does not apply.
void READ_NETW(TopazStorage& tpz);

// Reads NNETW records of SBCT.TAB into SBCT at their link number J; a J
// outside 1..NSBMAX, or a cell count (S0..S4) below -1, stops the run.
void READ_SBCT(TopazStorage& tpz);

}  // namespace kvl::bp
