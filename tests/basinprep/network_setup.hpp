// In-memory TOPAZ inputs for the table builders: network records, a DEM
// header of cells of 10 m (west edge 1000, south edge 2000) and rasters
// preset as the storage allocation leaves them, with every table emptied.
//
// The builder tests work on one run (kvltest::basin()), whose groups they
// reach under the names the builders use (ND, TPZ, DEM, ...), and build in
// it with make_nd() and its siblings, which hand each builder the groups
// it reads and writes.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "basinprep/make_lk.hpp"
#include "basinprep/make_nd.hpp"
#include "basinprep/make_rs.hpp"
#include "basinprep/make_sw.hpp"
#include "basinprep/run_state.hpp"

namespace kvltest {

inline kvl::bp::RunState& basin() {
  static kvl::bp::RunState run;
  return run;
}

// The groups of basin() by their names.
namespace tables {
inline kvl::bp::UserInput& USR = basin().USR;
inline kvl::DemHeader& DEM = basin().DEM;
inline kvl::bp::TopazStorage& TPZ = basin().TPZ;
inline kvl::bp::NodeTable& ND = basin().DB.ND;
inline kvl::bp::RasterCellTable& RS = basin().DB.RS;
inline kvl::bp::ReachTable& RC = basin().DB.RC;
inline kvl::bp::ChannelTable& CH = basin().DB.CH;
inline kvl::bp::LinkTable& LK = basin().DB.LK;
inline kvl::bp::SubwatershedTable& SW = basin().DB.SW;
inline kvl::bp::TopazSubwatershedTable& TW = basin().DB.TW;
inline kvl::bp::IncrementalAreaTable& IA = basin().DB.IA;
}  // namespace tables

inline void make_nd() {
  kvl::bp::MAKE_ND(tables::USR.MINORD, tables::DEM, tables::TPZ, tables::ND);
}
inline void make_rs() { kvl::bp::MAKE_RS(tables::DEM, tables::TPZ, tables::ND, tables::RS); }
inline void make_rc() { kvl::bp::MAKE_RC(tables::DEM, tables::TPZ, tables::ND, tables::RC); }
inline void make_lk() { kvl::bp::MAKE_LK(tables::ND, tables::CH, tables::LK); }
inline void make_sw() {
  using namespace tables;
  kvl::bp::MAKE_SW(DEM, TPZ, ND, RS, RC, SW, TW, IA);
}

// One NETW.TAB record: order, its cell, the cell before the downstream
// cell, the downstream cell, the links it lists.
struct Rec {
  int order, row, col, prow, pcol, drow, dcol;
  std::vector<int> links;
};

inline void clear_tables() { basin().DB = kvl::bp::Database{}; }

// Records 1..n in list order (the last one the outlet's); FLOVEC 8, SUBWTA
// 0, RELIEF and UPAREA 0 everywhere; every link's areas in SBCT 0 cells.
inline void set_network(int nrows, int ncols, const std::vector<Rec>& recs, int minord = 1) {
  using namespace kvl::bp;
  using namespace tables;
  clear_tables();
  USR = UserInput{};
  USR.MINORD = minord;
  DEM = kvl::DemHeader{};
  DEM.NROWS = nrows;
  DEM.NCOLS = ncols;
  DEM.DEM_WEST = 1000.0f;
  DEM.DEM_SOUTH = 2000.0f;
  DEM.DEM_CELL_SIZE = 10.0f;
  TPZ = TopazStorage{};
  TPZ.NNETW = static_cast<int>(recs.size()) - 1;
  for (const Rec& r : recs)
    for (int l : r.links) TPZ.NSBMAX = std::max(TPZ.NSBMAX, l);
  ALLO_TOPAZ(DEM, TPZ);
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const Rec& r = recs[k];
    NetwRecord& n = TPZ.NETW[k + 1];
    n.F1 = r.order;
    n.F2 = r.row;
    n.F3 = r.col;
    n.F4 = r.prow;
    n.F5 = r.pcol;
    n.F6 = r.drow;
    n.F7 = r.dcol;
    for (std::size_t u = 0; u < r.links.size(); ++u) n.U[u + 1] = r.links[u];
  }
  for (int l = 1; l <= TPZ.NSBMAX; ++l) TPZ.SBCT[static_cast<std::size_t>(l)].S3 = TPZ.SBCT[static_cast<std::size_t>(l)].S4 = 0;
  std::fill(TPZ.FLOVEC.begin(), TPZ.FLOVEC.end(), std::int8_t{8});
  std::fill(TPZ.SUBWTA.begin(), TPZ.SUBWTA.end(), 0);
  std::fill(TPZ.RELIEF.begin(), TPZ.RELIEF.end(), 0);
  std::fill(TPZ.UPAREA.begin(), TPZ.UPAREA.end(), 0);
}

inline void set_flow(int row, int col, int code) {
  tables::TPZ.FLOVEC[kvl::bp::rst_index(tables::DEM, row, col)] = static_cast<std::int8_t>(code);
}
inline void set_subwta(int row, int col, int code) {
  tables::TPZ.SUBWTA[kvl::bp::rst_index(tables::DEM, row, col)] = code;
}

// The first n+1 slots of a 1-based array as a list (slot 0 dropped).
template <class T>
std::vector<T> first(const std::vector<T>& v, int n) {
  return std::vector<T>(v.begin() + 1, v.begin() + 1 + n);
}

}  // namespace kvltest
