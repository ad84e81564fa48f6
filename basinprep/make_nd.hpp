// The node builder: TOPAZ links of at least the minimum Strahler order
// become model nodes, placed in the cell of the network record that lists
// the link, one node per cell where links share one, connected through the
// records' downstream cells, typed by their number of upstream nodes, with
// an added node at the end of each branch that enters a junction, numbered
// in flow order and placed at cell centres.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"

namespace kvl::bp {

// Builds every table in memory from the user input, the DEM header and the
// TOPAZ storage: MAKE_ND, MAKE_RS, MAKE_RC, MAKE_LK, MAKE_SW.
void MAKE_DBASE(const UserInput& usr, const DemHeader& dem, const TopazStorage& tpz, Database& db);

// Fills the node table from NETW, the minimum order `minord` and the DEM
// header and sets NND.
// Invariants afterwards: node NND is the outlet (type 9, its own downstream
// node); every other node drains to a later node; ND_ID = ND_IDX = ND_NUMB
// = node number; an added node directly follows the node that drains into
// it; the node before a node that is no source drains to it, and a
// junction's ND_US2ID is the other node that drains to it. Shapes the later
// tables cannot hold stop here: fewer than two nodes, a node cell outside
// the raster, a node with three or more upstream nodes, a node that the
// node before it does not drain to.
void MAKE_ND(std::int32_t minord, const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd);

// Sets ND_DSID, ND_USID and ND_US2ID of nodes 1..NND from their cells and
// the network records; n sizes the work arrays (at least NND). Where a cell
// holds two or more junction nodes, the node right before a junction is
// made one of its inflows. A node whose downstream cell holds no usable
// node stops the run ("set_nddsus").
void SET_NDDSUS(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, std::int64_t n);

// For k = 1..n with keep[k] not 0, values[keep[k]] takes the old values[k];
// positions beyond nkeep keep their contents.
void PRP_NDDEL(std::span<const std::int32_t> keep, std::int32_t n, std::int32_t nkeep,
               std::vector<std::int32_t>& values);

// values[k] takes the old values[source[k]], k = 1..n.
void PRP_NDADD(std::span<const std::int32_t> source, std::int32_t n,
               std::vector<std::int32_t>& values);

}  // namespace kvl::bp
