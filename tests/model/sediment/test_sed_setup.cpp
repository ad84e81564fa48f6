// Time-level shift of the sediment state and the lateral sediment inflow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/sediment/sed_state.hpp"

using namespace kvl;

// Every node and class one past those in use is filled as well, so a copy that ran one too far
// would show as a nonzero previous value in the checks at the end.
TEST(SedShift, CopiesCurrentIntoPreviousForNodesAndClassesInUse) {
  auto hyd = std::make_unique<NodeHydraulics>();
  auto sed = std::make_unique<SedimentState>();
  const int nnode = 4, nclass = 2;
  for (int i = 1; i <= nnode + 1; ++i) {
    // Each field gets its own offset from 10 i, so a copy from the wrong field would fail the
    // equality: node 2 holds ND_AREA_MC 22 and SZ_SED_DISCH(2, 1) 20.2.
    const float v = 10.0f * static_cast<float>(i);
    hyd->ND_AREA_LOB[i] = v + 1;
    hyd->ND_AREA_MC[i] = v + 2;
    hyd->ND_AREA_ROB[i] = v + 3;
    hyd->ND_Q_MC[i] = v + 4;
    hyd->ND_WIDTH_ROB[i] = v + 5;
    sed->ND_SED_DISCH[i] = v + 6;
    sed->ND_SED_CONC_LOB[i] = v + 7;
    sed->ND_MIXLYR_AREA[i] = v + 8;
    sed->ND_SBSLYR_AREA[i] = v + 9;
    for (int k = 1; k <= nclass + 1; ++k) {
      sed->SZ_LAT_INFLOW(i, k) = v + 0.1f * static_cast<float>(k);
      sed->SZ_SED_DISCH(i, k) = v + 0.2f * static_cast<float>(k);
      sed->SZ_SED_CONC_ROB(i, k) = v + 0.3f * static_cast<float>(k);
    }
  }
  // Only the first nnode nodes and nclass classes are expected to be copied into the _OLD arrays.
  sed_shift(nnode, nclass, *hyd, *sed);
  for (int i = 1; i <= nnode; ++i) {
    EXPECT_EQ(hyd->ND_AREA_LOB_OLD[i], hyd->ND_AREA_LOB[i]);
    EXPECT_EQ(hyd->ND_AREA_MC_OLD[i], hyd->ND_AREA_MC[i]);
    EXPECT_EQ(hyd->ND_AREA_ROB_OLD[i], hyd->ND_AREA_ROB[i]);
    EXPECT_EQ(hyd->ND_Q_MC_OLD[i], hyd->ND_Q_MC[i]);
    EXPECT_EQ(hyd->ND_WIDTH_ROB_OLD[i], hyd->ND_WIDTH_ROB[i]);
    EXPECT_EQ(sed->ND_SED_DISCH_OLD[i], sed->ND_SED_DISCH[i]);
    EXPECT_EQ(sed->ND_SED_CONC_LOB_OLD[i], sed->ND_SED_CONC_LOB[i]);
    EXPECT_EQ(sed->ND_MIXLYR_AREA_OLD[i], sed->ND_MIXLYR_AREA[i]);
    EXPECT_EQ(sed->ND_SBSLYR_AREA_OLD[i], sed->ND_SBSLYR_AREA[i]);
    for (int k = 1; k <= nclass; ++k) {
      EXPECT_EQ(sed->SZ_LAT_INFLOW_OLD(i, k), sed->SZ_LAT_INFLOW(i, k));
      EXPECT_EQ(sed->SZ_SED_DISCH_OLD(i, k), sed->SZ_SED_DISCH(i, k));
      EXPECT_EQ(sed->SZ_SED_CONC_ROB_OLD(i, k), sed->SZ_SED_CONC_ROB(i, k));
    }
    // Class nclass + 1 was filled with 10 i + 0.6 but must stay at zero.
    EXPECT_EQ(sed->SZ_SED_DISCH_OLD(i, nclass + 1), 0.0f);
  }
  // Node nnode + 1 likewise stays at zero in both the hydraulic and the sediment arrays.
  EXPECT_EQ(hyd->ND_AREA_MC_OLD[nnode + 1], 0.0f);
  EXPECT_EQ(sed->ND_SED_DISCH_OLD[nnode + 1], 0.0f);
}

