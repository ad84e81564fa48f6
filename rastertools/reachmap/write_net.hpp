// Writer of reachmap's channel-cell map: one square polygon per channel cell
// and a dBASE table of the cell's number, row and column.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace kvl::rm {

// Writes the polygon shapefile (base name + .shp, .shx) and the table
// (base name + .dbf) for every cell of `raster` (nrows x ncols, row index
// running fastest with `row_count` rows per column) whose value is not
// `skip`. Cells are taken row by row from the north, west to east within a
// row; shape k (from 0) has ac_id k + 1. A file that cannot be created, or
// not written whole (a full disk, a file size limit), ends the process with
// exit status 1: "write_net: Unable to create shapefile: <base name>", or
// "... write shapefile ..." / "... write dbf file ...". Returns 0.
int write_net(std::span<const std::int32_t> raster, std::int32_t ncols, std::int32_t nrows,
              float cell_size, float west, float south, std::int32_t row_count, std::int32_t skip,
              const std::string& base_name);

}  // namespace kvl::rm
