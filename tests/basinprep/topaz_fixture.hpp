// Small TOPAZ applications written by the tests themselves: the tables
// NETW.TAB and SBCT.TAB with their heading lines, unformatted rasters, and
// a DEM header file in the form gridconv writes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testutil/testutil.hpp"

namespace kvltest {

// NETW.TAB: 27 heading lines, the record lines, the end line (unless left
// out) and a trailing note that no reader must reach.
inline std::string netw_tab(const std::vector<std::string>& records, bool end_line = true) {
  std::string s;
  for (int i = 1; i <= 27; ++i) s += " heading line " + std::to_string(i) + "\n";
  for (const auto& r : records) s += r + "\n";
  if (end_line) s += "   -1\n\n ** NOTES **\n";
  return s;
}

// One NETW.TAB record line: K, order, the three cells, R1..R3, G1..G4,
// U1..U7 and the two slope columns that TOPAZ adds.
inline std::string netw_line(int k, int order, int row, int col, int prow, int pcol, int drow,
                             int dcol, const std::vector<int>& links) {
  std::string s = "  " + std::to_string(k) + "  " + std::to_string(order);
  for (int v : {row, col, prow, pcol, drow, dcol}) s += "  " + std::to_string(v);
  s += "   10.66  662.7  644.6   75  112  634  38";
  for (int i = 0; i < 7; ++i) s += "  " + std::to_string(i < static_cast<int>(links.size()) ? links[i] : 0);
  s += "   -1.000   -1.000";
  return s;
}

// SBCT.TAB: 29 heading lines, the record lines, the end line.
inline std::string sbct_tab(const std::vector<std::string>& records) {
  std::string s;
  for (int i = 1; i <= 29; ++i) s += " heading line " + std::to_string(i) + "\n";
  for (const auto& r : records) s += r + "\n";
  s += "   -1\n\n ** NOTE **\n";
  return s;
}

// An unformatted raster: one record of nrows x ncols little-endian integers
// of `width` bytes, the row index running fastest.
inline std::vector<unsigned char> topaz_raster(int nrows, int ncols, int width,
                                               const std::function<int(int, int)>& value) {
  std::uint32_t n = static_cast<std::uint32_t>(nrows * ncols * width);
  std::vector<unsigned char> b;
  auto put4 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
  };
  put4(n);
  for (int c = 1; c <= ncols; ++c)
    for (int r = 1; r <= nrows; ++r) {
      std::uint32_t v = static_cast<std::uint32_t>(value(r, c));
      for (int i = 0; i < width; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
    }
  put4(n);
  return b;
}

// A DEM header file as gridconv writes it.
inline std::string dem_header(int nrows, int ncols, double west, double south, double cell) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "! Tavrolab - TAVRO\n!\n!\n! KORVEL\n!\n! Header file for raster map\n!\n"
                "! Written by program gridconv\n!\n!\n!\n"
                "DEM_NUM_ROWS$%d\nDEM_NUM_COLS$%d\nDEM_NORTH$%f\nDEM_SOUTH$%f\nDEM_EAST$%f\n"
                "DEM_WEST$%f\nDEM_CELL_SIZE$%f\nDEM_MIN_ELEV$%i\nDEM_MAX_ELEV$%i\n"
                "DEM_INDET_ELEV$%i\n!\n! End of file\n",
                nrows, ncols, south + nrows * cell, south, west + ncols * cell, west, cell, 0, 9,
                -1);
  return buf;
}

// Runs `exe` without arguments in `dir` with its memory capped near 1 GiB,
// so that a run which asks for the memory of a huge raster fails at once
// instead of filling the machine. Under AddressSanitizer, whose shadow
// memory needs far more address space than any such cap, the sanitizer's
// own limit on a single allocation stands in for the address-space limit.
inline RunResult run_memory_capped(const std::string& exe, const std::string& dir) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr bool asan = true;
#else
  constexpr bool asan = false;
#endif
#else
  constexpr bool asan = false;
#endif
  const std::string cap = asan ? "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=1024\" "
                               : "ulimit -v 1048576 && ";
  return run_shell(cap + "'" + exe + "'", dir);
}

// A complete small application of 4 rows and 3 columns in `dir`: links 2 and
// 3 (order 1) join link 1 (order 2); cell (r, c) has RELIEF 1000 r + c,
// UPAREA 10 r + c, FLOVEC 8 (south) and SUBWTA 10 + c.
inline void write_small_topaz(const std::string& dir) {
  write_file(dir + "/HEADER.TXT", dem_header(4, 3, 1000.0, 2000.0, 10.0));
  write_file(dir + "/NETW.TAB",
             netw_tab({netw_line(1, 1, 1, 1, 2, 1, 3, 2, {2}), netw_line(2, 1, 1, 3, 2, 3, 3, 2, {3}),
                       netw_line(3, 2, 3, 2, 4, 2, 4, 2, {1})}));
  write_file(dir + "/SBCT.TAB", sbct_tab({"    1     1      2        3       1       0       1       5",
                                          "    2     1      3        4       0       2       1       7",
                                          "    3     2      1       -1      -1      -1      -1      -1"}));
  write_binary(dir + "/RELIEF.OUT", topaz_raster(4, 3, 4, [](int r, int c) { return 1000 * r + c; }));
  write_binary(dir + "/UPAREA.OUT", topaz_raster(4, 3, 4, [](int r, int c) { return 10 * r + c; }));
  write_binary(dir + "/FLOVEC.OUT", topaz_raster(4, 3, 1, [](int, int) { return 8; }));
  write_binary(dir + "/SUBWTA.OUT", topaz_raster(4, 3, 4, [](int, int c) { return 10 + c; }));
}

}  // namespace kvltest
