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

#include "common/rsthdr.hpp"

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

// The eight tables, as the builders fill them and the writers read them.
struct Database {
  NodeTable ND;
  RasterCellTable RS;
  ReachTable RC;
  ChannelTable CH;
  LinkTable LK;
  SubwatershedTable SW;
  TopazSubwatershedTable TW;
  IncrementalAreaTable IA;
};

// Allocate every array of a group for records 1..n (a negative n counts as
// 0) with its preset; the record count is left alone. A failed allocation
// stops with "Error allocating database array <name>" under the routine's
// own name.
void ALLO_ND(NodeTable& nd, std::int64_t n);
void ALLO_RS(RasterCellTable& rs, std::int64_t n);
void ALLO_RC(ReachTable& rc, std::int64_t n);
void ALLO_CH(ChannelTable& ch, std::int64_t n);
void ALLO_LK(LinkTable& lk, std::int64_t n);
void ALLO_SW(SubwatershedTable& sw, std::int64_t n);
void ALLO_TW(TopazSubwatershedTable& tw, std::int64_t n);
void ALLO_IA(IncrementalAreaTable& ia, std::int64_t n);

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

// A key that tells cells apart for any pair of 4-byte row and column.
inline std::int64_t cell_key(std::int32_t row, std::int32_t col) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(row))
                                       << 32 |
                                   static_cast<std::uint32_t>(col));
}

// Items 1..n (nodes, network records, raster cell records) grouped by the
// cell each lies in: in(row, col) gives the items of that cell in
// ascending order, empty when none. Two passes over the items build it and
// a lookup is one probe of an open-addressed hash table, so that the
// network's steps, which look up every cell they pass, stay linear in the
// links. Cells of the DEM's raster of `dem` rows and columns are also
// marked in a bitmap (see marks_).
class CellIndex {
 public:
  // `cell_of(k)` gives item k's cell as a std::pair (row, column).
  template <class CellOf>
  CellIndex(const DemHeader& dem, std::int32_t n, CellOf cell_of) {
    size_for(n, dem);
    for (std::int32_t k = 1; k <= n; ++k) {
      const auto [row, col] = cell_of(k);
      slots_[slot_of(cell_key(row, col))].count += 1;
      if (in_marks(row, col)) {
        const std::size_t bit = mark_bit(row, col);
        marks_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      }
    }
    place_groups();
    for (std::int32_t k = 1; k <= n; ++k) {
      const auto [row, col] = cell_of(k);
      items_[static_cast<std::size_t>(slots_[slot_of(cell_key(row, col))].first++)] = k;
    }
    rewind_groups();
  }
  std::span<const std::int32_t> in(std::int32_t row, std::int32_t col) const {
    if (in_marks(row, col)) {
      const std::size_t bit = mark_bit(row, col);
      if ((marks_[bit >> 6] >> (bit & 63) & 1) == 0) return {};
    }
    return find(row, col);
  }

 private:
  struct Slot {
    std::int64_t key = 0;
    std::int32_t first = 0;  // the group's place in items_
    std::int32_t count = 0;  // 0: an empty slot
  };
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<std::int32_t> items_;
  int shift_ = 64;
  // One bit per cell of the DEM's raster, set where an item lies: a walk
  // down a flow path asks mostly about empty cells, and the bits, a small
  // fraction of the rasters' memory, answer that without the table. Left
  // out (empty) when they would outweigh the table.
  std::vector<std::uint64_t> marks_;
  std::int32_t mark_rows_ = 0, mark_cols_ = 0;

  bool in_marks(std::int32_t row, std::int32_t col) const {
    return !marks_.empty() && row >= 1 && row <= mark_rows_ && col >= 1 && col <= mark_cols_;
  }
  std::size_t mark_bit(std::int32_t row, std::int32_t col) const {
    return static_cast<std::size_t>(col - 1) * static_cast<std::size_t>(mark_rows_) +
           static_cast<std::size_t>(row - 1);
  }
  std::span<const std::int32_t> find(std::int32_t row, std::int32_t col) const;
  void size_for(std::int32_t n, const DemHeader& dem);
  // Lays the groups out one after the other in items_; each group's first
  // then serves as the cursor of the second pass, and is set back after it.
  void place_groups();
  void rewind_groups();
  // The slot holding `key`, or the empty slot where it goes (which then
  // holds it).
  std::size_t slot_of(std::int64_t key) {
    std::size_t i = home(key);
    const std::size_t mask = slots_.size() - 1;
    while (slots_[i].count != 0 && slots_[i].key != key) i = (i + 1) & mask;
    slots_[i].key = key;
    return i;
  }
  std::size_t home(std::int64_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                    shift_);
  }
};

// The nodes 1..nnd of the node table grouped by cell, in node order.
class CellNodes : public CellIndex {
 public:
  CellNodes(const DemHeader& dem, const NodeTable& nd, std::int32_t nnd)
      : CellIndex(dem, nnd,
                  [&nd](std::int32_t k) { return std::pair(nd.ND_ROW[k], nd.ND_COL[k]); }) {}
};

}  // namespace kvl::bp
