// Readers of TOPAZ's unformatted rasters (RELIEF.OUT, UPAREA.OUT, FLOVEC.OUT,
// SUBWTA.OUT, NETFUL.OUT). A raster file holds one record (4-byte
// little-endian byte count, data, the count again) of NROWS x NCOLS
// little-endian integers with the row index running fastest: the file runs
// down the western column from north to south, then down the next one. The
// raster's size comes from the DEM header file, not from the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kvl {

// Number of cells of an nrows x ncols raster, in 64 bits; a negative extent
// counts as 0.
std::int64_t raster_cells(std::int32_t nrows, std::int32_t ncols);

// Refuses a raster file that exists but is too small to hold one record of
// nrows x ncols elements of `width` bytes with its two 4-byte counts: the
// same stop, routine name and message as the reader's record check. Run
// before the rasters are allocated, so that a header announcing more cells
// than the files hold is turned down before that memory is asked for. A
// missing file, or one that is no regular file, passes: its reader reports
// it in its turn.
void check_rsttpz_size(std::string_view name, std::int32_t nrows, std::int32_t ncols, int width,
                       std::string_view program);

// Reads the raster file `name` (a blank-filled name; trailing blanks are
// dropped) into `raster`, which holds at least raster_cells(nrows, ncols)
// elements, in file order. A record longer than the raster is read in its
// first nrows x ncols elements and the rest is passed over. Sets ERRRTN to
// "read_rsttpz". A missing or unopenable file, a file without a whole first
// record, or a record shorter than the raster stops through the error
// handler of `program`. The _8D form reads 4-byte elements, the _2D form
// 1-byte ones.
void READ_RSTTPZ_I_8D(std::string_view name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int32_t> raster, std::string_view program);
void READ_RSTTPZ_I_2D(std::string_view name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int8_t> raster, std::string_view program);

}  // namespace kvl
