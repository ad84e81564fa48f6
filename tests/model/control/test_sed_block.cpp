// The sediment block of a time step on a channel with steady flow: the
// bed change reaches the beds, the node hydraulics holding the water they
// held (the same flow area over the changed section), the previous-level
// reach values and the bed slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/control/flow_seam.hpp"
#include "model/control/sed_block.hpp"
#include "model/sediment/sed_network.hpp"

using namespace kvl;

namespace {

constexpr int kNodes = 6;

// Six nodes 100 m apart on a bed falling 0.002 from `top`, 20 m3/s at
// normal depth, three size classes; the boundary inflow overloads the
// first node `load` times over.
std::unique_ptr<ModelState> overloaded_channel(float top, float load) {
  sedtest::NetSpec g;
  for (int i = 0; i < kNodes; ++i) g.bed.push_back(top - 0.2f * static_cast<float>(i));
  g.links = {{1, kNodes}};
  auto s = sedtest::make_network(g);
  const float q = 20.0f;
  sedtest::set_flow(*s, q, sedtest::normal_depth(*s, 1, q, 0.002f));
  sedtest::set_sediment(*s, {0.0003f, 0.002f, 0.016f}, {0.0002f, 0.0005f, 0.004f, 0.032f},
                        {0.3f, 0.4f, 0.3f});
  for (int i = 1; i <= kNodes; ++i) {
    s->net.ND_HMIN[i] = 0.005f;
    s->seg.SEG_WMOM[i] = 0.6f;
  }
  const SedClassArray cap = sedtest::node_capacity(*s, 1);
  s->bc.BC_NSIZE = 3;
  for (int k = 1; k <= 3; ++k) s->bc.BC_SED_INFLOW(k, 1) = load * 0.3f * cap[k];
  return s;
}

}  // namespace

TEST(SedStepBlock, NewBedsReachTheNodeHydraulicsAndTheReachValues) {
  const int n = kNodes;
  // The boundary inflow overloads the first node threefold.
  auto s = overloaded_channel(10.0f, 3.0f);

  const float stage1 = s->hyd.ND_STAGE[1];
  for (int step = 1; step <= 3; ++step) {
    const NodeArray<float> area = s->hyd.ND_AREA;
    const NodeArray<float> convey = s->hyd.ND_CONVEY;
    sed_step_block(*s, step, 10);
    const NodeHydraulics& h = s->hyd;
    for (int i = 1; i <= n; ++i) {
      const int f = s->sec.first(i);
      float zmin = s->sec.CP_Z[f];
      for (int e = f; e <= s->sec.CS_LASTPT[i]; ++e) zmin = std::min(zmin, s->sec.CP_Z[e]);
      EXPECT_EQ(s->net.ND_THALWEG[i], zmin) << i;
      // Newton's steps on the area from the depth the node had end within a
      // few units in the last place of a float area.
      EXPECT_NEAR(h.ND_AREA[i], area[i], 3e-7f * area[i]) << i;
      EXPECT_EQ(h.ND_STAGE[i], h.ND_DEPTH[i] + zmin) << i;
      // The section at the depth over the new bed, as the sweeps take it.
      EXPECT_EQ(h.ND_AREA[i], xs_props_depth(s->sec, i, h.ND_DEPTH[i], zmin,
                                             s->hyd.ND_MANNING_LOB[i], s->hyd.ND_MANNING_MC[i],
                                             s->hyd.ND_MANNING_ROB[i])
                                  .A)
          << i;
    }
    for (int i = 1; i < n; ++i) {
      // Node i over its new bed, node i + 1 as it stood before its own update.
      const ReachVals v = reach_values(h.ND_Q[i], h.ND_Q[i + 1], h.ND_CONVEY[i], convey[i + 1], 0.6f);
      EXPECT_EQ(s->seg.SEG_CONVEY_OLD[i], v.convey) << i;
      EXPECT_EQ(s->seg.SEG_Q2_OLD[i], v.q2) << i;
      EXPECT_FLOAT_EQ(s->net.ND_BEDSLOPE[i], (s->net.ND_THALWEG[i] - s->net.ND_THALWEG[i + 1]) / 100.0f);
    }
  }
  // The overload raised the first bed, and the water it held with it.
  EXPECT_GT(s->net.ND_THALWEG[1], 10.0f);
  EXPECT_GT(s->hyd.ND_STAGE[1], stage1);
  EXPECT_GT(s->sed.SZ_LAT_INFLOW(1, 1), 0.0f);
}

