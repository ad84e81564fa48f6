// Helpers of gridconv's tests: running the program in a temporary
// directory, small raster fixtures, and reading what GDAL reports.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/unformatted.hpp"
#include "testutil/testutil.hpp"

namespace gctest {

inline kvltest::RunResult run_gc(const std::vector<std::string>& args, const kvltest::TempDir& dir) {
  return kvltest::run_program(GRIDCONV_EXE, args, dir.path);
}

// An Arc/Info ASCII grid with the given cells, one row per line.
inline std::string arc_text(int nrows, int ncols, const std::string& xll, const std::string& yll,
                            const std::string& cell, const std::string& nodata,
                            const std::vector<std::string>& cells) {
  std::ostringstream s;
  s << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
    << "\ncellsize " << cell << "\nNODATA_value " << nodata << "\n";
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) s << (c ? " " : "") << cells[r * ncols + c];
    s << "\n";
  }
  return s.str();
}

// A TOPAZ raster: one record of 4-byte little-endian integers in file order
// (row index fastest), framed by its byte count.
inline std::vector<unsigned char> topaz_bytes(const std::vector<std::int32_t>& file_order) {
  std::vector<unsigned char> b(8 + 4 * file_order.size());
  kvl::put_i32le(b.data(), static_cast<std::int32_t>(4 * file_order.size()));
  for (std::size_t i = 0; i < file_order.size(); ++i) kvl::put_i32le(b.data() + 4 + 4 * i, file_order[i]);
  kvl::put_i32le(b.data() + 4 + 4 * file_order.size(), static_cast<std::int32_t>(4 * file_order.size()));
  return b;
}

// A DEM header file with the given body lines after a comment. A tag that
// `extra` sets (in any case) is set there only: its line in the body is
// made a comment, so that the lines keep their numbers.
inline std::string header_text(int nrows, int ncols, const std::string& extra = "") {
  std::ostringstream s;
  s << "! test header\nDEM_NUM_ROWS$" << nrows << "\nDEM_NUM_COLS$" << ncols
    << "\nDEM_NORTH$" << 1000 + 10LL * nrows << "\nDEM_SOUTH$1000\nDEM_EAST$" << 500 + 10LL * ncols
    << "\nDEM_WEST$500\nDEM_CELL_SIZE$10\n";
  auto tag_of = [](const std::string& line) {
    std::string t = line.substr(0, line.find('$'));
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  std::istringstream body(s.str()), more(extra);
  std::vector<std::string> extra_tags;
  std::string line, out;
  while (std::getline(more, line))
    if (line.find('$') != std::string::npos) extra_tags.push_back(tag_of(line));
  while (std::getline(body, line)) {
    bool replaced = false;
    for (const std::string& t : extra_tags) replaced = replaced || (line.find('$') != std::string::npos && tag_of(line) == t);
    out += (replaced ? std::string("! (set below)") : line) + "\n";
  }
  return out + extra;
}

// The value lines after the six header lines of an Arc/Info grid we wrote.
inline std::vector<std::string> arc_cells(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> out;
  for (int i = 0; std::getline(in, line); ++i)
    if (i >= 6) out.push_back(line);
  return out;
}

// Whitespace tokens of a GDAL-written Arc/Info grid, header lines dropped.
inline std::vector<long> gdal_arc_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<long> out;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tok;
    if (!(ls >> tok)) continue;
    if ((tok[0] >= 'a' && tok[0] <= 'z') || (tok[0] >= 'A' && tok[0] <= 'Z')) continue;
    do out.push_back(std::stol(tok));
    while (ls >> tok);
  }
  return out;
}

// The text after `key` up to the end of its line in gdalinfo's report.
inline std::string gdal_field(const std::string& report, const std::string& key) {
  std::size_t p = report.find(key);
  if (p == std::string::npos) return "<missing " + key + ">";
  p += key.size();
  return report.substr(p, report.find('\n', p) - p);
}

inline bool have_gdal() { return kvltest::have_command("gdalinfo") && kvltest::have_command("gdal_translate"); }

}  // namespace gctest
