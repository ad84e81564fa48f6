// Text raster readers and writers.
#include "rastertools/gridconv/raster_text.hpp"

#include <cstdio>
#include <string_view>
#include <type_traits>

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

// A header value: the number and nothing more ("24abc", "24.5" for a
// count and "30,5" are refused, naming the key, the line and the value).
// A key with no value does not count, so that the header is reported
// incomplete; true when the line counts.
template <class T>
bool header_value(const char* routine, const std::string& name, int line_no, const std::string& key,
                  std::string_view value, T& out) {
  NumberValue st;
  if constexpr (std::is_same_v<T, float>) st = value_real(value, out);
  else st = value_int(value, out);
  if (st == NumberValue::empty) return false;
  if (st != NumberValue::ok)
    gc_fatal(1, "gridconv [%s]: Error: Invalid %s in raster file %s at line %d: %s. Aborting.\n",
             routine, key.c_str(), name.c_str(), line_no,
             number_fault(value, st, !std::is_same_v<T, float>).c_str());
  return true;
}

void finish_read(TextScanner& s, const Grid& grid, RasterHeader& h, const char* routine,
                 const std::string& name) {
  // A header that counts fewer rows or columns than the file holds would
  // drop the cells beyond them without a word.
  if (ts_more_values(s))
    std::fprintf(stderr,
                 "gridconv [%s]: Warning: raster file %s holds more values than its %d rows of %d "
                 "columns; the values after the first %lld are ignored\n",
                 routine, name.c_str(), h.nrows, h.ncols,
                 static_cast<long long>(std::int64_t{h.nrows} * h.ncols));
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
    // Named fields, not a structured binding: a lambda may take them.
    const HeaderLine line = split_header_line(raw, false);
    const std::string& key = line.key;
    const std::string_view value = line.value;
    const int line_no = i + 1;
    auto take = [&](auto& field) { counted += header_value("read_rstarc", name, line_no, key, value, field); };
    if (key == "ncols") take(h.ncols);
    else if (key == "nrows") take(h.nrows);
    else if (key == "xllcorner") take(h.west);
    else if (key == "yllcorner") take(h.south);
    else if (key == "cellsize") take(h.cell_size);
    else if (key == "nodata_value") {
      // The line counts whatever its value when -ndvalue, set before, wins.
      // Otherwise the value must be a whole number of 32 bits; "nan", which
      // other tools write for a float grid, equals no cell and is not taken.
      std::int32_t v = 0;
      std::string word(trim_blanks(value));
      ascii_lower(word);
      if (h.nodata == kUnset && word != "nan" &&
          header_value("read_rstarc", name, line_no, key, value, v))
        h.nodata = v;
      counted += 1;
    }
  }
  if (counted < 6 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rstarc]: Error: DEM header seems to be incomplete or incorrect. Aborting.\n");
  check_cell_size(h.cell_size, "read_rstarc");
  h.north = h.south + h.nrows * h.cell_size;
  h.east = h.west + h.ncols * h.cell_size;
  Grid grid = read_grid(s, h, "read_rstarc", name);
  finish_read(s, grid, h, "read_rstarc", name);
  return grid;
}

Grid read_rstgrs(const std::string& name, RasterHeader& h) {
  TextScanner s;
  if (!ts_open(s, name)) gc_fatal(1, "gridconv [read_rstgrs]: Error opening DEM file %s\n", name.c_str());
  int counted = 0;
  std::string raw;
  for (int i = 0; i < 6; ++i) {
    if (!ts_line(s, raw, kHeaderLine)) break;
    const HeaderLine line = split_header_line(raw, true);
    const std::string& key = line.key;
    const std::string_view value = line.value;
    const int line_no = i + 1;
    auto take = [&](auto& field) { counted += header_value("read_rstgrs", name, line_no, key, value, field); };
    if (key == "north") take(h.north);
    else if (key == "south") take(h.south);
    else if (key == "east") take(h.east);
    else if (key == "west") take(h.west);
    else if (key == "rows") take(h.nrows);
    else if (key == "cols") take(h.ncols);
  }
  if (counted < 6 || h.nrows <= 0 || h.ncols <= 0)
    gc_fatal(1, "gridconv [read_rstgrs]: Error: DEM header seems to be incomplete or incorrect. Aborting\n");
  h.cell_size = (h.north - h.south) / h.nrows;
  check_cell_size(h.cell_size, "read_rstgrs");
  Grid grid = read_grid(s, h, "read_rstgrs", name);
  finish_read(s, grid, h, "read_rstgrs", name);
  return grid;
}

Grid read_rstraw(const std::string& name, RasterHeader& h) {
  TextScanner s;
  if (!ts_open(s, name)) gc_fatal(1, "gridconv [read_rstraw]: Error opening raster file %s\n", name.c_str());
  Grid grid = read_grid(s, h, "read_rstraw", name);
  finish_read(s, grid, h, "read_rstraw", name);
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
