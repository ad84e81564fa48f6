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
#include "common/rsttpz.hpp"

namespace kvl::bp {

namespace {

struct Cell {
  std::int32_t row, col;
};

[[noreturn]] void stop(const std::string& message) { ERROR_HANDLER_F("make_rs", message); }

std::string at_cell(Cell c) {
  return "row " + std::to_string(c.row) + ", column " + std::to_string(c.col);
}

// The flow vectors the paths are walked on, with the raster's extent: held
// by value, so that a walk keeps them at hand while it appends cells.
struct Raster {
  std::int32_t nrows, ncols;
  const std::int8_t* flovec;  // NROWS x NCOLS, row index running fastest

  Raster(const DemHeader& dem, const TopazStorage& tpz)
      : nrows(dem.NROWS), ncols(dem.NCOLS), flovec(tpz.FLOVEC.data()) {}

  int flow_code(Cell c) const {
    return flovec[static_cast<std::size_t>(c.col - 1) * static_cast<std::size_t>(nrows) +
                  static_cast<std::size_t>(c.row - 1)];
  }

  bool in_raster(std::int64_t row, std::int64_t col) const {
    return row >= 1 && row <= nrows && col >= 1 && col <= ncols;
  }

  // The cell that the flow vector of `c` leads to; false when the code
  // leads nowhere or out of the raster.
  bool next_cell(Cell c, Cell& next) const {
    const int code = flow_code(c);
    if (!flows_to_neighbour(code)) return false;
    const std::int64_t r = std::int64_t{c.row} + FLV_DROW[code];
    const std::int64_t k = std::int64_t{c.col} + FLV_DCOL[code];
    if (!in_raster(r, k)) return false;
    next = {static_cast<std::int32_t>(r), static_cast<std::int32_t>(k)};
    return true;
  }
};

// The cells crossed on the flow path from node i's cell up to, not
// including, the first cell that holds a node, appended to `crossed`.
void walk(const Raster ras, const NodeTable& nd, std::int32_t i, const CellNodes& cells,
          std::vector<Cell>& crossed) {
  const std::int64_t limit = raster_cells(ras.nrows, ras.ncols);
  Cell c{nd.ND_ROW[i], nd.ND_COL[i]};
  for (std::int64_t steps = 1;; ++steps) {
    Cell next{};
    if (!ras.next_cell(c, next)) {
      const int code = ras.flow_code(c);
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

void fill_record(const DemHeader& dem, const TopazStorage& tpz, RasterCellTable& rs,
                 std::int32_t m, Cell c, Cell area_cell) {
  const float cell = dem.DEM_CELL_SIZE;
  rs.RS_ID[m] = m;
  rs.RS_ROW[m] = c.row;
  rs.RS_COL[m] = c.col;
  rs.RS_XC[m] = (static_cast<float>(c.col) - 0.5f) * cell + dem.DEM_WEST;
  rs.RS_YC[m] = (static_cast<float>(dem.NROWS - c.row) + 0.5f) * cell + dem.DEM_SOUTH;
  rs.RS_Z[m] = static_cast<float>(tpz.RELIEF[rst_index(dem, c.row, c.col)]) / 100000.0f;
  rs.RS_FLV[m] = tpz.FLOVEC[rst_index(dem, c.row, c.col)];
  rs.RS_ACCA[m] =
      static_cast<float>(tpz.UPAREA[rst_index(dem, area_cell.row, area_cell.col)]) * cell * cell;
}

// RS_DSID of records 1..NRS-1: the first later record that holds the cell
// the record's flow vector leads to. Along a path that is the next record;
// a path ends in a node's cell, whose records are those of its nodes (no
// path crosses a node cell). The rest, such as an added node's record
// whose junction's path follows, are answered together in one pass over
// the records from the last one back, which keeps for each cell asked
// about its nearest record so far. A record without one stops the run at
// the first such record.
void set_downstream_records(const DemHeader& dem, const Raster ras, const NodeTable& nd,
                            RasterCellTable& rs, const CellNodes& cells) {
  constexpr std::int32_t kNone = 0, kPending = -2;
  std::vector<std::int32_t> asked;  // records left to the pass, ascending
  std::vector<Cell> asked_cell;
  for (std::int32_t q = 1; q <= rs.NRS - 1; ++q) {
    const Cell c{rs.RS_ROW[q], rs.RS_COL[q]};
    Cell next{};
    std::int32_t ds = kNone;
    if (ras.next_cell(c, next)) {
      if (rs.RS_ROW[q + 1] == next.row && rs.RS_COL[q + 1] == next.col) {
        ds = q + 1;
      } else if (const auto nodes = cells.in(next.row, next.col); !nodes.empty()) {
        for (std::int32_t n : nodes)
          if (nd.ND_RSID[n] > q) {
            ds = nd.ND_RSID[n];
            break;
          }
      } else {
        ds = kPending;
        asked.push_back(q);
        asked_cell.push_back(next);
      }
    }
    rs.RS_DSID[q] = ds;
  }
  if (!asked.empty()) {
    const auto n = static_cast<std::int32_t>(asked.size());
    const CellIndex by_cell(dem, n, [&](std::int32_t k) {
      const Cell c = asked_cell[static_cast<std::size_t>(k - 1)];
      return std::pair(c.row, c.col);
    });
    // nearest[g]: the nearest record seen so far of the cell whose first
    // question is g.
    std::vector<std::int32_t> nearest(static_cast<std::size_t>(n) + 1, kNone);
    std::int32_t k = n;
    for (std::int32_t r = rs.NRS; r >= 1 && k >= 1; --r) {
      // The questions of record r, answered by the records after it.
      for (; k >= 1 && asked[static_cast<std::size_t>(k - 1)] == r; --k) {
        const Cell c = asked_cell[static_cast<std::size_t>(k - 1)];
        rs.RS_DSID[r] = nearest[static_cast<std::size_t>(by_cell.in(c.row, c.col).front())];
      }
      if (const auto group = by_cell.in(rs.RS_ROW[r], rs.RS_COL[r]); !group.empty())
        nearest[static_cast<std::size_t>(group.front())] = r;
    }
  }
  for (std::int32_t q = 1; q <= rs.NRS - 1; ++q) {
    if (rs.RS_DSID[q] != kNone) continue;
    stop("No later raster cell record lies downstream of record " + std::to_string(q) + " (" +
         at_cell({rs.RS_ROW[q], rs.RS_COL[q]}) + ")");
  }
}

}  // namespace

void MAKE_RS(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, RasterCellTable& rs) {
  const Raster ras(dem, tpz);
  const std::int32_t nnd = nd.NND;
  const CellNodes cells(dem, nd, nnd);

  // 1. Count: each node's own cell and the cells its path crosses. The
  // crossed cells are kept for the filling below.
  std::vector<Cell> crossed;
  std::vector<std::size_t> first(static_cast<std::size_t>(nnd) + 2, 0);
  for (std::int32_t i = 1; i <= nnd; ++i) {
    first[i] = crossed.size();
    const std::int32_t d = nd.ND_DSID[i];
    if (nd.ND_ROW[i] != nd.ND_ROW[d] || nd.ND_COL[i] != nd.ND_COL[d]) walk(ras, nd, i, cells, crossed);
  }
  first[nnd + 1] = crossed.size();
  const std::int64_t nrs = std::int64_t{nnd} + static_cast<std::int64_t>(crossed.size());
  if (nrs > INT32_MAX) stop("The channel network crosses more raster cells than a table holds");

  // 2. Allocate.
  ALLO_RS(rs, nrs);
  rs.NRS = static_cast<std::int32_t>(nrs);

  // 3. Fill. P, the last cell left before a path's end, gives an added
  // node (which shares its junction's cell) the area of its own branch.
  std::int32_t m = 0;
  Cell P{1, 1};
  for (std::int32_t i = 1; i <= nnd; ++i) {
    const Cell own{nd.ND_ROW[i], nd.ND_COL[i]};
    nd.ND_RSID[i] = ++m;
    fill_record(dem, tpz, rs, m, own, nd.ND_TYPE[i] == 3 ? P : own);
    const std::int32_t d = nd.ND_DSID[i];
    if (own.row == nd.ND_ROW[d] && own.col == nd.ND_COL[d]) continue;
    nd.ND_DSTC[i] = FLV_LEN[ras.flow_code(own)];
    P = own;
    for (std::size_t x = first[i]; x < first[i + 1]; ++x) {
      const Cell c = crossed[x];
      ++m;
      nd.ND_NCLR[i] += 1;
      nd.ND_DSTC[i] = nd.ND_DSTC[i] + FLV_LEN[ras.flow_code(c)];
      fill_record(dem, tpz, rs, m, c, c);
      P = c;
    }
  }

  // 4. Downstream records.
  set_downstream_records(dem, ras, nd, rs, cells);
  if (rs.NRS >= 1) rs.RS_DSID[rs.NRS] = rs.NRS;
}

void MAKE_RC(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, ReachTable& rc) {
  // Reaches: one per node but the last; the table is sized to hold them
  // however few network records there are.
  const float n12 = static_cast<float>(tpz.NNETW) * 1.2f;
  ALLO_RC(rc, std::max<std::int64_t>(static_cast<std::int64_t>(n12), nd.NND));
  rc.NRC = 0;
  if (nd.NND >= 1) nd.ND_RCIDX[nd.NND] = 0;
  for (std::int32_t i = 1; i <= nd.NND - 1; ++i) {
    nd.ND_RCIDX[i] = 0;
    if (nd.ND_TYPE[i] == 3) continue;
    const std::int32_t r = ++rc.NRC;
    rc.RC_ID[r] = r;
    rc.RC_NDUSID[r] = i;
    rc.RC_NDDSID[r] = nd.ND_DSID[i];
    rc.RC_LENGTH[r] = dem.DEM_CELL_SIZE * nd.ND_DSTC[i];
    rc.RC_NUMPTS[r] = nd.ND_NCLR[i] + 2;
    rc.RC_ORDER[r] = nd.ND_ORD[i];
    nd.ND_RCIDX[i] = r;
  }
}

}  // namespace kvl::bp
