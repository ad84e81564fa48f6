// Sediment yields summed by hand over three time steps of a Y network with
// a one-node structure link below the junction.
#include <gtest/gtest.h>

#include <memory>

#include "model/sediment/yields.hpp"

using namespace kvl;

namespace {

// Links in computational order:
//   1  source, nodes 1-2        2  source, nodes 3-4
//   3  junction, nodes 5-6 (second upstream node 2, first upstream 4)
//   4  one-node structure link, node 7
//   5  nodes 8-9 below the structure, ending at the outlet
std::unique_ptr<ModelState> y_network() {
  auto m = std::make_unique<ModelState>();
  struct Row {
    int n, first, code, us2;
  };
  const Row rows[] = {{2, 1, 0, -1}, {2, 3, 0, -1}, {2, 5, 2, 2}, {1, 7, 1, -1}, {2, 8, 1, -1}};
  int L = 0;
  for (const auto& r : rows) {
    ++L;
    m->net.ILNCHR(L, 1) = r.n;
    m->net.ILNCHR(L, 2) = r.first;
    m->net.ILNCHR(L, 3) = r.code;
    m->net.ILNCHR(L, 4) = r.us2;
    m->net.ILNCHR(L, 5) = r.first;
  }
  m->net.ND_COUNT = 9;
  m->net.LK_COUNT = 5;
  m->sed.SD_NCLASS = 2;
  // Upland inflow (m3/s), the same in every step.
  m->bc.BC_SED_INFLOW(1, 1) = 0.25f, m->bc.BC_SED_INFLOW(2, 1) = 0.5f;
  m->bc.BC_SED_INFLOW(1, 3) = 0.125f;
  m->bc.BC_SED_INFLOW(2, 6) = 0.0625f;
  m->bc.BC_SED_INFLOW(1, 7) = 0.25f;
  m->bc.BC_SED_INFLOW(1, 9) = 0.5f;
  return m;
}

// Bank supply, sediment discharge and bed change of step s (1, 2, 3).
void step_values(SedimentState& sed, int s) {
  const float fs = static_cast<float>(s);
  sed.SZ_BANK_SUPPLY(2, 1) = fs;
  sed.SZ_BANK_SUPPLY(4, 2) = 0.5f;
  sed.SZ_BANK_SUPPLY(5, 1) = 0.25f;
  sed.SZ_BANK_SUPPLY(8, 2) = 1.0f;
  sed.SZ_SED_DISCH(9, 1) = 0.5f * fs;
  sed.SZ_SED_DISCH(9, 2) = 0.25f;
  sed.SZ_BED_AREA_CHANGE(5, 1) = -0.5f;
  sed.SZ_BED_AREA_CHANGE(5, 2) = 0.25f;
}

// What the run control clears at the start of a storm event.
void new_event(SedimentState& sed) {
  for (int i = 1; i <= 9; ++i) {
    sed.ND_SED_YLD_HYDR[i] = sed.ND_UPLAND_SED_YLD_HYDR[i] = sed.ND_BANK_SED_YLD_HYDR[i] = 0.0f;
    for (int k = 1; k <= 2; ++k)
      sed.SZ_SED_YLD_HYDR(i, k) = sed.SZ_UPLAND_SED_YLD_HYDR(i, k) =
          sed.SZ_BANK_SED_YLD_HYDR(i, k) = 0.0f;
  }
}

}  // namespace

