// gridconv's reader of TOPAZ unformatted rasters of 4-byte integers: one
// record (4-byte little-endian byte count, data, count) holding nrows x
// ncols elements with the row index running fastest, that is column by
// column from the western edge, each column from north to south.
#pragma once
#include <cstdint>

namespace kvl::gridconv {

// Fills the caller's row-major grid of nrows x ncols cells. The file name
// comes as `len` character codes (the low byte of each is the character).
// Missing or unopenable files are reported on standard output, a short or
// damaged record on standard error; each ends the process with status 1.
void read_rsttpz_c(std::int32_t nrows, std::int32_t ncols, std::int32_t* grid, const int* name_codes,
                   int len);

}  // namespace kvl::gridconv
