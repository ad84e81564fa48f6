// 8-bit grey TIFF image of a raster, with the world file that places it.
// Data cells take grey levels 1 to 254 in proportion to their value between
// the smallest and largest data value; no-data cells take the no-data
// colour (255 white or 0 black).
#pragma once
#include <cstdint>
#include <string>

#include "rastertools/gridconv/raster_header.hpp"

namespace kvl::gridconv {

// Writes <base>.tif and <base>.tfw, <base> being `name` less the extension
// of its last path component.
void write_rsttif(const std::string& name, const RasterHeader& h, const std::int32_t* grid,
                  int nodata_color);

// Grey level of one cell.
std::uint8_t grey_level(std::int32_t v, const RasterHeader& h, int nodata_color);

// Rows per strip: 8192 bytes over the row length made even, at least 1.
std::uint32_t rows_per_strip(std::int32_t ncols);

// `name` less the extension of its last path component (the base of the
// image and world file names).
std::string tif_base_name(const std::string& name);

}  // namespace kvl::gridconv
