// Text raster readers and writers.
#include "rastertools/gridconv/raster_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "support/fixed_text.hpp"

namespace kvl::gridconv {

namespace {

constexpr std::size_t kHeaderLine = 255;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line without its line end.
std::string_view strip_eol(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads the cells that the header sizes, after checking that the file can
// hold that many (each value takes at least one character and a separator),
// so a wrong header cannot make us allocate far beyond the file.
Grid read_grid(TextScanner& s, const RasterHeader& h, const char* routine, const std::string& name) {
  std::int64_t cells = std::int64_t{h.nrows} * h.ncols;
  long long left = ts_bytes_left(s);
  if (h.nrows <= 0 || h.ncols <= 0 || (left >= 0 && cells > (left + 1) / 2))
    gc_fatal(1, "gridconv [%s]: Error reading values from raster file %s\n", routine, name.c_str());
  std::string prefix = std::string("gridconv [") + routine + "]: ";
  Grid grid = alloc_grid(h.nrows, h.ncols, prefix.c_str());
  read_cells(s, grid.get(), cells, routine, name);
  return grid;
}

// A header line split into its lower-case key and the text after it. In a
// GRASS header the key may be followed by a colon ("north: 4299000",
// "north 4299000" and "north : ..." alike).
struct HeaderLine {
  std::string key;
  std::string_view value;
};

HeaderLine split_header_line(std::string_view raw, bool grass) {
  std::string_view line = strip_eol(raw);
  std::size_t b = 0;
  while (b < line.size() && is_blank(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_blank(line[e]) && !(grass && line[e] == ':')) ++e;
  HeaderLine h{std::string(line.substr(b, e - b)), {}};
  ascii_lower(h.key);
  std::size_t v = e;
  if (grass)
    while (v < line.size() && (is_blank(line[v]) || line[v] == ':')) ++v;
  h.value = line.substr(v);
  return h;
}

// The first token of `value` as a whole number of 32 bits: "-9999" and
// "-9999.0" are, "nan", "1e20" and "-3.4e38" are not (a leading-number read
// would have taken the 1 of "1e20").
bool whole_int32(std::string_view value, std::int32_t& v) {
  std::size_t b = 0;
  while (b < value.size() && (is_blank(value[b]) || value[b] == '\r' || value[b] == '\n')) ++b;
  std::size_t e = b;
  while (e < value.size() && !is_blank(value[e]) && value[e] != '\r' && value[e] != '\n') ++e;
  const char* first = value.data() + b;
  if (b < e && *first == '+') ++first;
  double d = 0.0;
  const auto r = std::from_chars(first, value.data() + e, d);
  if (b == e || r.ec != std::errc() || r.ptr != value.data() + e) return false;
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d)) return false;
  v = static_cast<std::int32_t>(d);
  return true;
}

void finish_read(TextScanner& s, const Grid& grid, RasterHeader& h) {
  ts_close(s);
  cell_range(grid.get(), std::int64_t{h.nrows} * h.ncols, h.nodata, h.min_elev, h.max_elev);
}

// Closes an output file and stops with `msg` when anything failed to reach it.
void close_output(std::FILE* fp, bool ok, const char* msg, const std::string& name) {
  if (std::fflush(fp) != 0 || std::ferror(fp)) ok = false;
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) gc_fatal(1, msg, name.c_str());
}

}  // namespace