// sed_inflow copies BC_SED_INFLOW, held as (class, node), into lat as (node, class) along each
// link's node range. It zeroes the classes in use beyond the file's count and zeroes nodes on no
// link.
TEST(SedInflow, FillsTheNodesOfEveryLink) {
  auto net = std::make_unique<Network>();
  auto bc = std::make_unique<BoundaryValues>();
  NodeClassArray<float> lat;
  // Link 1: nodes 1..3; link 2: the one-node link 4; link 3: a node count
  // of 0 still covers its first node, 5.
  net->ILNCHR(1, 1) = 3, net->ILNCHR(1, 5) = 1;
  net->ILNCHR(2, 1) = 1, net->ILNCHR(2, 5) = 4;
  net->ILNCHR(3, 1) = 0, net->ILNCHR(3, 5) = 5;
  for (int i = 1; i <= 6; ++i)
    for (int k = 1; k <= NSIZE_MAX; ++k) {
      // The value 100 i + k names its node and class, so 320 can only have come from node 3, class
      // 20.
      bc->BC_SED_INFLOW(k, i) = 100.0f * static_cast<float>(i) + static_cast<float>(k);
      lat(i, k) = -1.0f;  // last step's values
    }

  // From what the checks below show, the arguments are 6 nodes, 3 classes in use, 3 links and 2
  // classes in the file.
  sed_inflow(6, 3, lat, bc->BC_SED_INFLOW, *net, 3, 2);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(lat(i, 1), 100.0f * static_cast<float>(i) + 1) << i;
    EXPECT_EQ(lat(i, 2), 100.0f * static_cast<float>(i) + 2) << i;
    EXPECT_EQ(lat(i, 3), 0.0f) << i;  // beyond the file's classes: cleared
  }
  EXPECT_EQ(lat(6, 1), 0.0f);  // on no link
  EXPECT_EQ(lat(1, 4), -1.0f);  // beyond the classes in use: untouched

  // A file with more classes than the arrays hold fills at most 20.
  sed_inflow(6, 20, lat, bc->BC_SED_INFLOW, *net, 3, 25);
  // Node 3 class 20 is filled from the file, though the file claims 25 classes.
  EXPECT_EQ(lat(3, 20), 320.0f);
  EXPECT_EQ(lat(4, 1), 401.0f);
}

