// Raster cell and reach builders of basinprep.
//
// Cell values: RELIEF holds the elevation in 1e-5 map units, UPAREA the
// upstream area in cells; the step length of a flow vector code is in cell
// sizes (1 straight, sqrt 2 diagonal).
#include "basinprep/make_rs.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"
#include "common/error_handler.hpp"
#include "common/rsttpz.hpp"

namespace kvl::bp {

namespace {

struct Cell {
  std::int32_t row, col;
};

[[noreturn]] void stop(const std::string& message) {
  set_errrtn("make_rs");
  set_errmsg(message);
  ERROR_HANDLER_F();
}

std::string at_cell(Cell c) {
  return "row " + std::to_string(c.row) + ", column " + std::to_string(c.col);
}

int flow_code(Cell c) { return TPZ.FLOVEC[rst_index(c.row, c.col)]; }

bool in_raster(std::int64_t row, std::int64_t col) {
  return row >= 1 && row <= DEM.NROWS && col >= 1 && col <= DEM.NCOLS;
}

// The cell that the flow vector of `c` leads to; false when the code leads
// nowhere or out of the raster.
bool next_cell(Cell c, Cell& next) {
  const int code = flow_code(c);
  if (!flows_to_neighbour(code)) return false;
  const std::int64_t r = std::int64_t{c.row} + FLV_DROW[code];
  const std::int64_t k = std::int64_t{c.col} + FLV_DCOL[code];
  if (!in_raster(r, k)) return false;
  next = {static_cast<std::int32_t>(r), static_cast<std::int32_t>(k)};
  return true;
}

// The cells crossed on the flow path from node i's cell up to, not
// including, the first cell that holds a node, appended to `crossed`.
void walk(std::int32_t i, const CellNodes& cells, std::vector<Cell>& crossed) {
  const std::int64_t limit = raster_cells(DEM.NROWS, DEM.NCOLS);
  Cell c{ND.ND_ROW[i], ND.ND_COL[i]};
  for (std::int64_t steps = 1;; ++steps) {
    Cell next{};
    if (!next_cell(c, next)) {
      const int code = flow_code(c);
      stop("The flow path of node " + std::to_string(i) +
           (flows_to_neighbour(code) ? " leaves the raster at "
                                     : " meets flow vector code " + std::to_string(code) + " at ") +
           at_cell(c));
    }
    // A path longer than the raster has cells runs in a loop.
    if (steps > limit)
      stop("The flow path of node " + std::to_string(i) + " runs in a loop through " + at_cell(c));
    if (!cells.in(next.row, next.col).empty()) return;
    crossed.push_back(next);
    c = next;
  }
}

void fill_record(std::int32_t m, Cell c, Cell area_cell) {
  const float cell = DEM.DEM_CELL_SIZE;
  RS.RS_ID[m] = m;
  RS.RS_ROW[m] = c.row;
  RS.RS_COL[m] = c.col;
  RS.RS_XC[m] = (static_cast<float>(c.col) - 0.5f) * cell + DEM.DEM_WEST;
  RS.RS_YC[m] = (static_cast<float>(DEM.NROWS - c.row) + 0.5f) * cell + DEM.DEM_SOUTH;
  RS.RS_Z[m] = static_cast<float>(TPZ.RELIEF[rst_index(c.row, c.col)]) / 100000.0f;
  RS.RS_FLV[m] = flow_code(c);
  RS.RS_ACCA[m] =
      static_cast<float>(TPZ.UPAREA[rst_index(area_cell.row, area_cell.col)]) * cell * cell;
}

// RS_DSID of records 1..NRS-1: the first later record that holds the cell
// the record's flow vector leads to. Along a path that is the next record;
// a path ends in a node's cell, whose records are those of its nodes (no
// path crosses a node cell). The rest, such as an added node's record
// whose junction's path follows, are answered together in one pass over
// the records from the last one back, which keeps for each cell asked
// about its nearest record so far. A record without one stops the run at
// the first such record.
void set_downstream_records(const CellNodes& cells) {
  constexpr std::int32_t kNone = 0, kPending = -2;
  std::vector<std::int32_t> asked;  // records left to the pass, ascending
  std::vector<Cell> asked_cell;
  for (std::int32_t q = 1; q <= RS.NRS - 1; ++q) {
    const Cell c{RS.RS_ROW[q], RS.RS_COL[q]};
    Cell next{};
    std::int32_t ds = kNone;
    if (next_cell(c, next)) {
      if (RS.RS_ROW[q + 1] == next.row && RS.RS_COL[q + 1] == next.col) {
        ds = q + 1;
      } else if (const auto nodes = cells.in(next.row, next.col); !nodes.empty()) {
        for (std::int32_t n : nodes)
          if (ND.ND_RSID[n] > q) {
            ds = ND.ND_RSID[n];
            break;
          }
      } else {
        ds = kPending;
        asked.push_back(q);
        asked_cell.push_back(next);
      }
    }
    RS.RS_DSID[q] = ds;
  }
  if (!asked.empty()) {
    const auto n = static_cast<std::int32_t>(asked.size());
    const CellIndex by_cell(n, [&](std::int32_t k) {
      const Cell c = asked_cell[static_cast<std::size_t>(k - 1)];
      return std::pair(c.row, c.col);
    });
    // nearest[g]: the nearest record seen so far of the cell whose first
    // question is g.
    std::vector<std::int32_t> nearest(static_cast<std::size_t>(n) + 1, kNone);
    std::int32_t k = n;
    for (std::int32_t r = RS.NRS; r >= 1 && k >= 1; --r) {
      // The questions of record r, answered by the records after it.
      for (; k >= 1 && asked[static_cast<std::size_t>(k - 1)] == r; --k) {
        const Cell c = asked_cell[static_cast<std::size_t>(k - 1)];
        RS.RS_DSID[r] = nearest[static_cast<std::size_t>(by_cell.in(c.row, c.col).front())];
      }
      if (const auto group = by_cell.in(RS.RS_ROW[r], RS.RS_COL[r]); !group.empty())
        nearest[static_cast<std::size_t>(group.front())] = r;
    }
  }
  for (std::int32_t q = 1; q <= RS.NRS - 1; ++q) {
    if (RS.RS_DSID[q] != kNone) continue;
    stop("No later raster cell record lies downstream of record " + std::to_string(q) + " (" +
         at_cell({RS.RS_ROW[q], RS.RS_COL[q]}) + ")");
  }
}

}  // namespace

void MAKE_RS() {
  const std::int32_t nnd = ND.NND;
  const CellNodes cells(ND, nnd);

  // 1. Count: each node's own cell and the cells its path crosses. The
  // crossed cells are kept for the filling below.
  std::vector<Cell> crossed;
  std::vector<std::size_t> first(static_cast<std::size_t>(nnd) + 2, 0);
  for (std::int32_t i = 1; i <= nnd; ++i) {
    first[i] = crossed.size();
    const std::int32_t d = ND.ND_DSID[i];
    if (ND.ND_ROW[i] != ND.ND_ROW[d] || ND.ND_COL[i] != ND.ND_COL[d]) walk(i, cells, crossed);
  }
  first[nnd + 1] = crossed.size();
  const std::int64_t nrs = std::int64_t{nnd} + static_cast<std::int64_t>(crossed.size());
  if (nrs > INT32_MAX) stop("The channel network crosses more raster cells than a table holds");

  // 2. Allocate.
  ALLO_RS(nrs);
  RS.NRS = static_cast<std::int32_t>(nrs);

  // 3. Fill. P, the last cell left before a path's end, gives an added
  // node (which shares its junction's cell) the area of its own branch.
  std::int32_t m = 0;
  Cell P{1, 1};
  for (std::int32_t i = 1; i <= nnd; ++i) {
    const Cell own{ND.ND_ROW[i], ND.ND_COL[i]};
    ND.ND_RSID[i] = ++m;
    fill_record(m, own, ND.ND_TYPE[i] == 3 ? P : own);
    const std::int32_t d = ND.ND_DSID[i];
    if (own.row == ND.ND_ROW[d] && own.col == ND.ND_COL[d]) continue;
    ND.ND_DSTC[i] = FLV_LEN[flow_code(own)];
    P = own;
    for (std::size_t x = first[i]; x < first[i + 1]; ++x) {
      const Cell c = crossed[x];
      ++m;
      ND.ND_NCLR[i] += 1;
      ND.ND_DSTC[i] = ND.ND_DSTC[i] + FLV_LEN[flow_code(c)];
      fill_record(m, c, c);
      P = c;
    }
  }

  // 4. Downstream records.
  set_downstream_records(cells);
  if (RS.NRS >= 1) RS.RS_DSID[RS.NRS] = RS.NRS;
}

void MAKE_RC() {
  // Reaches: one per node but the last; the table is sized to hold them
  // however few network records there are.
  const float n12 = static_cast<float>(TPZ.NNETW) * 1.2f;
  ALLO_RC(std::max<std::int64_t>(static_cast<std::int64_t>(n12), ND.NND));
  RC.NRC = 0;
  if (ND.NND >= 1) ND.ND_RCIDX[ND.NND] = 0;
  for (std::int32_t i = 1; i <= ND.NND - 1; ++i) {
    ND.ND_RCIDX[i] = 0;
    if (ND.ND_TYPE[i] == 3) continue;
    const std::int32_t r = ++RC.NRC;
    RC.RC_ID[r] = r;
    RC.RC_NDUSID[r] = i;
    RC.RC_NDDSID[r] = ND.ND_DSID[i];
    RC.RC_LENGTH[r] = DEM.DEM_CELL_SIZE * ND.ND_DSTC[i];
    RC.RC_NUMPTS[r] = ND.ND_NCLR[i] + 2;
    RC.RC_ORDER[r] = ND.ND_ORD[i];
    ND.ND_RCIDX[i] = r;
  }
}

}  // namespace kvl::bp