TEST(SedYield, ThreeStepsOnAYNetworkWithAStructureLink) {
  auto m = y_network();
  SedimentState& sed = m->sed;
  const float dt = 4.0f;
  // Steps 1 and 2 in one storm event, step 3 in the next.
  for (int s = 1; s <= 3; ++s) {
    if (s == 3) new_event(sed);
    step_values(sed, s);
    sed_yield(dt, 9, 5, m->net, m->bc, sed);
  }

  // Upland volume per step (dt x inflow), class 1 / class 2:
  //   node 1: 1 / 2; 3: 0.5 / 0; junction 5: 1 + 0.5 = 1.5 / 2;
  //   6: 1.5 / 2 + 0.25; structure 7: + 1 = 2.5 / 2.25; 9: + 2 = 4.5 / 2.25.
  struct Node {
    int i;
    float upl1, upl2;            // per step
    float bank1_acc, bank2_acc;  // over the three steps
    float bank1_hydr;            // step 3 alone
  };
  // Bank volume per step s: node 2 class 1 s; node 4 class 2 0.5; junction
  // 5 adds its own 0.25 of class 1; node 8 adds 1 of class 2.
  const Node nodes[] = {
      {1, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f},
      {2, 1.0f, 2.0f, 6.0f, 0.0f, 3.0f},
      {3, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
      {4, 0.5f, 0.0f, 0.0f, 1.5f, 0.0f},
      {5, 1.5f, 2.0f, 6.75f, 1.5f, 3.25f},
      {6, 1.5f, 2.25f, 6.75f, 1.5f, 3.25f},
      {7, 2.5f, 2.25f, 6.75f, 1.5f, 3.25f},
      {8, 2.5f, 2.25f, 6.75f, 4.5f, 3.25f},
      {9, 4.5f, 2.25f, 6.75f, 4.5f, 3.25f},
  };
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.i);
    EXPECT_EQ(sed.SZ_UPLAND_SED_YLD_ACC(n.i, 1), 3 * n.upl1);
    EXPECT_EQ(sed.SZ_UPLAND_SED_YLD_ACC(n.i, 2), 3 * n.upl2);
    EXPECT_EQ(sed.ND_UPLAND_SED_YLD_ACC[n.i], 3 * (n.upl1 + n.upl2));
    EXPECT_EQ(sed.SZ_UPLAND_SED_YLD_HYDR(n.i, 1), n.upl1);
    EXPECT_EQ(sed.ND_UPLAND_SED_YLD_HYDR[n.i], n.upl1 + n.upl2);
    EXPECT_EQ(sed.SZ_BANK_SED_YLD_ACC(n.i, 1), n.bank1_acc);
    EXPECT_EQ(sed.SZ_BANK_SED_YLD_ACC(n.i, 2), n.bank2_acc);
    EXPECT_EQ(sed.ND_BANK_SED_YLD_ACC[n.i], n.bank1_acc + n.bank2_acc);
    EXPECT_EQ(sed.SZ_BANK_SED_YLD_HYDR(n.i, 1), n.bank1_hydr);
    EXPECT_EQ(sed.ND_BANK_SED_YLD_HYDR[n.i], n.bank1_hydr + n.bank2_acc / 3);
  }

  // Passed at the outlet: 4 x 0.5 s of class 1 (2, 4, 6) and 4 x 0.25 of
  // class 2 per step.
  EXPECT_EQ(sed.SZ_SED_YLD_ACC(9, 1), 12.0f);
  EXPECT_EQ(sed.SZ_SED_YLD_ACC(9, 2), 3.0f);
  EXPECT_EQ(sed.ND_SED_YLD_ACC[9], 15.0f);
  EXPECT_EQ(sed.SZ_SED_YLD_HYDR(9, 1), 6.0f);
  EXPECT_EQ(sed.ND_SED_YLD_HYDR[9], 7.0f);
  EXPECT_EQ(sed.ND_SED_YLD_ACC[8], 0.0f);

  // Bed change at the junction node: -0.5 + 0.25 per step.
  EXPECT_EQ(sed.ND_BED_AREA_CHANGE[5], -0.25f);
  EXPECT_EQ(sed.ND_BED_ACC_AREA_CHANGE[5], -0.75f);
  EXPECT_EQ(sed.SZ_BED_ACC_AREA_CHANGE(5, 1), -1.5f);
  EXPECT_EQ(sed.ND_BED_AREA_CHANGE[6], 0.0f);
}

TEST(SedYield, JunctionWithoutASecondUpstreamNodeTakesTheFirstBranch) {
  for (int us2 : {-1, 0, IPND + 1}) {
    SCOPED_TRACE(us2);
    auto m = y_network();
    m->net.ILNCHR(3, 4) = us2;
    step_values(m->sed, 1);
    sed_yield(4.0f, 9, 5, m->net, m->bc, m->sed);
    // Node 5 takes node 4's upland 0.5 and bank 0.5 (class 2) and its own.
    EXPECT_EQ(m->sed.SZ_UPLAND_SED_YLD_ACC(5, 1), 0.5f);
    EXPECT_EQ(m->sed.SZ_BANK_SED_YLD_ACC(5, 1), 0.25f);
    EXPECT_EQ(m->sed.SZ_BANK_SED_YLD_ACC(5, 2), 0.5f);
  }
}
