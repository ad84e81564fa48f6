// Node builder of basinprep.
//
// A TOPAZ network record describes one cell of the channel network (F2,
// F3), its downstream cell (F6, F7) and the links that start there (U1 to
// U7). Link numbers grow upstream, so numbering nodes from the highest link
// down puts every node before the nodes it drains to.
#include "basinprep/make_nd.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/make_lk.hpp"
#include "basinprep/make_rs.hpp"
#include "basinprep/make_sw.hpp"
#include "basinprep/storage.hpp"
#include "support/fortran_format.hpp"

namespace kvl::bp {

namespace {

[[noreturn]] void stop(std::string_view routine, const std::string& message) {
  ERROR_HANDLER_F(routine, message);
}

// Nodes i and j lie in one cell.
bool same_cell(const NodeTable& nd, std::int32_t i, std::int32_t j) {
  return nd.ND_ROW[i] == nd.ND_ROW[j] && nd.ND_COL[i] == nd.ND_COL[j];
}

// Every node needs a downstream node that is not itself, and the later
// tables a network of at least a source and an outlet.
void require_two_nodes(std::int32_t nnd, std::int32_t minord) {
  if (nnd >= 2) return;
  stop("MAKE_ND", "The channel network gives " + std::to_string(nnd) +
                      " node(s): at least two links of the minimum Strahler order " +
                      std::to_string(minord) + " are needed");
}

}  // namespace

void MAKE_DBASE(const UserInput& usr, const DemHeader& dem, const TopazStorage& tpz, Database& db) {
  MAKE_ND(usr.MINORD, dem, tpz, db.ND);
  MAKE_RS(dem, tpz, db.ND, db.RS);
  MAKE_RC(dem, tpz, db.ND, db.RC);
  MAKE_LK(db.ND, db.CH, db.LK);
  MAKE_SW(dem, tpz, db.ND, db.RS, db.RC, db.SW, db.TW, db.IA);
}

void PRP_NDDEL(std::span<const std::int32_t> keep, std::int32_t n, std::int32_t nkeep,
               std::vector<std::int32_t>& values) {
  // Through a copy, so that no value is overwritten before it has moved.
  std::vector<std::int32_t> moved(values);
  for (std::int32_t k = 1; k <= n; ++k)
    if (keep[k] != 0) moved[keep[k]] = values[k];
  std::copy(moved.begin() + 1, moved.begin() + 1 + std::max(nkeep, 0), values.begin() + 1);
}

void PRP_NDADD(std::span<const std::int32_t> source, std::int32_t n,
               std::vector<std::int32_t>& values) {
  std::vector<std::int32_t> old(values);
  for (std::int32_t k = 1; k <= n; ++k) values[k] = old[source[k]];
}

void SET_NDDSUS(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, std::int64_t n) {
  const std::int32_t nnd = nd.NND;
  std::vector<std::int32_t> ND_LINKED(static_cast<std::size_t>(std::max<std::int64_t>(n, nnd)) + 1, 0);
  std::vector<std::int32_t> ND_NUP(ND_LINKED.size(), 0);
  for (std::int32_t k = 1; k <= nnd; ++k) {
    nd.ND_USID[k] = -1;
    nd.ND_DSID[k] = -1;
    nd.ND_US2ID[k] = -1;
  }
  auto attach = [&](std::int32_t u, std::int32_t d) {
    nd.ND_DSID[u] = d;
    if (d == u + 1) nd.ND_USID[d] = u;
    else nd.ND_US2ID[d] = u;
    ND_LINKED[u] = 1;
    ND_NUP[d] += 1;
  };
  auto fail = [](std::int32_t i, const std::string& why) {
    stop("set_nddsus",
         "Logical error when determining node connectivity for node" + fmt_i(i, 5) + ": " + why);
  };
  // "the downstream cell (row r, column c) of NETW.TAB record k".
  auto downstream_cell = [&tpz](std::int32_t k) {
    const NetwRecord& r = tpz.NETW[k];
    return "the downstream cell (row " + std::to_string(r.F6) + ", column " +
           std::to_string(r.F7) + ") of NETW.TAB record " + std::to_string(k);
  };

  // The first record of each cell.
  const std::int32_t nrec = tpz.NNETW + 1;
  const CellIndex records(dem, nrec, [&tpz](std::int32_t k) {
    return std::pair(tpz.NETW[k].F2, tpz.NETW[k].F3);
  });
  const CellNodes cells(dem, nd, nnd);

  std::int32_t rec = 0;  // a node cell no record describes takes the previous node's record
  std::vector<std::int32_t> ND_CAND;
  for (std::int32_t i = 1; i <= nnd - 1; ++i) {
    if (ND_LINKED[i]) continue;
    if (const auto first = records.in(nd.ND_ROW[i], nd.ND_COL[i]); !first.empty())
      rec = first.front();
    if (rec == 0) fail(i, "no NETW.TAB record describes its cell");
    const NetwRecord& r = tpz.NETW[rec];
    if (r.F6 < 1 || r.F6 > dem.NROWS || r.F7 < 1 || r.F7 > dem.NCOLS)
      stop("set_nddsus", "The downstream cell (row " + std::to_string(r.F6) + ", column " +
                             std::to_string(r.F7) + ") of NETW.TAB record " + std::to_string(rec) +
                             " lies outside the raster");
    ND_CAND.clear();
    for (std::int32_t j : cells.in(r.F6, r.F7))
      if (j >= i) ND_CAND.push_back(j);

    for (std::size_t c = 0; ND_CAND.size() >= 2 && c + 1 < ND_CAND.size(); ++c)
      if (!ND_LINKED[ND_CAND[c]]) attach(ND_CAND[c], ND_CAND[c + 1]);
    std::int32_t target = 0;
    if (ND_CAND.size() == 1) {
      target = ND_CAND[0];
    } else {
      for (std::int32_t j : ND_CAND)
        if (ND_NUP[j] < 2) {
          target = j;
          break;
        }
    }
    // A node cannot drain into itself: that happens only when its record's
    // downstream cell is its own cell (the outlet record) and it is not the
    // last node.
    if (ND_CAND.empty()) fail(i, downstream_cell(rec) + " holds no node at or after it");
    if (target == 0) fail(i, "every node of " + downstream_cell(rec) + " has two upstream nodes");
    if (target == i) fail(i, downstream_cell(rec) + " is its own cell");
    attach(i, target);
  }
  nd.ND_DSID[nnd] = nnd;
  ND_LINKED[nnd] = 1;

  // Where three or more branches end in one cell, the cell holds two (or
  // more) junction nodes chained one into the next, and the branches fill
  // the first junction in node order. The node numbered right before a
  // junction must be one of its inflows (the junction's relation and its
  // drainage area join node d - 1 with the second upstream node): when node
  // d - 1 went to a later junction d2 of the cell, it trades places with
  // d's lowest-numbered inflow from outside the cell. Every branch still
  // meets in the one cell; the counts of upstream nodes stay.
  for (std::int32_t d = 2; d <= nnd; ++d) {
    if (ND_NUP[d] != 2) continue;
    const std::int32_t u = d - 1;
    const std::int32_t d2 = nd.ND_DSID[u];
    if (d2 == d || d2 < 1 || !same_cell(nd, d2, d)) continue;
    std::int32_t a = 0;
    for (std::int32_t j = 1; j < d && a == 0; ++j)
      if (nd.ND_DSID[j] == d && !same_cell(nd, j, d)) a = j;
    if (a == 0) continue;
    nd.ND_DSID[u] = d;
    nd.ND_DSID[a] = d2;
    for (const std::int32_t x : {d, d2}) {
      nd.ND_USID[x] = nd.ND_US2ID[x] = -1;
      for (std::int32_t j = 1; j < nnd; ++j) {
        if (nd.ND_DSID[j] != x || j == x) continue;
        if (j == x - 1) nd.ND_USID[x] = j;
        else nd.ND_US2ID[x] = j;
      }
    }
  }
}

void MAKE_ND(std::int32_t minord, const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd) {
  const std::int32_t nsbmax = std::max(tpz.NSBMAX, 0);
  const std::int32_t nrec = tpz.NNETW + 1;

  // 1. Order of each link; the last record that lists a link gives it.
  std::vector<std::int32_t> LK_ORD(static_cast<std::size_t>(nsbmax) + 1, 0);
  for (std::int32_t k = 1; k <= nrec; ++k)
    for (int u = 1; u <= 7; ++u)
      if (const std::int32_t l = tpz.NETW[k].U[u]; l != 0) LK_ORD[l] = tpz.NETW[k].F1;

  // 2. One node per link of at least the minimum order, highest link first.
  std::vector<std::int32_t> LK_NODE(static_cast<std::size_t>(nsbmax) + 1, 0);
  std::int32_t nnd = 0;
  for (std::int32_t l = nsbmax; l >= 1; --l)
    if (LK_ORD[l] >= minord) LK_NODE[l] = ++nnd;
  require_two_nodes(nnd, minord);
  // At most one node is added per node, so twice the link nodes hold the
  // final list.
  const std::int64_t ndmax = 2 * std::int64_t{nnd};
  ALLO_ND(nd, ndmax);
  nd.NND = nnd;
  std::vector<std::int32_t> node_record(static_cast<std::size_t>(nnd) + 1, 0);
  for (std::int32_t k = 1; k <= nrec; ++k) {
    const NetwRecord& r = tpz.NETW[k];
    for (int u = 1; u <= 7; ++u) {
      if (r.U[u] == 0 || LK_NODE[r.U[u]] == 0) continue;
      const std::int32_t n = LK_NODE[r.U[u]];
      nd.ND_COL[n] = r.F3;
      nd.ND_ROW[n] = r.F2;
      nd.ND_ORD[n] = r.F1;
      node_record[n] = k;
    }
  }
  // The node cells index the rasters.
  for (std::int32_t n = 1; n <= nnd; ++n) {
    if (nd.ND_ROW[n] >= 1 && nd.ND_ROW[n] <= dem.NROWS && nd.ND_COL[n] >= 1 &&
        nd.ND_COL[n] <= dem.NCOLS)
      continue;
    stop("MAKE_ND", "The cell of NETW.TAB record " + std::to_string(node_record[n]) + " (row " +
                        std::to_string(nd.ND_ROW[n]) + ", column " + std::to_string(nd.ND_COL[n]) +
                        ") lies outside the raster");
  }

  // 3. First connection.
  SET_NDDSUS(dem, tpz, nd, ndmax);

  // 4. One node per cell: of two nodes in a cell, a node of the minimum
  // order or without a second upstream node gives way to the later one,
  // unless only the later one lacks a second upstream node.
  std::vector<std::int32_t> keep(static_cast<std::size_t>(nnd) + 1, 0);
  std::vector<char> removed(static_cast<std::size_t>(nnd) + 1, 0);
  std::int32_t kept = 0;
  // The later nodes of a node's cell come from the cell index, not from a
  // scan of every later node: the step stays linear in the nodes.
  const CellNodes first_cells(dem, nd, nnd);
  for (std::int32_t i = 1; i <= nnd; ++i) {
    if (removed[i]) continue;
    for (std::int32_t j : first_cells.in(nd.ND_ROW[i], nd.ND_COL[i])) {
      if (j <= i) continue;
      if (nd.ND_ORD[i] == minord || nd.ND_US2ID[i] == -1) {
        removed[i] = 1;
        break;
      }
      if (nd.ND_US2ID[j] == -1) {
        removed[j] = 1;
        break;
      }
    }
    if (!removed[i]) keep[i] = ++kept;
  }
  PRP_NDDEL(keep, nnd, kept, nd.ND_ROW);
  PRP_NDDEL(keep, nnd, kept, nd.ND_COL);
  PRP_NDDEL(keep, nnd, kept, nd.ND_ORD);
  nnd = kept;
  nd.NND = nnd;
  require_two_nodes(nnd, minord);

  // 5. Connection of the remaining nodes.
  SET_NDDSUS(dem, tpz, nd, ndmax);

  // 6. Types: the number of upstream nodes; the last node is the outlet.
  for (std::int32_t k = 1; k <= nnd; ++k) nd.ND_TYPE[k] = 0;
  for (std::int32_t i = 1; i <= nnd - 1; ++i) nd.ND_TYPE[nd.ND_DSID[i]] += 1;
  for (std::int32_t k = 1; k <= nnd; ++k) {
    // Type 3 is the added node; a third branch has no place in a junction.
    if (nd.ND_TYPE[k] < 3) continue;
    stop("MAKE_ND", "Node " + std::to_string(k) + " (row " + std::to_string(nd.ND_ROW[k]) +
                        ", column " + std::to_string(nd.ND_COL[k]) + ") has " +
                        std::to_string(nd.ND_TYPE[k]) +
                        " upstream nodes; a junction joins at most two");
  }
  nd.ND_TYPE[nnd] = 9;

  // 7. An added node at the end of each branch entering a junction, right
  // after the branch's last node.
  std::vector<std::int32_t> ND_SRC(static_cast<std::size_t>(ndmax) + 1, 0);
  std::vector<std::int32_t> ND_ADDED(ND_SRC.size(), 0);
  std::vector<std::int32_t> ND_NEWDS(ND_SRC.size(), 0);
  std::vector<std::int32_t> place(static_cast<std::size_t>(nnd) + 1, 0);
  std::vector<std::int32_t> added_after(place.size(), 0);
  std::int32_t nnew = 0;
  for (std::int32_t i = 1; i <= nnd; ++i) {
    ND_SRC[++nnew] = i;
    place[i] = nnew;
    if (i <= nnd - 2 && nd.ND_TYPE[nd.ND_DSID[i]] == 2) {
      ND_SRC[++nnew] = nd.ND_DSID[i];
      ND_ADDED[nnew] = 1;
      added_after[i] = nnew;
    }
  }
  for (std::int32_t p = 1; p <= nnew; ++p) {
    const std::int32_t s = ND_SRC[p];
    if (ND_ADDED[p]) ND_NEWDS[p] = place[s];
    else if (added_after[s]) ND_NEWDS[p] = added_after[s];
    else ND_NEWDS[p] = place[nd.ND_DSID[s]];
  }
  PRP_NDADD(ND_SRC, nnew, nd.ND_ROW);
  PRP_NDADD(ND_SRC, nnew, nd.ND_COL);
  PRP_NDADD(ND_SRC, nnew, nd.ND_ORD);
  PRP_NDADD(ND_SRC, nnew, nd.ND_TYPE);
  for (std::int32_t p = 1; p <= nnew; ++p) {
    if (ND_ADDED[p]) nd.ND_TYPE[p] = 3;
    nd.ND_DSID[p] = ND_NEWDS[p];
  }
  nnd = nnew;
  nd.NND = nnd;

  // 8. Upstream nodes in the final order: the preceding node, and for a
  // junction the other node that drains to it (the added node of its other
  // branch).
  for (std::int32_t k = 1; k <= nnd; ++k) {
    nd.ND_USID[k] = nd.ND_TYPE[k] != 0 ? k - 1 : -1;
    nd.ND_US2ID[k] = -1;
  }
  for (std::int32_t j = 1; j < nnd; ++j) {
    const std::int32_t k = nd.ND_DSID[j];
    if (nd.ND_TYPE[k] == 2 && j != k - 1) nd.ND_US2ID[k] = j;
  }
  // The node numbered before a node with inflow is one of its inflows:
  // the later tables and korvel's junction relation rely on it.
  for (std::int32_t k = 2; k <= nnd; ++k) {
    if (nd.ND_TYPE[k] == 0 || nd.ND_DSID[k - 1] == k) continue;
    stop("MAKE_ND", "Node " + std::to_string(k) + " (row " + std::to_string(nd.ND_ROW[k]) +
                        ", column " + std::to_string(nd.ND_COL[k]) + ") of type " +
                        std::to_string(nd.ND_TYPE[k]) + " is not the downstream node of node " +
                        std::to_string(k - 1));
  }

  // 9. Identifiers and cell centres.
  for (std::int32_t k = 1; k <= nnd; ++k) {
    nd.ND_ID[k] = nd.ND_IDX[k] = nd.ND_NUMB[k] = k;
    nd.ND_XC[k] = (static_cast<float>(nd.ND_COL[k]) - 0.5f) * dem.DEM_CELL_SIZE + dem.DEM_WEST;
    nd.ND_YC[k] = (static_cast<float>(dem.NROWS - nd.ND_ROW[k]) + 0.5f) * dem.DEM_CELL_SIZE +
                  dem.DEM_SOUTH;
    nd.ND_RSID[k] = -1;
  }
}

}  // namespace kvl::bp
