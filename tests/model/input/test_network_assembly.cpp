// The network assembly on hand-built databases: identifier map, section
// point ranges and copied structure points, drainage area, inflow shares,
// the link table with its kinds, the structure order and the sediment data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/input/db_w_kvl_in.hpp"
#include "model/input/kvllnk.hpp"
#include "testutil/network_fixture.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::NetworkTables;
using kvltest::TempDir;

namespace {

// Assembles `t` in-process (the path is fatal-free by construction).
std::unique_ptr<ModelState> assemble(const NetworkTables& t, const std::string& extra = "") {
  TempDir d;
  std::string prj = kvltest::write_project(d.path, t, extra);
  auto s = std::make_unique<ModelState>();
  db_w_kvl_in(prj, s->run, s->net, s->sec, s->st, s->sed);
  return s;
}

// As assemble, with the subwatershed inflow split by channel length
// (SW_QDIST 1) or by area (0).
std::unique_ptr<ModelState> assemble_split(const NetworkTables& t, int qdist) {
  TempDir d;
  std::string prj = kvltest::write_project(d.path, t);
  auto s = std::make_unique<ModelState>();
  s->run.SW_QDIST = qdist;
  db_w_kvl_in(prj, s->run, s->net, s->sec, s->st, s->sed);
  return s;
}

}  // namespace

