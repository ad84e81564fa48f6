// The node builder on small in-memory networks: the two-source junction
// worked by hand, the one-node-per-cell rules, the compaction and gather
// moves, the connections through a cell's first record and the junction
// trade, and the shapes it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "../common/fork_run.hpp"
#include "basinprep/make_nd.hpp"
#include "basinprep/make_rs.hpp"
#include "basinprep/make_sw.hpp"
#include "basinprep/network_setup.hpp"

using namespace kvl::bp;
using namespace kvltest::tables;
using kvltest::first;
using kvltest::Rec;
using V = std::vector<std::int32_t>;

namespace {

// Sources at (1,1) (link 6) and (1,3) (link 3) join in the junction cell
// (3,2) (link 2), which drains to the outlet cell (5,2) (link 1). Links 4
// and 5 are listed by no record.
std::vector<Rec> two_sources() {
  return {{1, 1, 1, 2, 1, 3, 2, {6}},
          {1, 1, 3, 2, 3, 3, 2, {3}},
          {2, 3, 2, 4, 2, 5, 2, {2}},
          {2, 5, 2, 5, 2, 5, 2, {1}}};
}

}  // namespace

TEST(NodeBuilder, TwoSourcesJoinWithAddedNodes) {
  kvltest::set_network(50, 5, two_sources());
  kvltest::make_nd();
  ASSERT_EQ(ND.NND, 6);
  // source, added, source, added, junction, outlet
  EXPECT_EQ(first(ND.ND_TYPE, 6), (V{0, 3, 0, 3, 2, 9}));
  EXPECT_EQ(first(ND.ND_DSID, 6), (V{2, 5, 4, 5, 6, 6}));
  EXPECT_EQ(first(ND.ND_USID, 6), (V{-1, 1, -1, 3, 4, 5}));
  EXPECT_EQ(first(ND.ND_US2ID, 6), (V{-1, -1, -1, -1, 2, -1}));
  EXPECT_EQ(first(ND.ND_ORD, 6), (V{1, 2, 1, 2, 2, 2}));
  EXPECT_EQ(first(ND.ND_ROW, 6), (V{1, 3, 1, 3, 3, 5}));
  EXPECT_EQ(first(ND.ND_COL, 6), (V{1, 2, 3, 2, 2, 2}));
  EXPECT_EQ(first(ND.ND_ID, 6), (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(first(ND.ND_IDX, 6), (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(first(ND.ND_NUMB, 6), (V{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(first(ND.ND_RSID, 6), (V{-1, -1, -1, -1, -1, -1}));
  // Cell centres: column 1 with west edge 1000, row 1 of 50 with south edge
  // 2000, cells of 10.
  EXPECT_EQ(ND.ND_XC[1], 1005.0f);
  EXPECT_EQ(ND.ND_YC[1], 2495.0f);
  EXPECT_EQ(ND.ND_XC[6], 1015.0f);
  EXPECT_EQ(ND.ND_YC[6], 2455.0f);

  // Its subwatersheds: the source link 6 with its node 1 drains to the added
  // node 2 in two areas; link 2, whose cell holds nodes 2, 4 and 5, ties to
  // the last, the junction; the outlet's link 1 makes none.
  kvltest::set_flow(2, 1, 9);
  kvltest::set_flow(2, 3, 7);
  for (auto [r, c, code] : {std::tuple{1, 1, 61}, {1, 3, 31}, {3, 2, 21}, {5, 2, 11}})
    kvltest::set_subwta(r, c, code);
  kvltest::make_rs();
  kvltest::make_rc();
  kvltest::make_sw();
  ASSERT_EQ(SW.NSW, 3);  // links 2, 3, 6
  EXPECT_EQ(first(SW.SW_NDUSID, 3), (V{5, 3, 1}));
  EXPECT_EQ(first(SW.SW_NDDSID, 3), (V{6, 4, 2}));
  EXPECT_EQ(first(SW.SW_NUMIAS, 3), (V{1, 2, 2}));

  // Minimum order 2: the order-1 sources get no node.
  kvltest::set_network(50, 5, two_sources(), 2);
  kvltest::make_nd();
  ASSERT_EQ(ND.NND, 2);
  EXPECT_EQ(first(ND.ND_TYPE, 2), (V{0, 9}));
  EXPECT_EQ(first(ND.ND_DSID, 2), (V{2, 2}));
  EXPECT_EQ(first(ND.ND_USID, 2), (V{-1, 1}));
  EXPECT_EQ(first(ND.ND_ROW, 2), (V{3, 5}));
}

TEST(NodeBuilder, OneNodePerCellRules) {
  // Sources at (1,1), (1,5), (1,9) drain to the cell X = (5,5), which two
  // records describe: link 3 (node a) and link 2 (node b, numbered after
  // a); both drain to the outlet (9,5). The orders of a and b tell which
  // node stays.
  auto net = [](std::vector<int> sources, int order_a) {
    std::vector<Rec> recs;
    const int cols[3] = {1, 5, 9};
    for (std::size_t s = 0; s < sources.size(); ++s)
      recs.push_back({1, 1, cols[s], 4, 5, 5, 5, {sources[s]}});
    recs.push_back({order_a, 5, 5, 8, 5, 9, 5, {3}});
    recs.push_back({3, 5, 5, 8, 5, 9, 5, {2}});
    recs.push_back({3, 9, 5, 9, 5, 9, 5, {1}});
    return recs;
  };
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    V ord, type, dsid = {}, us2id = {};
  } cases[] = {
      // a's only upstream node directly precedes it: no second one, a goes.
      {"earlier without a second upstream node", net({6}, 2), {1, 3, 3}, {0, 1, 9}},
      // a has two upstream nodes at the first connection, b only a: b goes.
      {"later without one", net({6, 5}, 2), {1, 2, 1, 2, 2, 3}, {0, 3, 0, 3, 2, 9}},
      // a is of the minimum order: a goes although it has a second one.
      {"earlier of the minimum order", net({6, 5}, 1), {1, 3, 1, 3, 3, 3}, {0, 3, 0, 3, 2, 9}},
      // the third source makes b a junction too: both stay. The third
      // source (node 5), numbered right before a, drains to a; the first
      // source, which a filled first, goes on to b in its place, so its
      // added node takes b's order.
      {"both with a second upstream node", net({7, 6, 5}, 2), {1, 3, 1, 2, 1, 2, 2, 3, 3, 3},
       {0, 3, 0, 3, 0, 3, 2, 3, 2, 9}, {2, 9, 4, 7, 6, 7, 8, 9, 10, 10}, {-1, -1, -1, -1, -1, -1, 4, -1, 2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvltest::set_network(9, 9, c.recs);
    kvltest::make_nd();
    ASSERT_EQ(ND.NND, static_cast<int>(c.ord.size()));
    EXPECT_EQ(first(ND.ND_ORD, ND.NND), c.ord);
    EXPECT_EQ(first(ND.ND_TYPE, ND.NND), c.type);
    if (!c.dsid.empty()) {
      EXPECT_EQ(first(ND.ND_DSID, ND.NND), c.dsid);
      EXPECT_EQ(first(ND.ND_US2ID, ND.NND), c.us2id);
    }
    // Every node but the last drains to a later node.
    for (int k = 1; k < ND.NND; ++k) EXPECT_GT(ND.ND_DSID[k], k) << k;
  }
}

TEST(NodeBuilder, CompactionAndGatherMoveThroughACopy) {
  // Two values trade places: a move in place would copy one onto both.
  V values = {0, 10, 20, 30, 40};
  V keep = {0, 2, 1, 0};
  PRP_NDDEL(keep, 3, 2, values);
  EXPECT_EQ(values, (V{0, 20, 10, 30, 40}));  // beyond nkeep: untouched

  values = {0, 10, 20, 30, 40};
  V source = {0, 3, 1, 1, 2};
  PRP_NDADD(source, 4, values);
  EXPECT_EQ(values, (V{0, 30, 10, 10, 20}));
}

TEST(NodeBuilder, RefusedShapesNameTheirNode) {
  std::vector<Rec> self_drain = {{1, 1, 1, 1, 1, 1, 1, {3}}, {1, 4, 1, 4, 1, 4, 1, {1}}};
  std::vector<Rec> nowhere = {{1, 1, 1, 2, 2, 3, 3, {2}}, {1, 4, 1, 4, 1, 4, 1, {1}}};
  std::vector<Rec> three_into_one = {{1, 1, 1, 2, 2, 3, 3, {5}},
                                     {1, 1, 3, 2, 3, 3, 3, {4}},
                                     {1, 1, 5, 2, 4, 3, 3, {3}},
                                     {2, 3, 3, 4, 3, 5, 3, {2}},
                                     {2, 5, 3, 5, 3, 5, 3, {1}}};
  // Sources at (1,1) and (1,3) join in cell (3,2); the source at (1,5),
  // numbered right before that junction, drains past it to the junction in
  // cell (5,3) below, and on to the outlet (5,5). The node before the first
  // junction is none of its inflows, and no node of that junction's cell
  // can trade places with it: refused, not rewired across cells.
  std::vector<Rec> bypass = {{1, 1, 1, 2, 1, 3, 2, {6}},
                             {1, 1, 3, 2, 3, 3, 2, {5}},
                             {1, 1, 5, 2, 5, 5, 3, {4}},
                             {2, 3, 2, 4, 2, 5, 3, {3}},
                             {2, 5, 3, 5, 4, 5, 5, {2}},
                             {2, 5, 5, 5, 5, 5, 5, {1}}};
  std::vector<Rec> one_of_order_two = two_sources();
  one_of_order_two[3].order = 1;  // the outlet record
  std::vector<Rec> outside = {{1, 12, 1, 2, 2, 3, 3, {2}}, {1, 3, 3, 3, 3, 3, 3, {1}}};
  std::vector<Rec> below_outside = {{1, 1, 1, 2, 2, 9, 3, {2}}, {1, 3, 3, 3, 3, 3, 3, {1}}};
  struct Case {
    std::vector<Rec> recs;
    int minord;
    std::string line;
  } cases[] = {
      {two_sources(), 3,
       "basinprep: [MAKE_ND]: The channel network gives 0 node(s): at least two links of the "
       "minimum Strahler order 3 are needed"},
      {one_of_order_two, 2,
       "basinprep: [MAKE_ND]: The channel network gives 1 node(s): at least two links of the "
       "minimum Strahler order 2 are needed"},
      {nowhere, 1,
       "basinprep: [set_nddsus]: Logical error when determining node connectivity for node    1: "
       "the downstream cell (row 3, column 3) of NETW.TAB record 1 holds no node at or after it"},
      {self_drain, 1,
       "basinprep: [set_nddsus]: Logical error when determining node connectivity for node    1: "
       "the downstream cell (row 1, column 1) of NETW.TAB record 1 is its own cell"},
      {below_outside, 1,
       "basinprep: [set_nddsus]: The downstream cell (row 9, column 3) of NETW.TAB record 1 lies "
       "outside the raster"},
      {three_into_one, 1,
       "basinprep: [MAKE_ND]: Node 4 (row 3, column 3) has 3 upstream nodes; a junction joins "
       "at most two"},
      {bypass, 1,
       "basinprep: [MAKE_ND]: Node 7 (row 3, column 2) of type 2 is not the downstream node of "
       "node 6"},
      {outside, 1,
       "basinprep: [MAKE_ND]: The cell of NETW.TAB record 1 (row 12, column 1) lies outside "
       "the raster"},
  };
  for (const Case& c : cases) {
    auto r = kvltest::run_in_child([&] {
      kvltest::set_network(5, 5, c.recs, c.minord);
      kvltest::make_nd();
    });
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, c.line + "\n");
  }
}

TEST(NodeBuilder, ConnectionLayouts) {
  // Run in a child: a wrong connection ends the build through the error
  // handler. The child prints each node's downstream node and type.
  auto layout = [](const std::vector<Rec>& recs) {
    return kvltest::run_in_child([&] {
      kvltest::set_network(9, 9, recs);
      kvltest::make_nd();
      for (int k = 1; k <= ND.NND; ++k) std::printf("%d/%d ", ND.ND_DSID[k], ND.ND_TYPE[k]);
    });
  };
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    std::string dsid_type;
  } cases[] = {
      // The source cell (1,1) is described by two records: the first
      // (link 4) leads to (3,1), the second (no link) to (3,3). The node
      // connects through the first record, to node 2 at (3,1); nodes 2
      // (3,1) and 3 (3,3) both drain to the outlet (5,2).
      {"a cell's first record gives its downstream cell",
       {{1, 1, 1, 2, 1, 3, 1, {4}},
        {1, 1, 1, 2, 2, 3, 3, {}},
        {1, 3, 1, 4, 1, 5, 2, {3}},
        {1, 3, 3, 4, 3, 5, 2, {2}},
        {2, 5, 2, 5, 2, 5, 2, {1}}},
       "2/0 4/1 4/0 4/9 "},
      // Four sources drain to the cell (5,5), which holds three junction
      // nodes (links 6, 3, 2: nodes 3, 6, 7) chained one into the next.
      // The sources fill them in node order: 1 and 2 into 3, 4 into 6, 5
      // into 7. Node 5, numbered right before junction 6, went on to
      // junction 7, so it trades places with 6's inflow from outside the
      // cell, source 4: the chain 3 -> 6 -> 7 stays. Then each junction
      // inflow gets its added node: 1 1a 2 2a 3 3a 4 4a 5 5a 6 6a 7 8.
      {"a junction trades with an inflow from outside its cell",
       {{1, 1, 1, 4, 5, 5, 5, {8}},
        {1, 1, 3, 4, 5, 5, 5, {7}},
        {1, 1, 7, 4, 5, 5, 5, {5}},
        {1, 1, 9, 4, 5, 5, 5, {4}},
        {2, 5, 5, 8, 5, 9, 5, {6, 3, 2}},
        {2, 9, 5, 9, 5, 9, 5, {1}}},
       "2/0 5/3 4/0 5/3 6/2 11/3 8/0 13/3 10/0 11/3 12/2 13/3 14/2 14/9 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = layout(c.recs);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.dsid_type);
  }
}
