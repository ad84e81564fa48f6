// The TOPAZ raster reader of basinprep, reachmap and gridconv.
#include "common/rsttpz.hpp"

#include <sys/stat.h>

#include <bit>
#include <cstdio>

#include "common/error_handler.hpp"
#include "support/unformatted.hpp"

namespace kvl {

// Each extent is clamped at 0 before the product, so 3 x -2 gives 0 cells, not -6. Two int32
// maxima multiply to under 2^62, which fits int64.
std::int64_t raster_cells(std::int32_t nrows, std::int32_t ncols) {
  std::int64_t r = nrows > 0 ? nrows : 0;
  std::int64_t c = ncols > 0 ? ncols : 0;
  return r * c;
}

namespace {

// One 4-byte count before the data and one after it. A raster of N cells of width w thus needs at
// least N*w + 8 bytes.
constexpr std::uint64_t kRecordCounts = 8;  // the byte count before and after the data

// Every fault other than missing and not_opened, bad_record included, is worded as a read error.
[[noreturn]] void report(RasterFault fault, const std::string& name, std::string_view program) {
  const ErrorSite site{program, "read_rsttpz"};
  switch (fault) {
    case RasterFault::missing: site.stop("Could not find input file " + name);
    case RasterFault::not_opened: site.stop("Error when opening input file " + name);
    default: site.stop("Error when reading input file " + name);
  }
}

}  // namespace

bool topaz_raster_fits(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                       int width) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Worked: 3 x 4 cells of width 4 need 56 bytes. A 55-byte file gives (55 - 8) / 4 = 11, which is
  // under 12, so it fails.
  const auto cells = static_cast<std::uint64_t>(raster_cells(nrows, ncols));
  // Divided rather than multiplied: the cells of a large header times the
  // element width may pass 2^64.
  return size >= kRecordCounts &&
         (size - kRecordCounts) / static_cast<std::uint64_t>(width) >= cells;
}

RasterFault read_topaz_raster(const std::string& name, std::int64_t cells, int width,
                              void* dest) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return RasterFault::missing;
  std::FILE* fp = std::fopen(name.c_str(), "rb");
  // The stat before the open is what tells a missing file (missing) from one that exists but will
  // not open (not_opened).
  if (!fp) return RasterFault::not_opened;
  // The elements go straight into the raster; a damaged byte count is
  // checked against the file's size before anything is read.
  const RecStatus rs = uf_read_record_prefix(
      fp, dest, static_cast<std::uint64_t>(cells) * static_cast<std::uint64_t>(width));
  // The file is closed before the record status is looked at, so a failed read still releases the
  // handle.
  std::fclose(fp);
  if (rs != RecStatus::ok) return RasterFault::bad_record;
  // Elements are swapped in place only on a big-endian host. A little-endian host already has them
  // in its order, and 1-byte elements need no swap.
  if constexpr (std::endian::native != std::endian::little) {
    if (width == 4) {
      auto* p = static_cast<std::int32_t*>(dest);
      for (std::int64_t k = 0; k < cells; ++k)
        p[k] = get_i32le(reinterpret_cast<const unsigned char*>(&p[k]));
    }
  }
  return RasterFault::none;
}

void check_rsttpz_size(const std::string& name, std::int32_t nrows, std::int32_t ncols, int width,
                       std::string_view program) {
  // This gives the reader's own "Error when reading" stop, but before the raster memory is
  // allocated.
  if (!topaz_raster_fits(name, nrows, ncols, width)) report(RasterFault::bad_record, name, program);
}

void READ_RSTTPZ_I_8D(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int32_t> raster, std::string_view program) {
  const RasterFault fault = read_topaz_raster(name, raster_cells(nrows, ncols), 4, raster.data());
  if (fault != RasterFault::none) report(fault, name, program);
}

void READ_RSTTPZ_I_2D(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                      std::span<std::int8_t> raster, std::string_view program) {
  const RasterFault fault = read_topaz_raster(name, raster_cells(nrows, ncols), 1, raster.data());
  if (fault != RasterFault::none) report(fault, name, program);
}

}  // namespace kvl