// sed_init is expected to reset values left from an earlier pass and to lay the bed layers at the
// toe points of each section.
TEST(SedInit, BedLayersFromTheToePoints) {
  auto net = std::make_unique<Network>();
  auto sec = std::make_unique<Sections>();
  auto hyd = std::make_unique<NodeHydraulics>();
  auto sed = std::make_unique<SedimentState>();

  // One link of two nodes, each a trapezoid whose toes lie 4 m apart with
  // the right toe 0.2 m higher; node 2 lies 1 m lower.
  net->ILNCHR(1, 1) = 2, net->ILNCHR(1, 2) = 1, net->ILNCHR(1, 5) = 1;
  const float w[] = {0, 2, 6, 8}, z[] = {10, 8, 8.2f, 10};
  // Point arrays are 1-based, with slot 0 unused. Node i owns points 4 (i - 1) + 1 to 4 i, and its
  // last point is recorded in CS_LASTPT.
  sec->CP_W.assign(9, 0.0f);
  sec->CP_Z.assign(9, 0.0f);
  sec->CP_N.assign(9, 0.03f);
  sec->CP_FLAG.assign(9, 1);
  sec->CP_NPTS = 8;
  for (int i = 1; i <= 2; ++i) {
    for (int j = 0; j < 4; ++j) {
      sec->CP_W[4 * (i - 1) + j + 1] = w[j];
      sec->CP_Z[4 * (i - 1) + j + 1] = z[j] - static_cast<float>(i - 1);
    }
    sec->CS_LASTPT[i] = 4 * i;
    sec->CS_LBANK[i] = 1, sec->CS_LTOE[i] = 2, sec->CS_RTOE[i] = 3, sec->CS_RBANK[i] = 4;
    net->ND_THALWEG[i] = 8.0f - static_cast<float>(i - 1);
    hyd->ND_DEPTH[i] = 1.0f;
    hyd->ND_Q[i] = 5.0f;
  }
  sed->SD_NCLASS = 2;
  for (int i = 1; i <= 2; ++i) {
    // These stale values are all expected to be cleared or replaced by sed_init.
    sed->ND_SED_DISCH[i] = 3.0f;  // left from an earlier pass
    sed->ND_POROSITY[i] = 0.3f;
    sed->SZ_TOE_STORE(i, 20, 2) = 1.0f;
    sed->SZ_SED_DISCH(i, 1) = 2.0f;
    sed->SZ_BED_FRCT_TOP(i, 1) = 0.4f, sed->SZ_BED_FRCT_TOP(i, 2) = 0.6f;
    sed->SZ_BED_FRCT_TOP_LOB(i, 1) = 1.0f;
  }

  // The final argument 0.05 shows up below as the layer thickness in the expected areas.
  sed_init(*net, *sec, *hyd, *sed, 2, 1, 0.05f);

  for (int i = 1; i <= 2; ++i) {
    const float bed = 8.0f - static_cast<float>(i - 1);
    EXPECT_GT(hyd->ND_AREA_MC[i], 0.0f);  // zone values computed first
    EXPECT_NEAR(hyd->ND_Q_MC[i], 5.0f, 1e-4f);
    EXPECT_EQ(sed->ND_SED_DISCH[i], 0.0f);
    EXPECT_EQ(sed->ND_POROSITY[i], 0.4f);
    EXPECT_EQ(sed->SZ_TOE_STORE(i, 20, 2), 0.0f);
    EXPECT_FLOAT_EQ(sed->ND_HARD_ELEV[i], bed - 20.25f);
    EXPECT_FLOAT_EQ(sed->ND_MIXLYR_THK_USER[i], 0.03f);
    // Each layer bottom lies 0.03 m below its toe. For node 1 that gives 7.97 at the left toe and
    // 8.17 at the right toe.
    EXPECT_FLOAT_EQ(sed->ND_LYR_BOT(i, 1), bed - 0.03f);
    EXPECT_FLOAT_EQ(sed->ND_LYR_BOT(i, 2), bed + 0.2f - 0.03f);
    EXPECT_EQ(sed->ND_LYR_LOW(i, 1), sed->ND_LYR_BOT(i, 1));
    EXPECT_EQ(sed->ND_LYR_LOW(i, 2), sed->ND_LYR_BOT(i, 2));
    // The toes are 4 m apart across and 0.2 m apart in height, so the length is sqrt(16.04) ≈
    // 4.005 m and the area is ≈ 0.20025 m2.
    const float area = std::sqrt(16.0f + 0.04f) * 0.05f;  // toe-to-toe length x thickness
    EXPECT_FLOAT_EQ(sed->ND_MIXLYR_AREA[i], area);
    EXPECT_FLOAT_EQ(sed->ND_MIXLYR_AREA_OLD[i], area);
    EXPECT_FLOAT_EQ(sed->ND_SBSLYR_AREA[i], area);
    EXPECT_FLOAT_EQ(sed->ND_SBSLYR_AREA_OLD[i], area);
    EXPECT_FLOAT_EQ(sed->ND_BEDW_MIN[i], 3.0f);
    for (int k = 1; k <= 2; ++k) {
      // The middle and original fractions start as copies of the top layer's fractions, and the
      // left-bank originals start as copies of the left-bank top fractions.
      EXPECT_EQ(sed->SZ_BED_FRCT_MID(i, k), sed->SZ_BED_FRCT_TOP(i, k));
      EXPECT_EQ(sed->SZ_BED_FRCT_ORG(i, k), sed->SZ_BED_FRCT_TOP(i, k));
      EXPECT_EQ(sed->SZ_BED_FRCT_ORG_LOB(i, k), sed->SZ_BED_FRCT_TOP_LOB(i, k));
      EXPECT_EQ(sed->SZ_SED_DISCH(i, k), 0.0f);
    }
  }
}
