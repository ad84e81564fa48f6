// Small TOPAZ applications written by the tests themselves: the tables
// NETW.TAB and SBCT.TAB with their heading lines, unformatted rasters, and
// a DEM header file in the form gridconv writes.
#pragma once
#include <cstdint>
#include <cstdlib>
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

// A complete small application in `dir`: 7 x 7 cells of 10 m, west edge
// 1000, south edge 2000. TOPAZ links, numbered from the outlet upstream:
//
//   row  col  1   2   3   4   5   6   7
//    1        .   L4  .   L5  .   .   .        L4, L5, L6  sources (order 1)
//    2        .   v   .   v   .   L6  .        L3  J_A -> J_B     (order 2)
//    3        .   .   JA  .   .   v   .        L2  J_B -> outlet  (order 3)
//    4        .   .   .   v   .   v   .        L1  the outlet cell
//    5        .   .   .   JB  <   .   .
//    6        .   .   .   v   .   .   .
//    7        .   .   .   O   .   .   .
//
// Paths (flow vector code in brackets): L4 (1,2)[8] (2,2)[9] -> J_A;
// L5 (1,4)[8] (2,4)[7] -> J_A; L6 (2,6)[8] (3,6)[8] (4,6)[7] (5,5)[4] ->
// J_B; J_A (3,3)[9] (4,4)[8] -> J_B; J_B (5,4)[8] (6,4)[8] -> O (7,4).
// Every other cell has code 8. RELIEF is 5000000 - 10000 (10 r + c) (50 m
// less 0.1 m per step), UPAREA 10 r + c cells. SUBWTA, by row:
//   41 41 51 51 51 61 61 / 42 44 43 54 52 61 63 / 42 32 34 33 62 64 63 /
//   32 32 33 34 64 64 63 / 22 22 25 24 64 62  0 / 30 22 24 24 23 94  0 /
//    0 11 22 24 23  0  0
// so links 2..6 own 11, 8, 6, 5 and 12 cells (code 25: position 5, code 30:
// position 0; 11 is link 1 and 94 a link beyond the network: not counted).
// SBCT gives S4 as these counts and S3 (the source part) 2, 3 and 3 for the
// sources.
inline void write_small_topaz(const std::string& dir) {
  constexpr int n = 7;
  write_file(dir + "/HEADER.TXT", dem_header(n, n, 1000.0, 2000.0, 10.0));
  // K, order, cell, the cell before the downstream cell, the downstream cell, links.
  write_file(dir + "/NETW.TAB",
             netw_tab({netw_line(1, 1, 1, 2, 2, 2, 3, 3, {4}), netw_line(2, 1, 1, 4, 2, 4, 3, 3, {5}),
                       netw_line(3, 1, 2, 6, 5, 5, 5, 4, {6}), netw_line(4, 2, 3, 3, 4, 4, 5, 4, {3}),
                       netw_line(5, 3, 5, 4, 6, 4, 7, 4, {2}), netw_line(6, 3, 7, 4, 7, 4, 7, 4, {1})}));
  // Counter, order, link J, then S3, S1, S2, S0, S4.
  write_file(dir + "/SBCT.TAB", sbct_tab({"    1     1      4     2     2     1     1     6",
                                          "    2     1      5     3     1     0     1     5",
                                          "    3     1      6     3     3     5     1    12",
                                          "    4     2      3    -1     3     3     2     8",
                                          "    5     3      2    -1     5     3     3    11",
                                          "    6     3      1    -1    -1    -1    -1    -1"}));
  write_binary(dir + "/RELIEF.OUT",
               topaz_raster(n, n, 4, [](int r, int c) { return 5000000 - 10000 * (10 * r + c); }));
  write_binary(dir + "/UPAREA.OUT", topaz_raster(n, n, 4, [](int r, int c) { return 10 * r + c; }));
  write_binary(dir + "/FLOVEC.OUT", topaz_raster(n, n, 1, [](int r, int c) {
                 if ((r == 2 && c == 2) || (r == 3 && c == 3)) return 9;
                 if ((r == 2 && c == 4) || (r == 4 && c == 6)) return 7;
                 if (r == 5 && c == 5) return 4;
                 return 8;
               }));
  static const int subwta[n][n] = {{41, 41, 51, 51, 51, 61, 61}, {42, 44, 43, 54, 52, 61, 63},
                                   {42, 32, 34, 33, 62, 64, 63}, {32, 32, 33, 34, 64, 64, 63},
                                   {22, 22, 25, 24, 64, 62, 0},   {30, 22, 24, 24, 23, 94, 0},
                                   {0, 11, 22, 24, 23, 0, 0}};
  write_binary(dir + "/SUBWTA.OUT",
               topaz_raster(n, n, 4, [](int r, int c) { return subwta[r - 1][c - 1]; }));
}

