// The eight tables that basinprep builds in memory before it writes any
// file: nodes (ND), raster cells (RS), reaches (RC), links (LK), channels
// (CH), subwatersheds (SW), TOPAZ subwatersheds (TW) and incremental areas
// (IA). Each table is a group of parallel arrays indexed from 1 (slot 0
// unused) with its record count; each group has its allocation routine,
// which sizes every array and presets it (identifiers -1 = no record,
// counters 0, reals 0.0). Lengths are in the map unit of the DEM header,
// areas in square map units.
//
// Also here: the cell position code shared by the TOPAZ flow vectors, the
// raster walk and POSCOD, and a lookup of the nodes that lie in a cell.
#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kvl::bp {

using I32 = std::vector<std::int32_t>;
using R32 = std::vector<float>;

// MDLDBASEND
struct NodeTable {
  std::int32_t NND = 0;
  I32 ND_ID;     // node identifier = node number
  I32 ND_NUMB;   // node number (field nd_frmno); preset 0
  I32 ND_TYPE;   // 0 source, 1 one upstream node, 2 junction, 3 added node, 9 outlet; preset 0
  I32 ND_ORD;    // Strahler order
  I32 ND_USID;   // upstream node (the preceding node), -1 none
  I32 ND_DSID;   // downstream node; the outlet names itself
  I32 ND_US2ID;  // second upstream node of a junction, -1 none
  I32 ND_RSID;   // raster cell record of the node's own cell
  R32 ND_XC, ND_YC;  // centre of the node's cell
  I32 ND_IDX;    // node held at each position of the node order
  I32 ND_RCIDX;  // reach that starts at the node, 0 none
  I32 ND_COL, ND_ROW;  // cell of the node, row 1 north
  I32 ND_NCLR;   // cells walked between the node's cell and the next node cell; preset 0
  R32 ND_DSTC;   // flow-path length to the next node cell, in cell sizes
};

// MDLDBASERS
struct RasterCellTable {
  std::int32_t NRS = 0;
  I32 RS_ID, RS_DSID, RS_ROW, RS_COL, RS_FLV;
  R32 RS_XC, RS_YC, RS_Z, RS_ACCA;  // cell centre, elevation, upstream area
};

// MDLDBASERC
struct ReachTable {
  std::int32_t NRC = 0;
  I32 RC_ID, RC_NDUSID, RC_NDDSID, RC_ORDER;
  R32 RC_LENGTH;
  I32 RC_NUMPTS;  // cell centres on the reach's line
};

// MDLDBASECH
struct ChannelTable {
  std::int32_t NCH = 0;
  I32 CH_ID, CH_NDDSID, CH_NDUSID;
};

// MDLDBASELK
struct LinkTable {
  std::int32_t NLK = 0;
  I32 LK_ID, LK_NDDSID, LK_NDUSID, LK_RCDSID, LK_RCUSID;
  I32 LK_TYPE;    // 1 link, 2 one-node link
  I32 LK_CMPSEQ;  // computation sequence
};

// MDLDBASESW
struct SubwatershedTable {
  std::int32_t NSW = 0;
  I32 SW_ID, SW_NDDSID, SW_NDUSID;
  I32 SW_HASCHN;  // 1 own channel, 0 drains to a node further down, -1 no node found
  I32 SW_IA1ID, SW_NUMIAS, SW_SWATNO;
  R32 SW_CHLGTH, SW_DRAREA;
};

// MDLDBASETW
struct TopazSubwatershedTable {
  std::int32_t NTW = 0;
  I32 TW_ID;
  I32 TW_NUMB;  // 10 x TOPAZ link + position 1..4
  I32 TW_SWID;
};

// MDLDBASEIA
struct IncrementalAreaTable {
  std::int32_t NIA = 0;
  I32 IA_ID, IA_SWID, IA_NDDSID;
  I32 IA_POSIDX;  // 1 at the subwatershed's outflow node, 2 at its source node
  R32 IA_CHLGTH, IA_DRAREA;
};

extern NodeTable ND;
extern RasterCellTable RS;
extern ReachTable RC;
extern ChannelTable CH;
extern LinkTable LK;
extern SubwatershedTable SW;
extern TopazSubwatershedTable TW;
extern IncrementalAreaTable IA;

// Allocate every array of a group for records 1..n (a negative n counts as
// 0) with its preset; the record count is left alone. A failed allocation
// stops with "Error allocating database array <name>" under the routine's
// own name.
void ALLO_ND(std::int64_t n);
void ALLO_RS(std::int64_t n);
void ALLO_RC(std::int64_t n);
void ALLO_CH(std::int64_t n);
void ALLO_LK(std::int64_t n);
void ALLO_SW(std::int64_t n);
void ALLO_TW(std::int64_t n);
void ALLO_IA(std::int64_t n);

// Cell position code, row 1 north: 1 NW, 2 N, 3 NE, 4 W, 5 the cell itself,
// 6 E, 7 SW, 8 S, 9 SE. Row and column steps to the neighbour, and the step
// length in cell sizes (the diagonal is the 4-byte real of sqrt 2). Index 0
// is unused.
inline constexpr int FLV_DROW[10] = {0, -1, -1, -1, 0, 0, 0, 1, 1, 1};
inline constexpr int FLV_DCOL[10] = {0, -1, 0, 1, -1, 0, 1, -1, 0, 1};
inline constexpr float FLV_LEN[10] = {0.0f,      1.4142135f, 1.0f, 1.4142135f, 1.0f,
                                      0.0f,      1.0f,       1.4142135f, 1.0f, 1.4142135f};

// True for a code that leads to a neighbour (1 to 4, 6 to 9).
inline bool flows_to_neighbour(int code) { return code >= 1 && code <= 9 && code != 5; }

// The position code of cell 1 seen from cell 2 (the step that leads from
// cell 2 to cell 1); 0 when cell 1 is not one of cell 2's eight neighbours.
int POSCOD(std::int32_t row1, std::int32_t col1, std::int32_t row2, std::int32_t col2);

// The nodes 1..nnd of the node table grouped by cell: in(row, col) gives
// the nodes in that cell in node order (empty when none).
class CellNodes {
 public:
  CellNodes(const NodeTable& nd, std::int32_t nnd);
  std::span<const std::int32_t> in(std::int32_t row, std::int32_t col) const;

 private:
  std::vector<std::pair<std::int64_t, std::int32_t>> by_cell_;  // (cell key, node), sorted
  std::vector<std::int32_t> nodes_;                             // nodes in by_cell_ order
};

// A key that tells cells apart for any pair of 4-byte row and column.
inline std::int64_t cell_key(std::int32_t row, std::int32_t col) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(row))
                                       << 32 |
                                   static_cast<std::uint32_t>(col));
}

}  // namespace kvl::bp
