// Subwatersheds, TOPAZ subwatersheds and incremental areas: the side rule
// of a junction cell, the downstream search, the logical-error lines, the
// raster codes that count, channel lengths and the split of source areas.
// MAKE_SW prints its logical-error lines, so each case runs in a child
// that prints the tables after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/fork_run.hpp"
#include "basinprep/make_nd.hpp"
#include "basinprep/make_rs.hpp"
#include "basinprep/make_sw.hpp"
#include "basinprep/network_setup.hpp"

using namespace kvl::bp;
using namespace kvltest::tables;
using kvltest::Rec;

namespace {

void print(const char* name, const std::vector<std::int32_t>& v, int n) {
  std::printf("%s:", name);
  for (int k = 1; k <= n; ++k) std::printf(" %d", v[k]);
  std::printf("\n");
}
void print(const char* name, const std::vector<float>& v, int n) {
  std::printf("%s:", name);
  for (int k = 1; k <= n; ++k) std::printf(" %.3f", static_cast<double>(v[k]));
  std::printf("\n");
}

void print_tables() {
  print("SW_NDUSID", SW.SW_NDUSID, SW.NSW);
  print("SW_NDDSID", SW.SW_NDDSID, SW.NSW);
  print("SW_HASCHN", SW.SW_HASCHN, SW.NSW);
  print("SW_CHLGTH", SW.SW_CHLGTH, SW.NSW);
  print("SW_DRAREA", SW.SW_DRAREA, SW.NSW);
  print("SW_NUMIAS", SW.SW_NUMIAS, SW.NSW);
  print("SW_IA1ID", SW.SW_IA1ID, SW.NSW);
  print("TW_NUMB", TW.TW_NUMB, TW.NTW);
  print("TW_SWID", TW.TW_SWID, TW.NTW);
  print("IA_SWID", IA.IA_SWID, IA.NIA);
  print("IA_POSIDX", IA.IA_POSIDX, IA.NIA);
  print("IA_NDDSID", IA.IA_NDDSID, IA.NIA);
  print("IA_CHLGTH", IA.IA_CHLGTH, IA.NIA);
  print("IA_DRAREA", IA.IA_DRAREA, IA.NIA);
}

// The junction cell X = (5,5) joins branch A (link 4, order 2, entering
// from the north-east through (4,6)) and branch B (link 3, order 2, from the
// west through (5,4)); the junction's link 2 leaves to the south for the
// outlet (8,5). Order-1 links without nodes at minimum order 2: link 5
// enters X from the north, link 6 from the east, link 7 enters the outlet
// cell, link 9 drains to (1,1), which no record describes; link 8 is listed
// by no record. Each link owns one cell of SUBWTA.
void junction_network() {
  kvltest::set_network(9, 9,
                       {{1, 2, 5, 4, 5, 5, 5, {5}},
                        {1, 5, 8, 5, 6, 5, 5, {6}},
                        {1, 8, 7, 8, 6, 8, 5, {7}},
                        {1, 1, 2, 1, 1, 1, 1, {9}},
                        {2, 3, 7, 4, 6, 5, 5, {4}},
                        {2, 5, 2, 5, 4, 5, 5, {3}},
                        {3, 5, 5, 7, 5, 8, 5, {2}},
                        {3, 8, 5, 8, 5, 8, 5, {1}}},
                       2);
  kvltest::set_flow(3, 7, 7);
  kvltest::set_flow(4, 6, 7);
  for (int c = 2; c <= 4; ++c) kvltest::set_flow(5, c, 6);
  const int cells[][3] = {{7, 5, 24}, {5, 3, 32}, {4, 6, 44}, {3, 5, 51},
                          {5, 7, 61}, {8, 6, 71}, {9, 9, 81}, {1, 3, 91}};
  for (const auto& c : cells) kvltest::set_subwta(c[0], c[1], c[2]);
  for (int l = 2; l <= 9; ++l) TPZ.SBCT[l].S4 = l;
}

}  // namespace

