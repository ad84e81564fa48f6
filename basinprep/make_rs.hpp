// Raster cells and reaches of basinprep. From each node the flow vectors
// lead, cell by cell, to the next cell that holds a node; the raster cell
// table lists each node's own cell and the cells crossed on that path, and
// one reach per node (added nodes and the outlet apart) runs from the node
// to its downstream node with the length of that path.
#pragma once

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"

namespace kvl::bp {

// Fills the raster cell table and ND_RSID, ND_NCLR and ND_DSTC from the
// nodes, the flow vectors, relief and upstream areas. A path that
// leaves the raster, meets a code other than 1-4 and 6-9 or runs in a loop,
// and a record whose next cell no later record holds, stop the run
// ("make_rs") naming the node or record and its cell.
void MAKE_RS(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, RasterCellTable& rs);

// Fills the reach table and ND_RCIDX from the nodes; NNETW sizes the table.
void MAKE_RC(const DemHeader& dem, const TopazStorage& tpz, NodeTable& nd, ReachTable& rc);

}  // namespace kvl::bp
