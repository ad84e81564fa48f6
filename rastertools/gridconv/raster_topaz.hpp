// gridconv's reading of TOPAZ unformatted rasters of 4-byte integers,
// through the TOPAZ raster reader it shares with basinprep and reachmap
// (common/rsttpz): one record holding nrows x ncols elements with the row
// index running fastest, that is column by column from the western edge,
// each column from north to south.
#pragma once
#include <cstdint>
#include <string>

namespace kvl::gridconv {

// Fills the caller's row-major grid of nrows x ncols cells from the file
// `name`. A missing or unopenable file is reported on standard output in
// TOPAZ's own fixed-length line, a short or damaged record on standard
// error; each ends the process with status 1.
void read_rsttpz_c(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                   std::int32_t* grid);

// Checked before the grid is allocated: a file that exists but cannot hold
// nrows x ncols 4-byte cells in its record stops with read_rsttpz_c's
// message for a short record, so that a header's size alone never asks for
// the memory. A missing file is left to read_rsttpz_c to report.
void check_rsttpz_c_size(std::int32_t nrows, std::int32_t ncols, const std::string& name);

}  // namespace kvl::gridconv