// An application where `nsources` (3 or 4) source channels end in one
// raster cell X = (4,5) of a 7 x 9 grid of 10 m cells (west edge 1000,
// south edge 2000), as TOPAZ lists a complex junction: one record at X names
// the links that start there, 2 and 3 (and 4), so X holds nsources - 1
// junction nodes chained into one another. From X the stem runs south to
// the outlet cell O = (7,5) (link 1).
//
//   row  col  1   2   3   4   5   6   7   8   9
//    1        .   Sa  .   .   Sb  .   .   Sc  .     Sa (1,2) [9] (2,3) [9] (3,4) [9] X
//    2        .   .   v   .   v   .   v   .   .     Sb (1,5) [8] (2,5) [8] (3,5) [8] X
//    3        .   .   .   v   v   v   .   .   .     Sc (1,8) [7] (2,7) [7] (3,6) [7] X
//    4        Sd  >   >   >   X   .   .   .   .     Sd (4,1) [6] .. (4,4) [6] X (four sources)
//    5-6      .   .   .   .   v   .   .   .   .     X (4,5) [8] (5,5) [8] (6,5) [8] O
//    7        .   .   .   .   O   .   .   .   .
//
// Source links, numbered after the junction links: Sa, Sb, Sc, (Sd). The
// source regions are the 3 x 3 blocks of rows 1 to 3 (and for Sd rows 4 to
// 7, columns 1 to 4); link 2 owns the rest but the outlet cell (link 1).
// Channel cells take position 4, the others position 1 (sources) or 2.
// Beds fall 0.1 m per row southwards and towards column 5. SBCT gives each link's cell count and, for a source, its position-1 cells.
inline void write_crowded_topaz(const std::string& dir, int nsources) {
  constexpr int nr = 7, nc = 9;
  const int njunction = nsources - 1;  // junction links 2..nsources
  write_file(dir + "/HEADER.TXT", dem_header(nr, nc, 1000.0, 2000.0, 10.0));
  struct Source {
    int row, col, prow, pcol;
  };
  const Source src[4] = {{1, 2, 3, 4}, {1, 5, 3, 5}, {1, 8, 3, 6}, {4, 1, 4, 4}};
  auto source_link = [&](int s) { return njunction + 2 + s; };
  std::vector<std::string> recs;
  for (int s = 0; s < nsources; ++s)
    recs.push_back(netw_line(s + 1, 1, src[s].row, src[s].col, src[s].prow, src[s].pcol, 4, 5,
                             {source_link(s)}));
  std::vector<int> at_x;
  for (int l = 2; l <= nsources; ++l) at_x.push_back(l);
  recs.push_back(netw_line(nsources + 1, 2, 4, 5, 6, 5, 7, 5, at_x));
  recs.push_back(netw_line(nsources + 2, 2, 7, 5, 7, 5, 7, 5, {1}));
  write_file(dir + "/NETW.TAB", netw_tab(recs));

  // Flow vectors along the paths; 8 elsewhere.
  auto flow = [&](int r, int c) {
    if ((r == 1 && c == 2) || (r == 2 && c == 3) || (r == 3 && c == 4)) return 9;
    if ((r == 1 && c == 8) || (r == 2 && c == 7) || (r == 3 && c == 6)) return 7;
    if (nsources == 4 && r == 4 && c <= 4) return 6;
    return 8;
  };
  auto channel = [&](int r, int c) {
    for (int s = 0; s < nsources; ++s) {
      int rr = src[s].row, cc = src[s].col;
      for (int step = 0; step < 8 && !(rr == 4 && cc == 5); ++step) {
        if (rr == r && cc == c) return true;
        const int f = flow(rr, cc);
        rr += f <= 3 ? -1 : f >= 7 ? 1 : 0;
        cc += f % 3 == 1 ? -1 : f % 3 == 0 ? 1 : 0;
      }
    }
    return c == 5 && r >= 4 && r <= 6;
  };
  // The link that owns a cell, 0 for the outlet cell.
  auto owner = [&](int r, int c) {
    if (r == 7 && c == 5) return 0;
    if (r <= 3) return source_link((c - 1) / 3);
    if (nsources == 4 && c <= 4) return source_link(3);
    return 2;
  };
  auto code = [&](int r, int c) {
    const int l = owner(r, c);
    if (l == 0) return 11;
    return 10 * l + (channel(r, c) ? 4 : l == 2 ? 2 : 1);
  };
  std::vector<std::string> sbct;
  for (int l = 2; l <= njunction + 1 + nsources; ++l) {
    int total = 0, top = 0;
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c)
        if (owner(r, c) == l) {
          ++total;
          if (code(r, c) % 10 == 1) ++top;
        }
    if (total == 0) continue;  // a link of the complex junction beyond the first
    const bool is_source = l > njunction + 1;
    char line[128];
    std::snprintf(line, sizeof line, "%5d %5d %6d %5d %5d %5d %5d %5d",
                  static_cast<int>(sbct.size()) + 1, is_source ? 1 : 2, l, is_source ? top : -1,
                  0, 0, total - top, total);
    sbct.push_back(line);
  }
  char outlet[128];
  std::snprintf(outlet, sizeof outlet, "%5d     2      1    -1    -1    -1    -1    -1",
                static_cast<int>(sbct.size()) + 1);
  sbct.push_back(outlet);
  write_file(dir + "/SBCT.TAB", sbct_tab(sbct));
  write_binary(dir + "/RELIEF.OUT",
               topaz_raster(nr, nc, 4, [](int r, int c) {
                 return 5000000 - 10000 * (10 * r - 2 * std::abs(c - 5));
               }));
  write_binary(dir + "/UPAREA.OUT", topaz_raster(nr, nc, 4, [](int r, int c) { return 10 * r + c; }));
  write_binary(dir + "/FLOVEC.OUT", topaz_raster(nr, nc, 1, flow));
  write_binary(dir + "/SUBWTA.OUT", topaz_raster(nr, nc, 4, code));
}

}  // namespace kvltest