TEST(NetworkAssembly, SampleNetworkGivesHandComputedArrays) {
  auto s = assemble(kvltest::sample_network());
  const Network& net = s->net;
  const Sections& sec = s->sec;

  // Identifier map: identifiers are not node numbers; 0 is an identifier.
  const int ids[10] = {0, 101, 57, 12, 1500, 7, 0, 88, 640, 3};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(net.ND_IDMAP(ids[n]), n) << n;
  EXPECT_EQ(net.ND_IDMAP(-1), -1);
  EXPECT_EQ(net.ND_IDMAP(2), -1);
  EXPECT_EQ(net.ND_IDMAP(3000), -1);

  EXPECT_EQ(net.ND_COUNT, 9);
  const int type[10] = {0, 0, 1, 0, 1, 2, 1, 12, 10, 9};
  const int ds[10] = {0, 2, 5, 4, 5, 6, 7, 8, 9, 9};
  const float rc[10] = {0, 100, -1, 120, -1, 130, 140, -1, 150, -1};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(net.ND_TYPE[n], type[n]);
    EXPECT_EQ(net.ND_DSID[n], ds[n]);
    EXPECT_EQ(net.ND_US2ID[n], n == 5 ? 2 : -1);
    EXPECT_EQ(net.RC_LENGTH[n], rc[n]);
  }

  EXPECT_EQ(net.LK_COUNT, 5);
  const int lk_us[6] = {0, 1, 3, 5, 7, 8}, lk_ds[6] = {0, 2, 4, 6, 7, 9}, lk_t[6] = {0, 1, 4, 1, 2, 1};
  for (int l = 1; l <= 5; ++l) {
    EXPECT_EQ(net.LK_NDUSID[l], lk_us[l]);
    EXPECT_EQ(net.LK_NDDSID[l], lk_ds[l]);
    EXPECT_EQ(net.LK_TYPE[l], lk_t[l]);
  }
  EXPECT_EQ(net.CH_COUNT, 2);
  EXPECT_EQ(net.CH_NDUSID[2], 3);
  EXPECT_EQ(net.CH_NDDSID[2], 4);
  EXPECT_EQ(net.CH_NDUSID[3], -1);

  // Sections: 4 points per node, 5 at node 6, 4 copied at the culvert node.
  EXPECT_EQ(sec.CP_NPTS, 37);
  const int last[10] = {0, 4, 8, 12, 16, 20, 25, 29, 33, 37};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(sec.CS_LASTPT[n], last[n]) << n;
  EXPECT_EQ(sec.CS_LBANK[6], 1);
  EXPECT_EQ(sec.CS_LTOE[6], 2);
  EXPECT_EQ(sec.CS_RTOE[6], 4);
  EXPECT_EQ(sec.CS_RBANK[6], 5);
  EXPECT_EQ(sec.CS_LTOE[7], 2);
  EXPECT_EQ(sec.CS_RTOE[7], 3);
  // Node 1's own points in CP order.
  EXPECT_EQ(sec.CP_W[3], 6.0f);
  EXPECT_EQ(sec.CP_Z[3], 20.0f);
  EXPECT_EQ(sec.CP_N[3], 0.032f);
  // The culvert node copies node 6's bank and toe points (local 1, 2, 4, 5)
  // and every point takes the culvert's n.
  const float w7[4] = {0, 2, 8, 10}, z7[4] = {14, 12, 12, 14};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sec.CP_W[26 + i], w7[i]);
    EXPECT_EQ(sec.CP_Z[26 + i], z7[i]);
    EXPECT_EQ(sec.CP_N[26 + i], 0.024f);
    EXPECT_EQ(sec.CP_FLAG[26 + i], 1);
  }
  EXPECT_EQ(sec.CP_N[25], 0.034f);  // node 6 keeps its own n

  // Drainage area flows down the numbering and merges at the junction,
  // which ignores the subwatershed draining to it.
  const float area[10] = {0, 2e6f, 2e6f, 5e5f, 5e5f, 2.5e6f, 2.8e6f, 2.8e6f, 2.8e6f, 2.8e6f};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(net.ND_DRAREA[n], area[n]) << n;
  EXPECT_EQ(net.ND_NSW[5], 1);
  EXPECT_EQ(net.ND_SWLIST(5, 1), 4);

  // Inflow: subwatershed 3 (with channel) splits between nodes 1 and 2 by
  // channel length 150 and 250 of 400; the others deliver all at one node.
  EXPECT_EQ(net.SW_COUNT, 4);
  EXPECT_EQ(net.SW_HASCHN[3], 1);
  EXPECT_EQ(net.SW_HASCHN[1], 0);
  EXPECT_EQ(net.SW_HASCHN[4], -1);
  EXPECT_EQ(net.SW_NINFL[3], 2);
  EXPECT_EQ(net.SW_INFL_ND(3, 1), 1);
  EXPECT_EQ(net.SW_INFL_ND(3, 2), 2);
  EXPECT_EQ(net.SW_INFL_FR(3, 1), 0.375f);
  EXPECT_EQ(net.SW_INFL_FR(3, 2), 0.625f);
  EXPECT_EQ(net.SW_INFL_ND(1, 1), 3);
  EXPECT_EQ(net.SW_INFL_ND(2, 1), 6);
  EXPECT_EQ(net.SW_INFL_ND(4, 1), 5);
  for (int sw : {1, 2, 4}) {
    EXPECT_EQ(net.SW_NINFL[sw], 1);
    EXPECT_EQ(net.SW_INFL_FR(sw, 1), 1.0f);
  }
  // Only areas of subwatersheds with a channel count at their nodes.
  EXPECT_EQ(net.ND_IA_CHLGTH[2], 250.0f);
  EXPECT_EQ(net.ND_IA_DRAREA[1], 1.2e6f);
  EXPECT_EQ(net.ND_IA_DRAREA[3], 0.0f);
  EXPECT_EQ(net.ND_IA_DRAREA[5], 0.0f);

  EXPECT_EQ(net.TW_COUNT, 2);
  EXPECT_EQ(net.TW_NUMB[2], 42);
  EXPECT_EQ(net.TW_SWID[2], 12);

  EXPECT_EQ(s->st.CL_COUNT, 1);
  EXPECT_EQ(s->st.CL_RECNO[1], 1);
  EXPECT_EQ(s->st.CL_NBARREL[1], 2);
  EXPECT_EQ(s->st.CL_ZINLET[1], 11.5f);

  EXPECT_FALSE(s->run.SED_ON);
  EXPECT_FALSE(s->run.DRG_ON);
  EXPECT_EQ(s->run.DRG_FILE, std::string(128, ' '));
  EXPECT_EQ(s->run.KVL_ND_FILE_NAME.size(), 128u);
  EXPECT_EQ(s->run.KVL_BC_FILE_NAME, std::string(128, ' '));

  // Link table and kinds.
  kvllnk(s->net, s->st);
  const int rows[6][8] = {{},
                          {0, 2, 1, 0, -1, 1, 5, 3},
                          {0, 2, 3, 0, -1, 3, 5, 4},
                          {0, 2, 5, 2, 2, 5, 7, 6},
                          {0, 1, 7, 1, -1, 7, 8, 6},
                          {0, 2, 8, 1, -1, 8, 9, 2}};
  for (int l = 1; l <= 5; ++l)
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(s->net.ILNCHR(l, c), rows[l][c]) << l << "," << c;
}