TEST(Subwatersheds, JunctionSideRuleSearchAndLogicalErrors) {
  auto r = kvltest::run_in_child([] {
    junction_network();
    kvltest::make_nd();
    kvltest::make_rs();
    kvltest::make_rc();
    kvltest::make_sw();
    print("ND_TYPE", ND.ND_TYPE, ND.NND);
    print_tables();
  });
  EXPECT_EQ(r.status, 0);
  // Nodes: 1 A, 2 A's added node, 3 B, 4 B's added node, 5 the junction
  // (all three in X but A and B), 6 the outlet. Entering X from the north,
  // the first side clockwise that holds an added node is A's (north-east);
  // from the east, the search passes the junction's own side (south) and
  // reaches B's (west).
  EXPECT_EQ(r.out,
            "make_sw: Logical error E1, Topaz node: 7\n"
            "make_sw: Logical error E2, TOPAZ node 8\n"
            "make_sw: Logical error E2, TOPAZ node 9\n"
            "ND_TYPE: 0 3 0 3 2 9\n"
            "SW_NDUSID: 5 3 1 -1 -1 -1 -1 -1\n"
            "SW_NDDSID: 6 4 2 2 4 -1 -1 -1\n"
            "SW_HASCHN: 1 1 1 0 0 -1 -1 -1\n"
            "SW_CHLGTH: 30.000 30.000 28.284 -1.000 -1.000 -1.000 -1.000 -1.000\n"
            "SW_DRAREA: 200.000 300.000 400.000 500.000 600.000 700.000 800.000 900.000\n"
            "SW_NUMIAS: 1 1 1 1 1 1 1 1\n"
            "SW_IA1ID: 1 2 3 4 5 6 7 8\n"
            "TW_NUMB: 24 32 44 51 61 71 81 91\n"
            "TW_SWID: 1 2 3 4 5 6 7 8\n"
            "IA_SWID: 1 2 3 4 5 6 7 8\n"
            "IA_POSIDX: 1 1 1 1 1 1 1 1\n"
            "IA_NDDSID: 6 4 2 2 4 -1 -1 -1\n"
            "IA_CHLGTH: 30.000 30.000 28.284 -1.000 -1.000 -1.000 -1.000 -1.000\n"
            "IA_DRAREA: 200.000 300.000 400.000 500.000 600.000 700.000 800.000 900.000\n");
}

TEST(Subwatersheds, CodesCellCountsLengthsAndSplits) {
  auto r = kvltest::run_in_child([] {
    // Records list links 2, 3 and 4 (NSBMAX 4) at (1,1), (3,3) and (4,4).
    kvltest::set_network(6, 6,
                         {{1, 1, 1, 1, 1, 2, 2, {2}},
                          {2, 3, 3, 3, 3, 4, 4, {3}},
                          {2, 4, 4, 4, 4, 5, 5, {4}},
                          {2, 5, 5, 5, 5, 5, 5, {1}}});
    // Nodes: 1 a source of order 1 at (1,1) without a reach of its own,
    // draining through node 2 (reach of 7 m) to node 3; nodes 3 to 5 share
    // (3,3), the last of them no junction; 6 and 7 share (4,4); 8 outlet.
    ALLO_ND(ND, 8);
    ND.NND = 8;
    const int row[9] = {0, 1, 2, 3, 3, 3, 4, 4, 5}, ds[9] = {0, 3, 3, 4, 5, 6, 7, 8, 8};
    const int type[9] = {0, 0, 1, 3, 2, 1, 1, 1, 9}, rcidx[9] = {0, 0, 1, 0, 0, 2, 0, 0, 0};
    for (int k = 1; k <= 8; ++k) {
      ND.ND_ROW[k] = ND.ND_COL[k] = row[k];
      ND.ND_DSID[k] = ds[k];
      ND.ND_TYPE[k] = type[k];
      ND.ND_ORD[k] = 1;
      ND.ND_RCIDX[k] = rcidx[k];
    }
    ALLO_RC(RC, 2);
    RC.NRC = 2;
    RC.RC_LENGTH[1] = 7.0f;
    RC.RC_LENGTH[2] = 11.0f;
    // Link 2: positions 1 and 2; link 3: positions 0 and 5 (a subwatershed
    // without TOPAZ subwatershed records); link 4: position 4. Codes of link
    // 1, of link 9 (beyond NSBMAX) and negative codes count for nothing.
    const int cells[][3] = {{1, 2, 21}, {1, 3, 22}, {2, 1, 21}, {3, 4, 30}, {3, 5, 35},
                            {4, 5, 44}, {6, 1, 11}, {6, 2, 19}, {6, 3, 94}, {6, 4, -21}};
    for (const auto& c : cells) kvltest::set_subwta(c[0], c[1], c[2]);
    TPZ.SBCT[2].S4 = 7;
    TPZ.SBCT[2].S3 = 3;
    TPZ.SBCT[3].S4 = 2;
    TPZ.SBCT[4].S4 = 1;
    kvltest::make_sw();
    print_tables();
  });
  EXPECT_EQ(r.status, 0);
  // Link 2: its source node's missing reach makes the length -9999.0, and
  // the reach after it is still added. Link 3: E3, tied to the last node of
  // its cell all the same. Link 4: E4, left untied.
  EXPECT_EQ(r.out,
            "make_sw: Logical error E3, Topaz node: 3\n"
            "swdef: Logical error E4, Topaz node: 4\n"
            "SW_NDUSID: 1 5 -1\n"
            "SW_NDDSID: 3 6 -1\n"
            "SW_HASCHN: 1 1 -1\n"
            "SW_CHLGTH: -9992.000 11.000 -1.000\n"
            "SW_DRAREA: 700.000 200.000 100.000\n"
            "SW_NUMIAS: 2 1 1\n"
            "SW_IA1ID: 1 3 4\n"
            "TW_NUMB: 21 22 44\n"
            "TW_SWID: 1 1 3\n"
            "IA_SWID: 1 1 2 3\n"
            "IA_POSIDX: 1 2 1 1\n"
            "IA_NDDSID: 3 1 6 -1\n"
            "IA_CHLGTH: -9992.000 -1.000 11.000 -1.000\n"
            "IA_DRAREA: 400.000 300.000 200.000 100.000\n");
}

