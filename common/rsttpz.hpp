// The reader of TOPAZ's unformatted rasters (RELIEF.OUT, UPAREA.OUT,
// FLOVEC.OUT, SUBWTA.OUT, NETFUL.OUT), shared by basinprep, reachmap and
// gridconv. A raster file holds one record (4-byte little-endian byte
// count, data, the count again) of NROWS x NCOLS little-endian integers
// with the row index running fastest: the file runs down the western column
// from north to south, then down the next one. The raster's size comes from
// the DEM header file, not from the file.
//
// The reader says what went wrong; each program words it: basinprep and
// reachmap through ERROR_HANDLER_F (the forms below), gridconv with its own
// messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kvl {

// Number of cells of an nrows x ncols raster, in 64 bits; a negative extent
// counts as 0.
std::int64_t raster_cells(std::int32_t nrows, std::int32_t ncols);

enum class RasterFault {
  none,
  missing,     // no file of that name
  not_opened,  // it exists but cannot be opened
  bad_record,  // no whole first record, or one shorter than the raster
};

// Whether the file `name` is large enough for one record of nrows x ncols
// elements of `width` bytes with its two 4-byte counts. A missing file, or
// one that is no regular file, passes: its reader reports it in its turn.
// Run before the rasters are allocated, so that a header announcing more
// cells than the files hold is turned down before that memory is asked for.
bool topaz_raster_fits(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                       int width);

// Reads the first `cells` elements of `width` bytes (1 or 4) of the first
// record of the file `name` into `dest`, in file order; 4-byte elements are
// put in the host's byte order. A record longer than the raster is read in
// its first part and the rest is passed over.
RasterFault read_topaz_raster(const std::string& name, std::int64_t cells, int width, void* dest);

// basinprep's and reachmap's forms: a fault stops through ERROR_HANDLER_F
// of `program` under the routine name "read_rsttpz", with "Could not find
// input file <name>", "Error when opening input file <name>" or "Error when
// reading input file <name>". `raster` holds at least raster_cells(nrows,
// ncols) elements. The _8D form reads 4-byte elements, the _2D form 1-byte
// ones; check_rsttpz_size stops as the reader would on a file too small.
void check_rsttpz_size(const std::string& name, std::int32_t nrows, std::int32_t ncols, int width,
                       std::string_view program);
void READ_RSTTPZ_I_8D(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int32_t> raster, std::string_view program);
void READ_RSTTPZ_I_2D(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int8_t> raster, std::string_view program);

}  // namespace kvl