TEST(NetworkAssembly, OtherStructureLawsAndTheirOrder) {
  // Nodes 6 and 7 become other-structure nodes; node 6 (which keeps its own
  // section after the four points copied from node 5) names the second MF
  // record, node 7 the first.
  NetworkTables t = kvltest::sample_network();
  t.cl.clear();
  t.nd[3][2] = 14;  // node 7
  t.nd[3][10] = 99;
  t.nd[8][2] = 14;  // node 6
  t.nd[8][10] = 42;
  t.st = {{1, 1, 14, 0, 0}, {2, 2, 14, 0, 0}};
  //         id stid type  A1 B1 C1   A2 B2 C2   A3 B3 C3   A4 B4 C4   n  len shape zin zrat x x
  t.mf = {{1, 99, 0, 1, 2, 3, 4, 5, 6, -1, 0, 0, 0, 0, 0, 0.015, 5, 1, 11, 12, 0, 0},
          {2, 42, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0.02, 6, 2, 11.5, 12.5, 0, 0}};
  auto s = assemble(t);
  const StructureRecords& st = s->st;
  EXPECT_EQ(st.MF_COUNT, 2);
  EXPECT_EQ(st.MF_NSEG[1], 2);
  EXPECT_EQ(st.MF_NSEG[2], 4);
  EXPECT_EQ(st.MF_NLAW_A[1][2], 4.0f);
  EXPECT_EQ(st.MF_NLAW_A[1][3], 0.0f);  // beyond its segments
  EXPECT_EQ(st.MF_NLAW_C[2][4], 18.0f);
  EXPECT_EQ(st.MF_ZOUTLET[1], 13.0f);  // 2 x 12 - 11
  EXPECT_EQ(st.MF_ZOUTLET[2], 13.5f);
  EXPECT_EQ(st.MF_RECNO[1], 2);
  EXPECT_EQ(st.MF_RECNO[2], 1);
  EXPECT_EQ(s->sec.CS_LASTPT[6], 29);
  EXPECT_EQ(s->sec.CP_NPTS, 41);
  for (int p = 21; p <= 29; ++p) EXPECT_EQ(s->sec.CP_N[p], 0.02f) << p;
  for (int p = 30; p <= 33; ++p) EXPECT_EQ(s->sec.CP_N[p], 0.015f) << p;

  // In node order record 2 comes first. A law row takes only the segments
  // its record uses; row 2 keeps its old entries beyond record 1's two.
  db_st_order(s->st);
  EXPECT_EQ(st.MF_NSEG[1], 4);
  EXPECT_EQ(st.MF_NSEG[2], 2);
  EXPECT_EQ(st.MF_NLAW_A[1][3], 13.0f);
  EXPECT_EQ(st.MF_NLAW_B[1][1], 8.0f);
  EXPECT_EQ(st.MF_NLAW_A[2][1], 1.0f);
  EXPECT_EQ(st.MF_NLAW_A[2][2], 4.0f);
  EXPECT_EQ(st.MF_NLAW_A[2][3], 13.0f);
  EXPECT_EQ(st.MF_SHAPE[1], 2);
  EXPECT_EQ(st.MF_MANN[1], 0.02f);
  EXPECT_EQ(st.MF_MANN[2], 0.015f);
  EXPECT_EQ(st.MF_ZOUTLET[1], 13.5f);
  EXPECT_EQ(st.MF_ZINLET[2], 11.0f);
}

