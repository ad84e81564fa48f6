// Raster cells, reaches, links and channels built from hand-set node lists
// and flow vectors: path records and lengths, downstream records, the walk
// failures, the reach table size, and the cutting of nodes into links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/fork_run.hpp"
#include "basinprep/make_lk.hpp"
#include "basinprep/make_rs.hpp"
#include "basinprep/network_setup.hpp"

using namespace kvl::bp;
using namespace kvltest::tables;
using kvltest::first;
using V = std::vector<std::int32_t>;

namespace {

struct NodeSpec {
  int row, col, ds, type, ord;
};

// A node list as the node builder leaves it, on a raster of nrows x ncols.
void set_nodes(int nrows, int ncols, const std::vector<NodeSpec>& nodes) {
  kvltest::set_network(nrows, ncols, {});
  const int n = static_cast<int>(nodes.size());
  ALLO_ND(ND, n);
  ND.NND = n;
  for (int k = 1; k <= n; ++k) {
    const NodeSpec& s = nodes[k - 1];
    ND.ND_ROW[k] = s.row;
    ND.ND_COL[k] = s.col;
    ND.ND_DSID[k] = s.ds;
    ND.ND_TYPE[k] = s.type;
    ND.ND_ORD[k] = s.ord;
  }
}

void set_raster(std::vector<std::int32_t>& raster, int row, int col, int v) {
  raster[rst_index(DEM, row, col)] = v;
}

}  // namespace

