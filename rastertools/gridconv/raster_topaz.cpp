// gridconv's wording of the shared TOPAZ raster reader, and the turn of its
// column-major cells into gridconv's row-major grid.
#include "rastertools/gridconv/raster_topaz.hpp"

#include <string>
#include <vector>

#include "common/rsttpz.hpp"
#include "rastertools/gridconv/raster_common.hpp"
#include "support/fatal_exit.hpp"

namespace kvl::gridconv {

namespace {

// TOPAZ's own messages are fixed-length lines of 256 characters on standard
// output; a longer message (a long path) is written whole.
[[noreturn]] void tpz_fatal(const std::string& msg) {
  std::string line = msg;
  if (line.size() < 256) line.resize(256, ' ');
  line.push_back('\n');
  fatal_exit(stdout, line, 1);
}

[[noreturn]] void read_error(const std::string& name) {
  gc_fatal(1, "gridconv [read_rsttpz_c]: Error reading input file %s\n", name.c_str());
}

}  // namespace

void check_rsttpz_c_size(std::int32_t nrows, std::int32_t ncols, const std::string& name) {
  if (!topaz_raster_fits(name, nrows, ncols, 4)) read_error(name);
}

void read_rsttpz_c(const std::string& name, std::int32_t nrows, std::int32_t ncols,
                   std::int32_t* grid) {
  const std::int64_t cells = raster_cells(nrows, ncols);
  std::vector<std::int32_t> columns(static_cast<std::size_t>(cells));
  const RasterFault fault = read_topaz_raster(name, cells, 4, columns.data());
  if (fault == RasterFault::missing) tpz_fatal("Could not find input file " + name);
  if (fault == RasterFault::not_opened) tpz_fatal("Error when opening input file " + name);
  if (nrows <= 0 || ncols <= 0 || fault != RasterFault::none) read_error(name);

  // File element p is row p mod nrows, column p div nrows.
  const std::int32_t* p = columns.data();
  for (std::int32_t c = 0; c < ncols; ++c)
    for (std::int32_t r = 0; r < nrows; ++r, ++p) grid[static_cast<std::int64_t>(r) * ncols + c] = *p;
}

}  // namespace kvl::gridconv