TEST(NetworkAssembly, SedimentAndBankMaterialByNode) {
  NetworkTables t = kvltest::tiny_network();
  t.nd_sediment = true;
  // SB id, SK id per node; node 2 names none and keeps node 1's.
  const double sb_sk[3][4] = {{5, 0, 7, 0}, {99, 0, 99, 0}, {6, 0, 8, 0}};
  for (int i = 0; i < 3; ++i) t.nd[i].insert(t.nd[i].end(), sb_sk[i], sb_sk[i] + 4);
  t.sb = {{5, 0.35, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3}, {6, 0.45, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3}};
  t.sk = {{7, 1800, 5, 0.3, 0.8, 2.0, 30, 1900, 6, 0.35, 0.9, 2.5, 45, 2, 0},
          {8, 1700, 4, 0.3, 0.8, 2.0, 20, 1750, 4, 0.3, 0.8, 2.0, 25, 3, 0}};
  t.sd = {{1, 0.5, 0.25, 1.0, 2.65}, {2, 2.0, 1.0, 4.0, 2.65}, {3, 8.0, 4.0, 16.0, 2.6}};
  t.sg = {{1, 1, 1, 0.2}, {2, 1, 2, 0.5}, {3, 1, 3, 0.3}, {4, 2, 1, 1.0}, {5, 3, 2, 0.4}, {6, 3, 3, 0.6}};
  const std::string on =
      "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED\nKVL_RUN_BANK$KVL_RUN_BANK_ENABLED\n"
      "KVL_RUN_SEDIM_TYPE$KVL_RUN_SEDIM_NONEQUILIBRIUM\n";
  auto s = assemble(t, on);
  const SedimentState& sed = s->sed;
  EXPECT_TRUE(s->run.SED_ON);
  EXPECT_TRUE(s->run.BANK_ON);
  EXPECT_EQ(s->run.SED_NONEQ, 1);
  EXPECT_EQ(sed.SD_NCLASS, 3);
  EXPECT_EQ(sed.SD_DIAM[2], 2.0f / 1000.0f);
  EXPECT_EQ(sed.SD_DLIM[1], 0.25f / 1000.0f);
  EXPECT_EQ(sed.SD_DLIM[4], 16.0f / 1000.0f);
  EXPECT_EQ(sed.SD_SPGR[3], 2.6f);
  EXPECT_EQ(sed.ND_POROSITY[1], 0.35f);
  EXPECT_EQ(sed.ND_POROSITY[2], 0.35f);
  EXPECT_EQ(sed.ND_POROSITY[3], 0.45f);
  EXPECT_EQ(sed.ND_BED_EXCH[2], 1);
  EXPECT_EQ(sed.ND_BED_EXCH[3], 0);
  EXPECT_EQ(sed.SZ_BED_FRCT_TOP(1, 2), 0.5f);
  EXPECT_EQ(sed.SZ_BED_FRCT_TOP_LOB(1, 1), 1.0f);
  EXPECT_EQ(sed.SZ_BED_FRCT_TOP_ROB(1, 3), 0.6f);
  EXPECT_EQ(sed.SZ_BED_FRCT_TOP(3, 1), 0.0f);
  EXPECT_EQ(sed.SZ_BED_FRCT_TOP(3, 3), 0.6f);
  EXPECT_EQ(sed.SK_DENS(2, 2), 1900.0f);
  EXPECT_EQ(sed.SK_COHESION(1, 1), 2.0f);
  EXPECT_EQ(sed.SK_FRICT_ANGLE(1, 2), 45.0f * 0.017453f);
  EXPECT_EQ(sed.SK_FRICT_ANGLE(3, 1), 20.0f * 0.017453f);
  EXPECT_EQ(sed.SZ_BANK_FRCT(1, 1), 1.0f);
  EXPECT_EQ(sed.SZ_BANK_FRCT(3, 2), 0.4f);

  // Sediment disabled: no sediment table is read and the switches stay off,
  // whatever the bank key says.
  auto off = assemble(t, "KVL_RUN_BANK$KVL_RUN_BANK_ENABLED\n");
  EXPECT_FALSE(off->run.SED_ON);
  EXPECT_FALSE(off->run.BANK_ON);
  EXPECT_EQ(off->sed.SD_NCLASS, 0);

  // A bed-material table without records keeps sediment off too.
  TempDir d;
  std::string prj = kvltest::write_project(d.path, t, on);
  kvltest::write_table(d.file("sb.dbf"), TableCode::SB, {});
  auto e = std::make_unique<ModelState>();
  db_w_kvl_in(prj, e->run, e->net, e->sec, e->st, e->sed);
  EXPECT_FALSE(e->run.SED_ON);
  EXPECT_FALSE(e->run.BANK_ON);
  EXPECT_EQ(e->run.SED_NONEQ, 0);
}

TEST(NetworkAssembly, SharesByAreaWhenInflowIsSplitByArea) {
  // SW_QDIST 0 splits by incremental area over the subwatershed's area.
  auto s = assemble_split(kvltest::sample_network(), 0);
  EXPECT_EQ(s->net.SW_INFL_FR(3, 1), 1.2e6f / 2.0e6f);
  EXPECT_EQ(s->net.SW_INFL_FR(3, 2), 0.8e6f / 2.0e6f);
}

