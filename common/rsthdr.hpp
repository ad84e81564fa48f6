// Reader of the DEM header file for basinprep and reachmap: tagged lines
// "TAG$value" that give the raster's size, its edges and cell size, and the
// range and no-data value of its cells. Comment lines begin with "!" or "#";
// either mark further right ends the line. Tags are upper case and compared
// exactly; an unknown tag draws a warning and is passed over.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvl {

// The header values; every value starts at 0 and keeps 0 when its tag is
// absent. Coordinates are in map units, row 1 is the northern row.
struct DemHeader {
  std::int32_t NROWS = 0;
  std::int32_t NCOLS = 0;
  float DEM_EAST = 0.0f;
  float DEM_WEST = 0.0f;
  float DEM_NORTH = 0.0f;
  float DEM_SOUTH = 0.0f;
  float DEM_CELL_SIZE = 0.0f;
  // The three cell-value settings: kept as reals (ElevStorage::real) ...
  float DEM_INDET_ELEV = 0.0f;
  float DEM_MAX_ELEV = 0.0f;
  float DEM_MIN_ELEV = 0.0f;
  // ... or as their integer part, truncated toward zero
  // (ElevStorage::truncated). Only the set chosen is written.
  std::int32_t DEM_INDET_ELEV_I = 0;
  std::int32_t DEM_MAX_ELEV_I = 0;
  std::int32_t DEM_MIN_ELEV_I = 0;
};

enum class ElevStorage { real, truncated };

// Reads the header file `file_name` into `hdr`. Sets ERRRTN to
// "read_rsthdr"; a missing or unreadable file, an unreadable line or a value
// of a known tag that is not a number stops through the error handler of
// `program`, whose name also heads the unknown-tag warning (standard output).
// So does a real beyond single precision ("Invalid DEM_NORTH in header file
// <file> at line <n>: 1e39 beyond single precision"). A known tag with no
// value sets 0.
void READ_RSTHDR(const std::string& file_name, ElevStorage elev, std::string_view program,
                 DemHeader& hdr);

// The raster's size and cell size place every cell and size every raster:
// DEM_NUM_ROWS and DEM_NUM_COLS must be 1 or more and DEM_CELL_SIZE greater
// than 0 (a tag left out counts as 0). Otherwise stops through the error
// handler of `program`, under the routine name "read_rsthdr":
// "Invalid DEM_NUM_ROWS in header file <file>: 0 (the count must be 1 or
// more; a missing tag counts as 0)". Rows are checked first, then columns,
// then the cell size.
void check_dem_size(const DemHeader& hdr, std::string_view file_name, std::string_view program);

}  // namespace kvl
