// TIFF image through libtiff, and its world file.
#include "rastertools/gridconv/raster_tiff.hpp"

#include <tiffio.h>

#include <cstdio>
#include <vector>

namespace kvl::gridconv {

std::uint8_t grey_level(std::int32_t v, const RasterHeader& h, int nodata_color) {
  if (v == h.nodata) return static_cast<std::uint8_t>(nodata_color);
  // Differences are formed in double so that a range past 2^31 cannot wrap.
  double range = static_cast<double>(h.max_elev) - static_cast<double>(h.min_elev);
  if (range != 0.0) {
    double q = (static_cast<double>(v) - static_cast<double>(h.min_elev)) / range;
    if (!(q >= 0.0)) q = 0.0;  // a value outside the header's range, should one be
    if (q > 1.0) q = 1.0;      // handed in, stays within the data levels
    return static_cast<std::uint8_t>(1 - static_cast<int>(q * -253.0));
  }
  // One value only: the opposite extreme of the no-data colour.
  return nodata_color != 0 ? 0 : 255;
}

std::uint32_t rows_per_strip(std::int32_t ncols) {
  std::int64_t row_bytes = ncols + (ncols % 2 != 0 ? 1 : 0);
  if (row_bytes <= 0) return 1;  // an empty row: no division by zero
  std::int64_t rows = 8192 / row_bytes;
  return static_cast<std::uint32_t>(rows < 1 ? 1 : rows);
}

std::string tif_base_name(const std::string& name) {
  std::size_t n = name.size();
  for (std::size_t i = n; i-- > 1;) {
    char c = name[i];
    if (c == '.') return name.substr(0, i);
    if (c == '/' || c == '\\') return name;
  }
  if (n > 0 && name[0] == '.') return std::string();
  return name;
}

void write_rsttif(const std::string& name, const RasterHeader& h, const std::int32_t* grid,
                  int nodata_color) {
  // Standard error carries only our own messages.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);

  std::string base = tif_base_name(name);
  std::string tif_name = base + ".tif";
  std::string tfw_name = base + ".tfw";

  TIFF* tif = TIFFOpen(tif_name.c_str(), "w");
  if (!tif) gc_fatal(2, "gridconv [write_rsttif]: Error opening TIFF file %s\n", tif_name.c_str());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(h.ncols));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h.nrows));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip(h.ncols));

  bool ok = h.nrows > 0 && h.ncols > 0;
  std::vector<std::uint8_t> row(ok ? static_cast<std::size_t>(h.ncols) : 0);
  for (std::int32_t r = 0; ok && r < h.nrows; ++r) {
    const std::int32_t* cells = grid + static_cast<std::int64_t>(r) * h.ncols;
    for (std::int32_t c = 0; c < h.ncols; ++c) row[c] = grey_level(cells[c], h, nodata_color);
    if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(r), 0) < 0) ok = false;
  }
  // TIFFClose reports nothing: flush first to learn whether the last strip
  // and the directory reached the file.
  if (ok && TIFFFlush(tif) != 1) ok = false;
  TIFFClose(tif);
  if (!ok) gc_fatal(2, "gridconv [write_rsttif]: Error writing TIFF file %s\n", tif_name.c_str());

  std::FILE* fp = std::fopen(tfw_name.c_str(), "w");
  if (!fp) gc_fatal(2, "gridconv [write_rsttif]: Error opening TIFF World file %s\n", tfw_name.c_str());
  // The last two lines are the centre of the north-western cell.
  double cell = h.cell_size;
  std::fprintf(fp, "%f\n", cell);
  std::fprintf(fp, "%d\n", 0);
  std::fprintf(fp, "%d\n", 0);
  std::fprintf(fp, "-%f\n", cell);
  std::fprintf(fp, "%f\n", static_cast<double>(h.west) + 0.5 * cell);
  std::fprintf(fp, "%f\n", static_cast<double>(h.south) + (h.nrows - 0.5) * cell);
  bool wok = std::fflush(fp) == 0 && !std::ferror(fp);
  if (std::fclose(fp) != 0) wok = false;
  if (!wok) gc_fatal(2, "gridconv [write_rsttif]: Error writing TIFF file %s\n", tfw_name.c_str());
}

}  // namespace kvl::gridconv