Grid read_rstarc(const std::string& name, RasterHeader& h) {
  TextScanner s;
  if (!ts_open(s, name)) gc_fatal(1, "gridconv [read_rstarc]: Error opening DEM file %s\n", name.c_str());
  int counted = 0;
  std::string raw;
  for (int i = 0; i < 6; ++i) {
    if (!ts_line(s, raw, kHeaderLine)) break;
    const auto [key, value] = split_header_line(raw, false);
    // A key whose value holds no number does not count: the header is then
    // reported incomplete instead of silently placing the raster at 0.
    if (key == "ncols") counted += lead_int(value, h.ncols);
    else if (key == "nrows") counted += lead_int(value, h.nrows);
    else if (key == "xllcorner") counted += lead_real(value, h.west);
    else if (key == "yllcorner") counted += lead_real(value, h.south);
    else if (key == "cellsize") counted += lead_real(value, h.cell_size);
    else if (key == "nodata_value") {
      // The line counts whatever its value; the value is taken only when
      // it is a whole number of 32 bits ("nan" of a float grid is not),
      // and -ndvalue, set before, wins.
      std::int32_t v = 0;
      if (whole_int32(value, v) && h.nodata == kUnset) h.nodata = v;
      counted += 1;
    }
  }
  if (counted < 6 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rstarc]: Error: DEM header seems to be incomplete or incorrect. Aborting.\n");
  check_cell_size(h.cell_size, "read_rstarc");
  h.north = h.south + h.nrows * h.cell_size;
  h.east = h.west + h.ncols * h.cell_size;
  Grid grid = read_grid(s, h, "read_rstarc", name);
  finish_read(s, grid, h);
  return grid;
}

Grid read_rstgrs(const std::string& name, RasterHeader& h) {
  TextScanner s;
  if (!ts_open(s, name)) gc_fatal(1, "gridconv [read_rstgrs]: Error opening DEM file %s\n", name.c_str());
  int counted = 0;
  std::string raw;
  for (int i = 0; i < 6; ++i) {
    if (!ts_line(s, raw, kHeaderLine)) break;
    const auto [key, value] = split_header_line(raw, true);
    if (key == "north") counted += lead_real(value, h.north);
    else if (key == "south") counted += lead_real(value, h.south);
    else if (key == "east") counted += lead_real(value, h.east);
    else if (key == "west") counted += lead_real(value, h.west);
    else if (key == "rows") counted += lead_int(value, h.nrows);
    else if (key == "cols") counted += lead_int(value, h.ncols);
  }
  if (counted < 6 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rstgrs]: Error: DEM header seems to be incomplete or incorrect. Aborting\n");
  h.cell_size = (h.north - h.south) / h.nrows;
  check_cell_size(h.cell_size, "read_rstgrs");
  Grid grid = read_grid(s, h, "read_rstgrs", name);
  finish_read(s, grid, h);
  return grid;
}

Grid read_rstraw(const std::string& name, RasterHeader& h) {
  TextScanner s;
  if (!ts_open(s, name)) gc_fatal(1, "gridconv [read_rstraw]: Error opening raster file %s\n", name.c_str());
  Grid grid = read_grid(s, h, "read_rstraw", name);
  finish_read(s, grid, h);
  return grid;
}

void write_rstarc(const std::string& name, const RasterHeader& h, const std::int32_t* grid) {
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (!fp) gc_fatal(1, "gridconv [write_rstarc]: Error opening output raster file %s\n", name.c_str());
  std::fprintf(fp, "ncols %d\n", h.ncols);
  std::fprintf(fp, "nrows %d\n", h.nrows);
  std::fprintf(fp, "yllcorner %f\n", static_cast<double>(h.south));
  std::fprintf(fp, "xllcorner %f\n", static_cast<double>(h.west));
  std::fprintf(fp, "cellsize %f\n", static_cast<double>(h.cell_size));
  std::fprintf(fp, "nodata_value %i\n", h.nodata);
  bool ok = write_cell_lines(fp, grid, std::int64_t{h.nrows} * h.ncols);
  close_output(fp, ok, "gridconv [write_rstarc]: Error writing output raster file %s\n", name);
}

void write_rstraw(const std::string& name, const RasterHeader& h, const std::int32_t* grid) {
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (!fp) gc_fatal(1, "gridconv [write_rstraw]: Error opening DEM file %s\n", name.c_str());
  bool ok = write_cell_lines(fp, grid, std::int64_t{h.nrows} * h.ncols);
  close_output(fp, ok, "gridconv [write_rstraw]: Error writing DEM file %s\n", name);
}

}  // namespace kvl::gridconv