// Accumulated yields and bed changes start from 0 at each pass, the
// event's yields at each event; D50 and D90 come from the top layer.
TEST(SedStepBlock, PassAndEventStartClearTheirTotals) {
  sedtest::NetSpec g;
  g.bed = {10.0f, 9.8f, 9.6f};
  g.links = {{1, 3}};
  auto s = sedtest::make_network(g);
  sedtest::set_flow(*s, 20.0f, 1.0f);
  sedtest::set_sediment(*s, {0.0003f, 0.002f}, {0.0002f, 0.0005f, 0.004f}, {0.6f, 0.4f});
  SedimentState& sed = s->sed;
  NodeArray<float>* hydr[] = {&sed.ND_SED_YLD_HYDR, &sed.ND_UPLAND_SED_YLD_HYDR, &sed.ND_BANK_SED_YLD_HYDR};
  NodeArray<float>* acc[] = {&sed.ND_SED_YLD_ACC, &sed.ND_UPLAND_SED_YLD_ACC, &sed.ND_BANK_SED_YLD_ACC,
                             &sed.ND_BED_ACC_AREA_CHANGE};
  NodeClassArray<float>* hydr_k[] = {&sed.SZ_SED_YLD_HYDR, &sed.SZ_UPLAND_SED_YLD_HYDR,
                                     &sed.SZ_BANK_SED_YLD_HYDR};
  NodeClassArray<float>* acc_k[] = {&sed.SZ_SED_YLD_ACC, &sed.SZ_UPLAND_SED_YLD_ACC,
                                    &sed.SZ_BANK_SED_YLD_ACC, &sed.SZ_BED_ACC_AREA_CHANGE};
  auto fill = [&] {
    for (int i = 1; i <= 3; ++i) {
      for (auto* a : hydr) (*a)[i] = 1.0f;
      for (auto* a : acc) (*a)[i] = 1.0f;
      for (int k = 1; k <= 2; ++k) {
        for (auto* a : hydr_k) (*a)(i, k) = 1.0f;
        for (auto* a : acc_k) (*a)(i, k) = 1.0f;
      }
    }
  };
  auto all = [&](auto& nodes, auto& classes, float v) {
    for (int i = 1; i <= 3; ++i) {
      for (auto* a : nodes)
        if ((*a)[i] != v) return false;
      for (int k = 1; k <= 2; ++k)
        for (auto* a : classes)
          if ((*a)(i, k) != v) return false;
    }
    return true;
  };
  fill();
  sed_event_start(*s);
  EXPECT_TRUE(all(hydr, hydr_k, 0.0f));
  EXPECT_TRUE(all(acc, acc_k, 1.0f));
  fill();
  sed.ND_BED_D50[2] = 0.0f;
  sed_pass_start(*s);
  EXPECT_TRUE(all(hydr, hydr_k, 0.0f));
  EXPECT_TRUE(all(acc, acc_k, 0.0f));
  // 0.6 of the bed is finer than 0.5 mm: D50 lies in the first class.
  EXPECT_GT(sed.ND_BED_D50[2], 0.0002f);
  EXPECT_LT(sed.ND_BED_D50[2], 0.0005f);
}

// A bed that changes step after step leaves each node the water it held:
// over 300 steps of deposition at 900 m (a float level's unit there is
// 6e-5 m) the node areas after the change sum to those before within a
// unit in the last place of a float area per step. A search that stops
// within 1e-6 of the area lets each step drift the same way (on a large
// application at 5 s steps, a third of a per cent of a storm's water).
TEST(SedStepBlock, BedsChangingEveryStepKeepTheWaterTheNodesHold) {
  const int n = kNodes;
  auto s = overloaded_channel(900.0f, 10.0f);
  const float bed1 = s->net.ND_THALWEG[1];
  double drift = 0.0, total = 0.0;
  for (int step = 1; step <= 300; ++step) {
    const NodeArray<float> area = s->hyd.ND_AREA;
    sed_step_block(*s, step, 300);
    for (int i = 1; i <= n; ++i) {
      drift += static_cast<double>(s->hyd.ND_AREA[i]) - area[i];
      total += area[i];
    }
  }
  EXPECT_GT(s->net.ND_THALWEG[1], bed1 + 0.01f);
  EXPECT_LT(std::fabs(drift), 2e-8 * total) << drift << " m2 of " << total;
}
