// Channel-cell polygons of reachmap, written through shapelib.
//
// The square of the cell in row r and column c (row 1 north, column 1 west)
// is centred on x = west + (c - 0.5) cell, y = south + (nrows - r + 0.5) cell
// and is drawn clockwise from its north-western corner and closed, as the
// shapefile format wants an outer ring.
#include "rastertools/reachmap/write_net.hpp"

#include <shapefil.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"

namespace kvl::rm {

int write_net(std::span<const std::int32_t> raster, std::int32_t ncols, std::int32_t nrows,
              float cell_size, float west, float south, std::int32_t row_count, std::int32_t skip,
              const std::string& base_name) {
  SHPHandle shp = SHPCreate(base_name.c_str(), SHPT_POLYGON);
  if (!shp) fatal_exitf(stdout, 1, "write_net: Unable to create shapefile: %s\n", base_name.c_str());
  static const DbfField kFields[] = {
      {"ac_id", 'N', 8, 0}, {"ac_row", 'N', 8, 0}, {"ac_col", 'N', 8, 0}};
  DbfTable dbf;
  if (!dbf_create(dbf, base_name, kFields)) {
    SHPClose(shp);
    fatal_exitf(stdout, 1, "write_net: Unable to create dbf file: %s\n", base_name.c_str());
  }

  const double cell = cell_size;
  const double h = cell * 0.5;
  int k = 0;
  for (std::int32_t r = 1; r <= nrows; ++r) {
    for (std::int32_t c = 1; c <= ncols; ++c) {
      std::size_t p = static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(row_count) +
                      static_cast<std::size_t>(r - 1);
      if (raster[p] == skip) continue;
      const double xc = (c - 0.5) * cell + static_cast<double>(west);
      const double yc = (nrows - r + 0.5) * cell + static_cast<double>(south);
      std::array<double, 5> x = {xc - h, xc + h, xc + h, xc - h, xc - h};
      std::array<double, 5> y = {yc + h, yc + h, yc - h, yc - h, yc + h};
      SHPObject* obj = SHPCreateSimpleObject(SHPT_POLYGON, 5, x.data(), y.data(), nullptr);
      SHPWriteObject(shp, -1, obj);
      SHPDestroyObject(obj);
      dbf.write_int(k, 0, k + 1);
      dbf.write_int(k, 1, r);
      dbf.write_int(k, 2, c);
      ++k;
    }
  }
  SHPClose(shp);
  dbf.close();
  return 0;
}

}  // namespace kvl::rm