TEST(RasterCells, PathRecordsLengthsAndDownstreamRecords) {
  // Node 1 at (1,1) crosses (1,2), (1,3) and (2,3) on codes 6, 6, 8, 9 to
  // the junction cell (3,4), which holds the added node 2 and the junction
  // 3; the junction's path crosses (4,4) to the outlet (5,4).
  set_nodes(5, 5, {{1, 1, 2, 0, 1}, {3, 4, 3, 3, 2}, {3, 4, 4, 2, 2}, {5, 4, 4, 9, 2}});
  kvltest::set_flow(1, 1, 6);
  kvltest::set_flow(1, 2, 6);
  kvltest::set_flow(2, 3, 9);
  set_raster(TPZ.RELIEF, 1, 1, 12345678);
  set_raster(TPZ.UPAREA, 1, 1, 40);
  set_raster(TPZ.UPAREA, 2, 3, 23);
  set_raster(TPZ.UPAREA, 3, 4, 34);
  kvltest::make_rs();

  ASSERT_EQ(RS.NRS, 8);
  EXPECT_EQ(first(RS.RS_ROW, 8), (V{1, 1, 1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(first(RS.RS_COL, 8), (V{1, 2, 3, 3, 4, 4, 4, 4}));
  EXPECT_EQ(first(RS.RS_ID, 8), (V{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(first(RS.RS_FLV, 8), (V{6, 6, 8, 9, 8, 8, 8, 8}));
  // The first later record of the cell each code leads to; the last record
  // is its own.
  EXPECT_EQ(first(RS.RS_DSID, 8), (V{2, 3, 4, 5, 7, 7, 8, 8}));
  EXPECT_EQ(first(ND.ND_RSID, 4), (V{1, 5, 6, 8}));
  EXPECT_EQ(first(ND.ND_NCLR, 4), (V{3, 0, 1, 0}));
  // Each step is measured by the code of the cell it leaves: 1 + 1 + 1 + sqrt 2.
  EXPECT_EQ(ND.ND_DSTC[1], 1.0f + 1.0f + 1.0f + 1.4142135f);
  EXPECT_EQ(ND.ND_DSTC[2], 0.0f);
  EXPECT_EQ(ND.ND_DSTC[3], 2.0f);
  EXPECT_EQ(RS.RS_Z[1], 123.45678f);
  EXPECT_EQ(RS.RS_ACCA[1], 4000.0f);
  // The added node takes the area of the last cell of its branch, the
  // junction the area of its own cell.
  EXPECT_EQ(RS.RS_ACCA[5], 2300.0f);
  EXPECT_EQ(RS.RS_ACCA[6], 3400.0f);
  EXPECT_EQ(RS.RS_XC[1], 1005.0f);
  EXPECT_EQ(RS.RS_YC[1], 2045.0f);
  EXPECT_EQ(RS.RS_XC[8], 1035.0f);
  EXPECT_EQ(RS.RS_YC[8], 2005.0f);

  kvltest::make_rc();
  ASSERT_EQ(RC.NRC, 2);  // none for the added node and the outlet
  EXPECT_EQ(first(ND.ND_RCIDX, 4), (V{1, 0, 2, 0}));
  EXPECT_EQ(first(RC.RC_NDUSID, 2), (V{1, 3}));
  EXPECT_EQ(first(RC.RC_NDDSID, 2), (V{2, 4}));
  EXPECT_EQ(first(RC.RC_NUMPTS, 2), (V{5, 3}));
  EXPECT_EQ(first(RC.RC_ORDER, 2), (V{1, 2}));
  EXPECT_EQ(RC.RC_LENGTH[1], 10.0f * (1.0f + 1.0f + 1.0f + 1.4142135f));
  EXPECT_EQ(RC.RC_LENGTH[2], 20.0f);
}

TEST(RasterCells, PathsThatCannotEndStopNamingNodeAndCell) {
  struct Case {
    int r1, c1, code1, r2, c2, code2;  // two cells of node 1's path and their codes
    std::string line;
  } cases[] = {
      {1, 1, 6, 1, 2, 5, "The flow path of node 1 meets flow vector code 5 at row 1, column 2"},
      {1, 1, 6, 1, 2, 0, "The flow path of node 1 meets flow vector code 0 at row 1, column 2"},
      {1, 1, 2, 1, 2, 6, "The flow path of node 1 leaves the raster at row 1, column 1"},
      {1, 1, 6, 1, 2, 1, "The flow path of node 1 leaves the raster at row 1, column 2"},
      // (1,2) and (1,3) lead to each other.
      {1, 2, 6, 1, 3, 4, "The flow path of node 1 runs in a loop through row 1, column 2"},
  };
  for (const Case& c : cases) {
    auto r = kvltest::run_in_child([&] {
      set_nodes(5, 5, {{1, 1, 2, 0, 1}, {5, 5, 2, 9, 1}});
      kvltest::set_flow(1, 1, 6);
      kvltest::set_flow(c.r1, c.c1, c.code1);
      kvltest::set_flow(c.r2, c.c2, c.code2);
      kvltest::make_rs();
    });
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, "basinprep: [make_rs]: " + c.line + "\n");
  }

  // Node 2's cell leads back to node 1's cell, which has no later record.
  auto r = kvltest::run_in_child([&] {
    set_nodes(3, 3, {{1, 1, 2, 0, 1}, {1, 2, 3, 1, 1}, {3, 3, 3, 9, 1}});
    kvltest::set_flow(1, 1, 6);
    kvltest::set_flow(1, 2, 4);
    kvltest::make_rs();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "basinprep: [make_rs]: No later raster cell record lies downstream of record 2 (row 1, "
            "column 2)\n");
}

TEST(Reaches, TableHoldsTheLargerOfOnePointTwoRecordsAndTheNodes) {
  struct Case {
    int nnetw, nnd, size;
  } cases[] = {{4, 3, 4}, {5, 3, 6}, {10, 3, 12}, {4, 9, 9}};
  for (const Case& c : cases) {
    std::vector<NodeSpec> nodes;
    for (int k = 1; k <= c.nnd; ++k) nodes.push_back({k, 1, k < c.nnd ? k + 1 : k, k == c.nnd ? 9 : 1, 1});
    set_nodes(10, 1, nodes);
    TPZ.NNETW = c.nnetw;
    kvltest::make_rc();
    EXPECT_EQ(static_cast<int>(RC.RC_ID.size()) - 1, c.size) << c.nnetw << " " << c.nnd;
    EXPECT_EQ(RC.NRC, c.nnd - 1);
  }
}

TEST(Links, NodeTypesCutTheListIntoLinksAndChannels) {
  struct Case {
    const char* what;
    V type, ds, rcidx;
    V lk_us, lk_ds, lk_rcus, lk_rcds, lk_type, ch_us, ch_ds;
  } cases[] = {
      {"two branches into a junction",
       {0, 1, 1, 3, 0, 3, 2, 9}, {2, 3, 4, 7, 6, 7, 8, 8}, {1, 2, 3, 0, 4, 0, 5, 0},
       {1, 5, 7}, {4, 6, 8}, {1, 4, 5}, {3, 4, 5}, {1, 1, 1}, {1, 5, 7}, {4, 6, 8}},
      // A link start inside a channel: the channel runs on to the outlet.
      {"type 10", {0, 1, 10, 1, 9}, {2, 3, 4, 5, 5}, {1, 2, 3, 4, 0},
       {1, 3}, {-1, 5}, {1, 3}, {-1, 4}, {1, 1}, {1}, {5}},
      // A structure node is a link of its own.
      {"type 12", {0, 3, 12, 10, 9}, {2, 3, 4, 5, 5}, {1, 0, 2, 3, 0},
       {1, 3, 4}, {2, 3, 5}, {1, 2, 3}, {1, 2, 3}, {1, 2, 1}, {1}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.type.size());
    std::vector<NodeSpec> nodes;
    for (int k = 0; k < n; ++k) nodes.push_back({k + 1, 1, c.ds[k], c.type[k], 1});
    set_nodes(n, 1, nodes);
    ALLO_RC(RC, n);
    for (int k = 0; k < n; ++k) ND.ND_RCIDX[k + 1] = c.rcidx[k];
    kvltest::make_lk();
    const int nlk = static_cast<int>(c.lk_us.size()), nch = static_cast<int>(c.ch_us.size());
    ASSERT_EQ(LK.NLK, nlk);
    ASSERT_EQ(CH.NCH, nch);
    EXPECT_EQ(first(LK.LK_NDUSID, nlk), c.lk_us);
    EXPECT_EQ(first(LK.LK_NDDSID, nlk), c.lk_ds);
    EXPECT_EQ(first(LK.LK_RCUSID, nlk), c.lk_rcus);
    EXPECT_EQ(first(LK.LK_RCDSID, nlk), c.lk_rcds);
    EXPECT_EQ(first(LK.LK_TYPE, nlk), c.lk_type);
    for (int l = 1; l <= nlk; ++l) {
      EXPECT_EQ(LK.LK_ID[l], l);
      EXPECT_EQ(LK.LK_CMPSEQ[l], l);
    }
    EXPECT_EQ(first(CH.CH_NDUSID, nch), c.ch_us);
    EXPECT_EQ(first(CH.CH_NDDSID, nch), c.ch_ds);
    for (int h = 1; h <= nch; ++h) EXPECT_EQ(CH.CH_ID[h], h);
  }
}

TEST(Links, BranchesThatDoNotEndAreRefused) {
  struct Case {
    V type, ds;
    std::string line;
  } cases[] = {
      // Two branches reach the outlet: the first link never ends.
      {{0, 1, 0, 1, 9}, {2, 5, 4, 5, 5},
       "Link 1 from node 1 has no last node (two branches reach the outlet, or a branch joins a "
       "node that is no junction)"},
      {{0, 1, 1}, {2, 3, 3},
       "Link 1 from node 1 has no last node (two branches reach the outlet, or a branch joins a "
       "node that is no junction)"},
      {{3, 0, 9}, {3, 3, 3}, "Node 1 ends a link before any link starts"},
  };
  for (const Case& c : cases) {
    auto r = kvltest::run_in_child([&] {
      const int n = static_cast<int>(c.type.size());
      std::vector<NodeSpec> nodes;
      for (int k = 0; k < n; ++k) nodes.push_back({k + 1, 1, c.ds[k], c.type[k], 1});
      set_nodes(n, 1, nodes);
      kvltest::make_lk();
    });
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, "basinprep: [make_lk]: " + c.line + "\n");
  }
}
