// Rasters of whole numbers in text: the Arc/Info ASCII grid, the GRASS ASCII
// raster and the headerless raster whose geometry stands in a DEM header
// file. Cells are whitespace-separated reals, row by row from the north,
// each row from west to east, stored truncated toward zero.
#pragma once
#include <string>

#include "rastertools/gridconv/raster_header.hpp"

namespace kvl::gridconv {

// Arc/Info ASCII grid: six header lines (ncols, nrows, xllcorner, yllcorner,
// cellsize, nodata_value in any order and case). A no-data value already set
// in `h` (from -ndvalue) is kept.
Grid read_rstarc(const std::string& name, RasterHeader& h);

// GRASS ASCII raster: six header lines (north, south, east, west, rows,
// cols; a colon may end the key). The no-data value comes from the caller.
Grid read_rstgrs(const std::string& name, RasterHeader& h);

// Headerless raster: `h` must hold the counts and the no-data value.
Grid read_rstraw(const std::string& name, RasterHeader& h);

void write_rstarc(const std::string& name, const RasterHeader& h, const std::int32_t* grid);
void write_rstraw(const std::string& name, const RasterHeader& h, const std::int32_t* grid);

}  // namespace kvl::gridconv