TEST(NetworkAssembly, AreaThatReachesNoNodeDeliversNothing) {
  // Identifier -1 in ia_nddsid: the builder leaves it where it found no
  // outflow node. Subwatershed 3 (with channel) loses its area at node 2;
  // subwatershed 4 (no channel, one area) reaches no node at all.
  NetworkTables t = kvltest::sample_network();
  t.ia[0][3] = -1;  // ia 1: subwatershed 11 (number 3), position 2
  t.ia[4][3] = -1;  // ia 5: subwatershed 14 (number 4), position 1
  t.sw[3][3] = -1;
  for (int qdist : {1, 0}) {
    SCOPED_TRACE(qdist);
    auto s = assemble_split(t, qdist);
    const Network& net = s->net;
    EXPECT_EQ(net.SW_NINFL[3], 2);
    EXPECT_EQ(net.SW_INFL_ND(3, 1), 1);
    EXPECT_EQ(net.SW_INFL_ND(3, 2), -1);
    EXPECT_EQ(net.SW_INFL_FR(3, 1), qdist == 1 ? 0.375f : 1.2e6f / 2.0e6f);
    EXPECT_EQ(net.SW_INFL_FR(3, 2), 0.0f);
    EXPECT_EQ(net.ND_IA_CHLGTH[2], 0.0f);
    EXPECT_EQ(net.SW_NINFL[4], 1);
    EXPECT_EQ(net.SW_INFL_ND(4, 1), -1);
    EXPECT_EQ(net.SW_INFL_FR(4, 1), 1.0f);
    EXPECT_EQ(net.ND_NSW[5], 0);
    // The other subwatersheds keep their single inflow node.
    EXPECT_EQ(net.SW_INFL_ND(1, 1), 3);
    EXPECT_EQ(net.SW_INFL_FR(1, 1), 1.0f);
    EXPECT_EQ(net.SW_INFL_ND(2, 1), 6);
    EXPECT_EQ(net.SW_INFL_FR(2, 1), 1.0f);
  }
}

TEST(NetworkAssembly, SectionsThatNoNodeUsesAreLeftAlone) {
  // An unknown identifier and a second record of a used identifier (only
  // the first record of an identifier is used), both with their bank and
  // toe points out of order or beyond their points.
  NetworkTables t = kvltest::sample_network();
  t.cs.push_back({999, 3, 3, 2, 1, 9});
  t.cs.push_back({201, 4, 4, 3, 2, 1});
  auto s = assemble(t);
  const Sections& sec = s->sec;
  const int last[10] = {0, 4, 8, 12, 16, 20, 25, 29, 33, 37};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(sec.CS_LASTPT[n], last[n]);
    EXPECT_LT(sec.CS_LTOE[n], sec.CS_RTOE[n]);
  }
  EXPECT_EQ(sec.CS_LBANK[1], 1);
  EXPECT_EQ(sec.CS_RBANK[1], 4);
}

TEST(NetworkAssembly, DrainageAreaAddsTheSumOfANodesSubwatersheds) {
  // 2.5e6 m2 from the source, then two subwatersheds of 0.15 m2 at node 2.
  // Floats near 2.5e6 are 0.25 apart: the sum 0.3 added at once gives
  // 2500000.25, adding 0.15 twice would give 2500000.5.
  NetworkTables t = kvltest::tiny_network();
  t.sw[0][7] = 2.5e6;
  t.sw.push_back({2, 2, 2, 2, 0, 0, 0, 0.15});  // no incremental area of their own
  t.sw.push_back({3, 3, 2, 2, 0, 0, 0, 0.15});
  auto s = assemble(t);
  EXPECT_EQ(s->net.ND_DRAREA[1], 2500000.0f);
  EXPECT_EQ(s->net.ND_DRAREA[2], 2500000.25f);
  EXPECT_EQ(s->net.ND_DRAREA[3], 2500000.25f);
}

TEST(NetworkAssembly, VSectionWithItsToesOnOnePointIsAccepted) {
  // Node 2 takes a natural V section: left bank 1, both toes at its single
  // lowest point 2, right bank 3.
  NetworkTables t = kvltest::tiny_network();
  t.cs.push_back({900, 3, 1, 2, 2, 3});
  const double w[3] = {0, 5, 10}, z[3] = {11.0, 9.85, 11.0};
  for (int i = 0; i < 3; ++i)
    t.cp.push_back({double(t.cp.size() + 1), 900, double(i + 1), w[i], z[i], 0.035, 1});
  t.nd[1][8] = 900;
  auto s = assemble(t);
  const Sections& sec = s->sec;
  EXPECT_EQ(sec.npts(2), 3);
  EXPECT_EQ(sec.CS_LBANK[2], 1);
  EXPECT_EQ(sec.CS_LTOE[2], 2);
  EXPECT_EQ(sec.CS_RTOE[2], 2);
  EXPECT_EQ(sec.CS_RBANK[2], 3);
  EXPECT_EQ(sec.CP_Z[sec.first(2) + 1], 9.85f);
}