TEST(Subwatersheds, CellOfMoreThanNineNodesEndsTheRun) {
  auto r = kvltest::run_in_child([] {
    kvltest::set_network(3, 3, {{1, 1, 1, 1, 1, 2, 2, {2}}, {1, 3, 3, 3, 3, 3, 3, {1}}});
    ALLO_ND(ND, 11);
    ND.NND = 11;
    for (int k = 1; k <= 11; ++k) {
      ND.ND_ROW[k] = ND.ND_COL[k] = k <= 10 ? 1 : 3;
      ND.ND_DSID[k] = 11;
    }
    kvltest::set_subwta(2, 2, 21);
    kvltest::make_sw();
    std::printf("not reached\n");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "make_sw: Array FRMN is too small\n");
}

TEST(Subwatersheds, JunctionCellWithoutAnEnteringBranchStops) {
  // The junction network with both branches' last cells moved onto the
  // junction's own side (south), which the junction keeps: no side holds an
  // added node.
  auto r = kvltest::run_in_child([] {
    junction_network();
    kvltest::make_nd();
    kvltest::make_rs();
    kvltest::make_rc();
    for (int rec : {2, 6}) {  // the last cells of A and B
      RS.RS_ROW[rec] = 6;
      RS.RS_COL[rec] = 5;
    }
    kvltest::make_sw();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "basinprep: [make_sw]: No branch of the junction cell at row 5, column 5 found "
            "clockwise from side 2 for TOPAZ link 5\n");
}

TEST(Subwatersheds, DownstreamSearchFollowsTheTableOrderOfEachPass) {
  // Minimum order 2: nodes 1 at (1,3) (source of link 3), 2 at (3,3) (link
  // 2) and the outlet 3 at (6,3). The order-1 links have no node and search
  // downstream. Cell (2,2) is the own cell of two records: record 1 leads to
  // node 1, record 3 to node 2. Link 9's search enters (2,2) through record
  // 2, so the pass goes on from record 3: node 2; link 8's search starts in
  // (2,2) and takes record 1: node 1. Links 10 and 11 drain along a chain
  // whose records stand downstream first (12, 11, 10): two passes for link
  // 10, and link 11 meets the same path later.
  auto r = kvltest::run_in_child([] {
    kvltest::set_network(6, 3,
                         {{1, 2, 2, 1, 2, 1, 3, {5}},
                          {1, 1, 2, 1, 2, 2, 2, {8}},
                          {1, 2, 2, 2, 3, 3, 3, {6}},
                          {1, 1, 1, 1, 1, 1, 2, {9}},
                          {1, 4, 2, 3, 2, 3, 3, {12}},
                          {1, 4, 1, 4, 1, 4, 2, {11}},
                          {1, 3, 1, 3, 1, 4, 1, {10}},
                          {2, 1, 3, 2, 3, 3, 3, {3}},
                          {2, 3, 3, 5, 3, 6, 3, {2}},
                          {2, 6, 3, 6, 3, 6, 3, {1}}},
                         2);
    const int cells[][3] = {{5, 3, 21}, {2, 3, 31}, {1, 1, 51}, {4, 3, 61}, {5, 1, 81},
                            {6, 1, 91}, {3, 2, 101}, {5, 2, 111}, {6, 2, 121}};
    for (const auto& c : cells) kvltest::set_subwta(c[0], c[1], c[2]);
    kvltest::make_nd();
    kvltest::make_rs();
    kvltest::make_rc();
    kvltest::make_sw();
    print("ND_TYPE", ND.ND_TYPE, ND.NND);
    print("SW_SWATNO", SW.SW_SWATNO, SW.NSW);
    print("SW_NDUSID", SW.SW_NDUSID, SW.NSW);
    print("SW_NDDSID", SW.SW_NDDSID, SW.NSW);
    print("SW_HASCHN", SW.SW_HASCHN, SW.NSW);
  });
  EXPECT_EQ(r.status, 0);
  // Subwatersheds by link: 2, 3, 5, 6, 8, 9, 10, 11, 12.
  EXPECT_EQ(r.out,
            "ND_TYPE: 0 1 9\n"
            "SW_SWATNO: 1 2 3 4 5 6 7 8 9\n"
            "SW_NDUSID: 2 1 -1 -1 -1 -1 -1 -1 -1\n"
            "SW_NDDSID: 3 2 1 2 1 2 2 2 2\n"
            "SW_HASCHN: 1 1 0 0 0 0 0 0 0\n");
}
