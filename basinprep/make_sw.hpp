// Subwatersheds, TOPAZ subwatersheds and incremental areas of basinprep,
// from the TOPAZ subwatershed raster SUBWTA (cell code 10 x link +
// position). One subwatershed per TOPAZ link of 2 or more that owns cells,
// tied to the node in its link's cell (with a channel) or, when the link
// has no node, to the node it drains to further down (without one); a
// junction cell is resolved by the side from which the link's flow enters.
#pragma once

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"

namespace kvl::bp {

// Fills the SW, TW and IA tables from the subwatershed raster, the network
// and subcatchment records and the node, raster cell and reach tables. The
// non-fatal cases print one line and go
// on with the next subwatershed:
//   "make_sw: Logical error E1, Topaz node: L"  the node found downstream is
//                                               neither a source nor of type 1
//   "make_sw: Logical error E2, TOPAZ node L"   no network record lists the
//                                               link, or the cell found
//                                               downstream holds 0, 2 or 4 to 9
//                                               nodes
//   "make_sw: Logical error E3, Topaz node: L"  the link's cell holds 3 or more
//                                               nodes, the last no junction
//   "swdef: Logical error E4, Topaz node: L"    the link's cell holds 2 nodes
// A cell of more than 9 nodes prints "make_sw: Array FRMN is too small" and
// ends the run with exit status 1; a junction cell whose entering branch
// cannot be found stops through the error handler ("make_sw").
void MAKE_SW(const DemHeader& dem, const TopazStorage& tpz, const NodeTable& nd,
             const RasterCellTable& rs, const ReachTable& rc, SubwatershedTable& sw,
             TopazSubwatershedTable& tw, IncrementalAreaTable& ia);

// POSCOD's clockwise successor of each side of a cell (index 1..9; 0 for
// the cell itself).
inline constexpr int SIDE_NEXT[10] = {0, 2, 3, 6, 1, 0, 9, 4, 7, 8};

}  // namespace kvl::bp
