// The link-characteristics table on networks laid out in memory, and the
// structure order.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "model/input/kvllnk.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;

namespace {

struct Layout {
  std::vector<int> type;          // ND_TYPE of nodes 1..n
  std::vector<int> ds;            // ND_DSID
  std::vector<std::array<int, 3>> links;  // first node, last node, LK_TYPE
};

std::unique_ptr<Network> make(const Layout& g) {
  auto net = std::make_unique<Network>();
  net->ND_COUNT = static_cast<int>(g.type.size());
  for (int n = 1; n <= net->ND_COUNT; ++n) {
    net->ND_TYPE[n] = g.type[n - 1];
    net->ND_DSID[n] = g.ds[n - 1];
    net->ND_US2ID[n] = -1;
  }
  net->LK_COUNT = static_cast<int>(g.links.size());
  for (int l = 1; l <= net->LK_COUNT; ++l) {
    net->LK_NDUSID[l] = g.links[l - 1][0];
    net->LK_NDDSID[l] = g.links[l - 1][1];
    net->LK_TYPE[l] = g.links[l - 1][2];
  }
  return net;
}

std::array<int, 7> row(const Network& net, int l) {
  std::array<int, 7> r{};
  for (int c = 1; c <= 7; ++c) r[c - 1] = net.ILNCHR(l, c);
  return r;
}

}  // namespace

TEST(LinkTable, OneSourceLinkToTheOutlet) {
  auto net = make({{0, 1, 1, 9}, {2, 3, 4, 4}, {{1, 4, 1}}});
  kvllnk(*net, StructureRecords{});
  EXPECT_EQ(row(*net, 1), (std::array<int, 7>{4, 1, 0, -1, 1, 4, 2}));
}

TEST(LinkTable, CulvertLinkDecidedByItsOwnNodeAboveALinkStart) {
  // 1-2 source link, 3 culvert (one-node link), 4-5 link start to outlet.
  StructureRecords st;
  st.CL_COUNT = 1;
  auto net = make({{0, 1, 12, 10, 9}, {2, 3, 4, 5, 5}, {{1, 2, 1}, {3, 3, 2}, {4, 5, 1}}});
  kvllnk(*net, st);
  EXPECT_EQ(row(*net, 1), (std::array<int, 7>{2, 1, 0, -1, 1, 3, 6}));
  EXPECT_EQ(row(*net, 2), (std::array<int, 7>{1, 3, 1, -1, 3, 4, 6}));
  EXPECT_EQ(row(*net, 3), (std::array<int, 7>{2, 4, 1, -1, 4, 5, 2}));
}

TEST(LinkTable, OtherStructureOnTheLastLinkGivesKindOneToItAndTheLinkBefore) {
  // 1-2 source link, 3 an MF node at the outlet end: the last link.
  StructureRecords st;
  st.MF_COUNT = 1;
  auto net = make({{0, 1, 14}, {2, 3, 3}, {{1, 2, 1}, {3, 3, 2}}});
  kvllnk(*net, st);
  EXPECT_EQ(net->ILNCHR(1, 7), 1);
  EXPECT_EQ(net->ILNCHR(2, 7), 1);
}

TEST(LinkTable, JunctionLinksAndTheLastLinkAboveAJunctionCellNode) {
  // Two source links meet at junction 5; the link below ends at a node of
  // type 3 as the last link.
  auto net = make({{0, 1, 0, 1, 2, 3}, {2, 5, 4, 5, 6, 6}, {{1, 2, 1}, {3, 4, 4}, {5, 5, 1}}});
  net->ND_US2ID[5] = 2;
  kvllnk(*net, StructureRecords{});
  EXPECT_EQ(net->ILNCHR(1, 7), 3);
  EXPECT_EQ(net->ILNCHR(2, 7), 4);  // its LK_TYPE is 4
  EXPECT_EQ(row(*net, 3), (std::array<int, 7>{1, 5, 2, 2, 5, 6, 2}));
}

TEST(StructureOrder, ReversedBridgesAreSwappedAndAnOrderedTableIsLeftAlone) {
  StructureRecords st;
  st.BR_COUNT = 2;
  st.BR_RECNO[1] = 2;
  st.BR_RECNO[2] = 1;
  for (int k = 1; k <= 2; ++k) {
    st.BR_ELEV[k] = 100.0f * k;
    st.BR_LOSSC[k] = 0.1f * k;
    st.BR_WPIER[k] = 1.0f * k;
  }
  st.DR_COUNT = 2;
  st.DR_RECNO[1] = 1;
  st.DR_RECNO[2] = 2;
  st.DR_ELEV[1] = 5.0f;
  st.DR_ELEV[2] = 6.0f;
  db_st_order(st);
  EXPECT_EQ(st.BR_ELEV[1], 200.0f);
  EXPECT_EQ(st.BR_ELEV[2], 100.0f);
  EXPECT_EQ(st.BR_LOSSC[1], 0.2f);
  EXPECT_EQ(st.BR_WPIER[2], 1.0f);
  EXPECT_EQ(st.DR_ELEV[1], 5.0f);
  EXPECT_EQ(st.DR_ELEV[2], 6.0f);
}

TEST(StructureOrder, LawRowsMoveOnlyTheSegmentsInUse) {
  std::array<std::array<float, MF_MAXSEG + 1>, MAX_MF + 1> law{};
  std::array<int, MAX_MF + 1> rec{}, nseg{};
  rec[1] = 2;
  rec[2] = 1;
  nseg[1] = 3;
  nseg[2] = 1;
  for (int j = 1; j <= 4; ++j) {
    law[1][j] = 10.0f + j;
    law[2][j] = 20.0f + j;
  }
  db_perm_rows(law, rec, nseg, 2);
  EXPECT_EQ(law[1][1], 21.0f);  // one segment of old row 2
  EXPECT_EQ(law[1][2], 12.0f);  // the rest of row 1 stays
  EXPECT_EQ(law[2][3], 13.0f);  // three segments of old row 1
  EXPECT_EQ(law[2][4], 24.0f);
}
