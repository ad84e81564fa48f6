// The DEM header file: tagged lines ("DEM_NUM_ROWS$267") that place a raster
// in space and name its value range and no-data value. gridconv writes one
// beside every headerless raster and TIFF image it produces, and reads one to
// interpret headerless and TOPAZ rasters, through the reader it shares
// with basinprep and reachmap.
#pragma once
#include <cstdint>
#include <string>

#include "rastertools/gridconv/raster_common.hpp"

namespace kvl::gridconv {

// gridconv's in-memory header. Edges are the outer edges of the raster (not
// cell centres); -12345 marks an integer field as not set.
struct RasterHeader {
  std::int32_t ncols = kUnset;
  std::int32_t nrows = kUnset;
  std::int32_t nodata = kUnset;
  std::int32_t max_elev = kUnset;
  std::int32_t min_elev = kUnset;
  float east = 0.0f;
  float west = 0.0f;
  float north = 0.0f;
  float south = 0.0f;
  float cell_size = 0.0f;
};

// Writes the 23-line header file, replacing any earlier one.
void write_rsthdr(const std::string& name, const RasterHeader& h);

// Reads counts, edges, cell size and no-data value by gridconv's rules of
// the shared reader (common/rsthdr); the other fields keep what the caller
// set. Stops the process on an unreadable or incomplete file.
void read_rsthdr(const std::string& name, RasterHeader& h);

}  // namespace kvl::gridconv