TEST(NetworkAssembly, OneIncrementalAreaTakesTheWholeHydrograph) {
  // Subwatershed 13 (number 2) has a channel and a single incremental area
  // whose length and area differ from the subwatershed's: its share is 1
  // whatever the split rule, not the ratio of the two.
  NetworkTables t = kvltest::sample_network();
  t.ia[3][4] = 60;     // ia 4: channel length 60 of the subwatershed's 100 m
  t.ia[3][5] = 2.0e5;  // and 2e5 of its 3e5 m2
  for (int qdist : {1, 0}) {
    SCOPED_TRACE(qdist);
    auto s = assemble_split(t, qdist);
    EXPECT_EQ(s->net.SW_HASCHN[2], 1);
    EXPECT_EQ(s->net.SW_NINFL[2], 1);
    EXPECT_EQ(s->net.SW_INFL_ND(2, 1), 6);
    EXPECT_EQ(s->net.SW_INFL_FR(2, 1), 1.0f);
  }
}

TEST(NetworkAssembly, TwentySubwatershedsDrainToOneNode) {
  // Real terrain sends 20 subwatersheds to one junction: each counts in the
  // node's list and its drainage area.
  NetworkTables t = kvltest::tiny_network();
  for (int k = 2; k <= 21; ++k) t.sw.push_back({double(k), double(k), 2, 2, 0, 0, 0, 1000.0 * k});
  auto s = assemble(t);
  const Network& net = s->net;
  ASSERT_EQ(net.ND_NSW[2], 20);
  for (int j = 1; j <= 20; ++j) EXPECT_EQ(net.ND_SWLIST(2, j), j + 1);
  // 1e6 from the source, then 1000 x (2 + ... + 21) = 230000 at node 2.
  EXPECT_EQ(net.ND_DRAREA[2], 1.23e6f);
  EXPECT_EQ(net.ND_DRAREA[3], 1.23e6f);
}

TEST(NetworkAssembly, SplitSourceSubwatershedSharesByAreaAtItsSource) {
  // A source subwatershed split as basinprep splits it: its source area
  // (position 2, no channel length) drains to the source node 1, the rest
  // (position 1) to node 2 with the channel. By channel length the source
  // area takes its area's share at node 1 and the channel the rest; by
  // area both take their areas' shares. The shares sum to 1.
  NetworkTables t = kvltest::tiny_network();
  t.sw[0][5] = 2;  // two incremental areas
  t.ia = {{1, 1, 1, 2, 200, 0.7e6}, {2, 1, 2, 1, -1, 0.3e6}};
  for (int qdist : {1, 0}) {
    SCOPED_TRACE(qdist);
    auto s = assemble_split(t, qdist);
    const Network& net = s->net;
    ASSERT_EQ(net.SW_NINFL[1], 2);
    EXPECT_EQ(net.SW_INFL_ND(1, 1), 2);
    EXPECT_EQ(net.SW_INFL_ND(1, 2), 1);
    EXPECT_FLOAT_EQ(net.SW_INFL_FR(1, 1), 0.7f);
    EXPECT_FLOAT_EQ(net.SW_INFL_FR(1, 2), 0.3f);
  }
}

TEST(NetworkAssembly, ChannelLengthOfZeroIsAChannelPositionNotASource) {
  // Only a negative channel length marks a split source's source area. An
  // area with a channel length of exactly 0 lies on the channel: by channel
  // length it takes 0 / 200 of the hydrograph and the area with the whole
  // 200 m of channel takes all of it, so nothing of the runoff is lost.
  NetworkTables t = kvltest::tiny_network();
  t.sw[0][5] = 2;
  t.ia = {{1, 1, 1, 2, 200, 0.7e6}, {2, 1, 2, 1, 0, 0.3e6}};
  auto s = assemble_split(t, 1);
  const Network& net = s->net;
  ASSERT_EQ(net.SW_NINFL[1], 2);
  EXPECT_EQ(net.SW_INFL_ND(1, 2), 1);
  EXPECT_EQ(net.ND_IA_CHLGTH[1], 0.0f);
  EXPECT_EQ(net.SW_INFL_FR(1, 1), 1.0f);
  EXPECT_EQ(net.SW_INFL_FR(1, 2), 0.0f);
}
