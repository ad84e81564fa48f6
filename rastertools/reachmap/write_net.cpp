// Channel-cell polygons of reachmap, written through shapelib.
//
// The square of the cell in row r and column c (row 1 north, column 1 west)
// is centred on x = west + (c - 0.5) cell, y = south + (nrows - r + 0.5) cell
// and is drawn clockwise from its north-western corner and closed, as the
// shapefile format wants an outer ring.
#include "rastertools/reachmap/write_net.hpp"

#include <shapefil.h>

#include <array>

#include "common/output_files.hpp"
#include "support/dbase.hpp"
#include "support/shapefile.hpp"

namespace kvl::rm {

int write_net(std::span<const std::int32_t> raster, std::int32_t ncols, std::int32_t nrows,
              float cell_size, float west, float south, std::int32_t row_count, std::int32_t skip,
              const std::string& base_name) {
  static const char* const kWriter = "write_net";
  ShpFile shp;
  if (!shp_create(shp, base_name, SHPT_POLYGON))
    output_failed(kWriter, "create", "shapefile", base_name);
  static const DbfField kFields[] = {
      {"ac_id", 'N', 8, 0}, {"ac_row", 'N', 8, 0}, {"ac_col", 'N', 8, 0}};
  DbfTable dbf;
  if (!dbf_create(dbf, base_name, kFields)) {
    shp.close();
    output_failed(kWriter, "create", "dbf file", base_name);
  }

  const double cell = cell_size;
  const double h = cell * 0.5;
  // A write refused (a full disk, a file size limit, a number wider than
  // its field) ends the writing; the stop comes once both files are closed.
  bool shapes_ok = true, rows_ok = true;
  int k = 0;
  for (std::int32_t r = 1; r <= nrows && shapes_ok && rows_ok; ++r) {
    for (std::int32_t c = 1; c <= ncols && shapes_ok && rows_ok; ++c) {
      std::size_t p = static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(row_count) +
                      static_cast<std::size_t>(r - 1);
      if (raster[p] == skip) continue;
      const double xc = (c - 0.5) * cell + static_cast<double>(west);
      const double yc = (nrows - r + 0.5) * cell + static_cast<double>(south);
      const std::array<double, 5> x = {xc - h, xc + h, xc + h, xc - h, xc - h};
      const std::array<double, 5> y = {yc + h, yc + h, yc - h, yc - h, yc + h};
      shapes_ok = shp.write(x, y) && !shp.write_failed;
      rows_ok = dbf.write_int(k, 0, k + 1) && dbf.write_int(k, 1, r) && dbf.write_int(k, 2, c) &&
                !dbf.write_failed;
      ++k;
    }
  }
  close_outputs(kWriter, base_name, dbf, &shp, shapes_ok, rows_ok);
  return 0;
}

}  // namespace kvl::rm
