// Iterate update with its limits, the level held above structures, the
// structure check, the acceptance of a step and the transfer limits of the
// accepted state.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "model/flow/fl_coef.hpp"
#include "model/flow/fl_solve.hpp"
#include "model/flow/fl_update.hpp"
#include "testutil/flow_network.hpp"

using namespace kvl;
using flowtest::set_node;

namespace {

// 1-2 source link, culvert 3, link 4-5, culvert 6, link 7-8 to the outlet.
std::unique_ptr<ModelState> two_culverts() {
  StructureRecords rec;
  rec.CL_COUNT = 2;
  rec.CL_ZINLET[1] = 101.5f;
  rec.CL_ZINLET[2] = 100.9f;
  flowtest::NetSpec g;
  g.type = {0, 1, 12, 10, 1, 12, 10, 9};
  g.ds = {2, 3, 4, 5, 6, 7, 8, 8};
  g.len = {100, 100, 100, 100, 100, 100, 100, -1};
  g.bed = {101.2f, 101.1f, 101.0f, 100.8f, 100.7f, 100.6f, 100.4f, 100.3f};
  g.links = {{1, 2}, {3, 3}, {4, 5}, {6, 6}, {7, 8}};
  return flowtest::make_state(g, rec);
}

}  // namespace

TEST(FlUpdate, CorrectionLimitsTable) {
  struct Case {
    float D0, dh, Q0, dq, qhalf;
    float depth, Q, dh_out, dq_out;
  };
  const Case cases[] = {
      {1.0f, -2.0f, 4.0f, 0.1f, 2.0f, 0.005f, 4.1f, -0.995f, 0.1f},   // would go dry: ND_HMIN
      {1.0f, 3.0f, 4.0f, 0.1f, 2.0f, 2.0f, 4.1f, 1.0f, 0.1f},         // at most doubles
      {1.0f, 0.2f, 4.0f, 0.1f, 2.0f, 1.2f, 4.1f, 0.2f, 0.1f},         // free
      {1.0f, 0.0f, 4.0f, 0.0f, 2.0f, 1.0f, 4.0f, 0.0f, 0.0f},         // no correction
      {0.01f, -0.004f, 4.0f, 0.0f, 2.0f, 0.006f, 4.0f, -0.004f, 0.0f}, // shallow, within limits
      // The discharge takes its correction whole: below half its set-up
      // value, and reversed.
      {1.0f, 0.0f, 4.0f, -5.0f, 2.0f, 1.0f, -1.0f, 0.0f, -5.0f},
      {1.0f, 0.0f, 1.0f, -0.8f, 2.0f, 1.0f, 0.2f, 0.0f, -0.8f},
  };
  const int n = static_cast<int>(std::size(cases));
  auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.0f, 0.0f));
  ModelState& st = *s;
  for (int k = 1; k <= n; ++k) {
    const Case& c = cases[k - 1];
    set_node(st, k, c.D0, c.Q0);
    st.net.ND_HMIN[k] = 0.005f;
    st.hyd.ND_QHALF_INIT[k] = c.qhalf;
    st.hyd.ND_DH[k] = c.dh;
    st.hyd.ND_DQ[k] = c.dq;
  }
  fl_update(st);
  const NodeHydraulics& h = st.hyd;
  for (int k = 1; k <= n; ++k) {
    const Case& c = cases[k - 1];
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(h.ND_DEPTH_NEW[k], c.depth);
    EXPECT_FLOAT_EQ(h.ND_Q_NEW[k], c.Q);
    EXPECT_FLOAT_EQ(h.ND_DH[k], c.dh_out);
    EXPECT_FLOAT_EQ(h.ND_DQ[k], c.dq_out);
    EXPECT_EQ(h.ND_STAGE_NEW[k], h.ND_DEPTH_NEW[k] + st.net.ND_THALWEG[k]);
    EXPECT_FLOAT_EQ(h.ND_AREA_NEW[k], 5.0f * h.ND_DEPTH_NEW[k]);  // hydraulics recomputed
    EXPECT_EQ(h.ND_AREA[k], 5.0f * c.D0);                           // accepted level untouched
  }
}

TEST(FlUpdate, CorrectionsBelowTheDepthsLastPlaceAreKept) {
  // A thousand corrections of 1e-8 m (a tenth of a unit in the last place
  // of a 1 m depth) add up in the depth with its remainder to 1e-5 m, as
  // they do at the minimum depth (where each is a fifth of a unit), and a
  // correction of 1e-8 m below the minimum depth leaves it there without a
  // remainder.
  struct Case {
    float D0, dh;
    int times;
    bool floor;  // held at the minimum depth
  };
  const Case cases[] = {{1.0f, 1e-8f, 1000, false}, {1.0f, -1e-8f, 1000, false},
                        {0.005f, 1e-10f, 1000, false}, {0.005f, -1e-8f, 10, true}};
  const int n = static_cast<int>(std::size(cases));
  auto s = flowtest::make_state(flowtest::chain(n, 100.0f, 0.0f, 0.0f));
  ModelState& st = *s;
  for (int k = 1; k <= n; ++k) {
    set_node(st, k, cases[k - 1].D0, 1.0f);
    st.net.ND_HMIN[k] = 0.005f;
  }
  for (int i = 1; i <= 1000; ++i) {
    for (int k = 1; k <= n; ++k) {
      st.hyd.ND_DH[k] = i <= cases[k - 1].times ? cases[k - 1].dh : 0.0f;
      st.hyd.ND_DQ[k] = 0.0f;
    }
    fl_update(st);
  }
  const NodeHydraulics& h = st.hyd;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k - 1];
    const double moved = c.floor ? 0.0 : c.times * double(c.dh);
    const double total = double(h.ND_DEPTH_NEW[k]) + h.ND_DEPTH_LO_NEW[k];
    EXPECT_NEAR(total, double(c.D0) + moved, 1e-3 * std::fabs(moved) + 1e-15);
    // The depth holds all but about a unit in its last place.
    EXPECT_LE(std::fabs(h.ND_DEPTH_LO_NEW[k]), 2.0f * FLT_EPSILON * h.ND_DEPTH_NEW[k]);
    EXPECT_EQ(h.ND_STAGE_NEW[k], h.ND_DEPTH_NEW[k] + st.net.ND_THALWEG[k]);
  }
  EXPECT_EQ(h.ND_DEPTH_NEW[4], 0.005f);
  EXPECT_EQ(h.ND_DEPTH_LO_NEW[4], 0.0f);
}

TEST(FlUpdate, ReferenceElevationOfEachStructureKind) {
  auto s = two_culverts();
  StructureRecords& st = s->st;
  st.BR_COUNT = 1, st.BR_ELEV[1] = 7.0f;
  st.DR_COUNT = 2, st.DR_ELEV[2] = 9.0f;
  st.MF_COUNT = 3, st.MF_ZINLET[2] = 8.0f, st.MF_ZINLET[3] = 1.0f;
  struct Case {
    int kind, k;
    bool found;
    float z;
  };
  const Case cases[] = {{6, 2, true, 100.9f}, {7, 1, true, 7.0f},  {9, 2, true, 9.0f},
                        {8, 2, true, 8.0f},   {1, 3, true, 1.0f},  {6, 3, false, 0.0f},
                        {3, 1, false, 0.0f},  {2, 1, false, 0.0f}};
  for (const Case& c : cases) {
    float z = -1.0f;
    EXPECT_EQ(fl_zref(*s, c.kind, c.k, z), c.found) << c.kind;
    if (c.found) {
      EXPECT_EQ(z, c.z) << c.kind;
    }
  }
}

TEST(FlUpdate, WaterAboveAStructureIsHeldAtItsReferenceElevation) {
  auto s = two_culverts();
  ModelState& st = *s;
  for (int k = 1; k <= 8; ++k) {
    set_node(st, k, 0.3f, 2.0f + 0.1f * static_cast<float>(k));
    st.net.ND_HMIN[k] = 0.005f;
  }
  // Node 2 lies at 101.4 m, below the first culvert's inlet at 101.5 m;
  // node 5 at 101.0 m, above the second's at 100.9 m.
  fl_update(st);
  const NodeHydraulics& h = st.hyd;
  EXPECT_FLOAT_EQ(h.ND_STAGE_NEW[2], 101.501f);
  EXPECT_FLOAT_EQ(h.ND_DEPTH_NEW[2], 101.501f - st.net.ND_THALWEG[2]);
  EXPECT_FLOAT_EQ(h.ND_AREA_NEW[2], 5.0f * h.ND_DEPTH_NEW[2]);
  EXPECT_FLOAT_EQ(h.ND_STAGE_NEW[5], st.net.ND_THALWEG[5] + 0.3f);
  // The structure nodes carry the discharge and energy level above them;
  // their own depth and level stay.
  for (int S : {3, 6}) {
    EXPECT_EQ(h.ND_Q_NEW[S], h.ND_Q_NEW[S - 1]);
    EXPECT_EQ(h.ND_EHEAD_NEW[S], h.ND_EHEAD_NEW[S - 1]);
    EXPECT_FLOAT_EQ(h.ND_DEPTH_NEW[S], 0.3f);
  }
}

TEST(FlStchk, WaterMustFallAcrossEveryStructure) {
  struct Case {
    float e_up, e_down, z_up, z_down;
    bool trigger;
  };
  const Case cases[] = {
      {10.5f, 10.0f, 10.4f, 10.0f, false},  // falls by more than 0.01 m
      {10.02f, 10.0f, 10.4f, 10.0f, false},  // energy falls 0.02 m
      {10.5f, 10.0f, 10.02f, 10.0f, false},  // level falls 0.02 m
      {10.005f, 10.0f, 10.4f, 10.0f, true},  // energy falls too little
      {10.5f, 10.0f, 10.005f, 10.0f, true},  // level falls too little
      {10.0f, 10.2f, 10.0f, 10.1f, true},    // rises across the structure
  };
  for (const Case& c : cases) {
    auto s = two_culverts();
    NodeHydraulics& h = s->hyd;
    for (int k = 1; k <= 8; ++k) h.ND_RELAX[k] = 1.0f, h.ND_EHEAD_NEW[k] = 50.0f - k;
    for (int k = 1; k <= 8; ++k) h.ND_STAGE_NEW[k] = 50.0f - k;
    h.ND_EHEAD_NEW[5] = c.e_up, h.ND_EHEAD_NEW[7] = c.e_down;
    h.ND_STAGE_NEW[5] = c.z_up, h.ND_STAGE_NEW[7] = c.z_down;
    bool restart = false;
    fl_stchk(*s, restart);
    EXPECT_EQ(restart, c.trigger) << c.e_up << " " << c.z_up;
    EXPECT_EQ(h.ND_RELAX[6], c.trigger ? 0.5f : 1.0f);
    EXPECT_EQ(h.ND_RELAX[3], 1.0f);  // the other culvert passes
    // Never cleared here.
    restart = true;
    fl_stchk(*s, restart);
    EXPECT_TRUE(restart);
  }
}

TEST(FlAccept, ChangeMeasureAndTheNewLevel) {
  auto s = flowtest::make_state(flowtest::chain(4, 100.0f, 0.001f));
  ModelState& st = *s;
  NodeHydraulics& h = st.hyd;
  for (int k = 1; k <= 4; ++k) set_node(st, k, 1.0f, 2.0f);
  for (int k = 1; k <= 4; ++k) h.ND_Q_INIT[k] = 2.0f;
  EXPECT_EQ(fl_accept(st), 0.0f);  // nothing moved

  // Changes of 0.2 and -0.4 over 2 at nodes 1 and 2: sqrt((0.01 + 0.04) / 4).
  h.ND_Q_NEW[1] = 2.2f;
  h.ND_Q_NEW[2] = 1.6f;
  EXPECT_NEAR(fl_accept(st), std::sqrt(0.05f / 4.0f), 1e-6f);
  EXPECT_EQ(h.ND_Q[1], 2.2f);
  // A node whose set-up discharge was 0 is left out of the sum and the count.
  h.ND_Q_INIT[3] = 0.0f;
  h.ND_Q_NEW[3] = 5.0f;
  h.ND_Q_NEW[4] = 2.6f;
  EXPECT_NEAR(fl_accept(st), std::sqrt(0.09f / 3.0f), 1e-6f);

  // The changes count against the set-up discharge, not the discharge the
  // node carries now: set-up 4 at both nodes, node 1 moving from 2 to 2.2
  // and node 2 from 0 to 0.4 give sqrt((0.05^2 + 0.1^2) / 2).
  {
    auto t = flowtest::make_state(flowtest::chain(2, 100.0f, 0.001f));
    NodeHydraulics& g = t->hyd;
    set_node(*t, 1, 1.0f, 2.0f);
    set_node(*t, 2, 1.0f, 0.0f);
    g.ND_Q_INIT[1] = g.ND_Q_INIT[2] = 4.0f;
    g.ND_Q_NEW[1] = 2.2f;
    g.ND_Q_NEW[2] = 0.4f;
    EXPECT_NEAR(fl_accept(*t), std::sqrt(0.0125f / 2.0f), 1e-6f);
  }

  // Every iterate array becomes the accepted one.
  NodeArray<float>* pairs[][2] = {
      {&h.ND_Q_NEW, &h.ND_Q},           {&h.ND_DEPTH_NEW, &h.ND_DEPTH},
      {&h.ND_STAGE_NEW, &h.ND_STAGE},   {&h.ND_AREA_NEW, &h.ND_AREA},
      {&h.ND_WIDTH_NEW, &h.ND_WIDTH},   {&h.ND_WPERIM_NEW, &h.ND_WPERIM},
      {&h.ND_HRADIUS_NEW, &h.ND_HRADIUS}, {&h.ND_HDEPTH_NEW, &h.ND_HDEPTH},
      {&h.ND_CONVEY_NEW, &h.ND_CONVEY}, {&h.ND_VEL_NEW, &h.ND_VEL},
      {&h.ND_FROUDE_NEW, &h.ND_FROUDE}, {&h.ND_FSLOPE_NEW, &h.ND_FSLOPE},
      {&h.ND_EHEAD_NEW, &h.ND_EHEAD}};
  float v = 1.0f;
  for (auto& p : pairs) (*p[0])[4] = (v += 1.0f);
  fl_accept(st);
  v = 1.0f;
  for (auto& p : pairs) EXPECT_EQ((*p[1])[4], (v += 1.0f));
}

TEST(FlDkdh, LimitsAreTheUnlimitedSweepRelationOfTheAcceptedState) {
  // With the iterate at the accepted level, fl_dkdh's E' of every node
  // equals the E of an unlimited double sweep of the diffusion rows: with
  // node values where the conveyance grows downstream (theta 0.5), with the
  // reach values of theta 0 where it falls; and through a reach of length
  // 0 after the junction (node 8) or after a source (node 1, E' 0 on
  // entry). Where the accepted discharge (3.1 to 4.2 m3/s) has fallen below
  // half the set-up discharge (qhalf 10), the limit is per unit of that half.
  struct Case {
    float slope_of_depth;  // depth change per node downstream
    float theta;
    int point;  // first node of a reach of length 0, or 0
    float qhalf = 0.0f;
  };
  for (const Case c : {Case{0.03f, 0.5f, 0}, Case{-0.03f, 0.0f, 0}, Case{0.03f, 0.5f, 8},
                       Case{-0.03f, 0.0f, 1}, Case{0.03f, 0.5f, 0, 10.0f},
                       Case{-0.03f, 0.0f, 8, 10.0f}}) {
    auto s = flowtest::make_state(flowtest::y_network(3, 4, 5, 100.0f, 0.001f));
    ModelState& st = *s;
    const int n = st.net.ND_COUNT;
    if (c.point > 0) st.net.RC_LENGTH[c.point] = 0.0f;
    st.run.RUN_DT = st.run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
    fl_psidx(st);
    for (int k = 1; k <= n; ++k) {
      set_node(st, k, 1.0f + c.slope_of_depth * static_cast<float>(k), 3.0f + 0.1f * k);
      st.seg.SEG_WCONT[k] = 0.5f;
      st.seg.SEG_WMOM[k] = c.theta;
      st.seg.SEG_Q[k] = st.hyd.ND_Q[k];  // theta 0: the upstream node's values
      st.seg.SEG_CONVEY[k] = st.hyd.ND_CONVEY[k];
      st.hyd.ND_SWPMIN[k] = -9999.9f;
      st.hyd.ND_QHALF_INIT[k] = c.qhalf;
    }
    fl_coef(st, 1);
    fl_solve(st, 6);
    const NodeArray<float> E = st.hyd.ND_SWPE;
    fl_dkdh(st);
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE(k);
      const bool source = k == 1 || k == 4;
      if (source || (c.point == 1 && k == 2))
        EXPECT_EQ(st.hyd.ND_SWPMIN[k], 0.0f);
      else
        EXPECT_NEAR(st.hyd.ND_SWPMIN[k] * (c.qhalf > 0.0f ? c.qhalf : st.hyd.ND_Q[k]), E[k],
                    1e-4f * std::fabs(E[k]));
    }
  }
}

TEST(FlDkdh, NodeWithoutDischargeGetsAFiniteLimit) {
  auto s = flowtest::make_state(flowtest::y_network(3, 3, 4, 100.0f, 0.001f));
  ModelState& st = *s;
  st.run.RUN_DT = st.run.KVL_RUN_TIMESTEP_SECONDS = 60.0f;
  fl_psidx(st);
  for (int k = 1; k <= 10; ++k) {
    set_node(st, k, 1.0f, k == 2 || k == 7 ? 0.0f : 2.0f);
    st.seg.SEG_WCONT[k] = 0.5f;
    st.seg.SEG_WMOM[k] = 0.0f;
    st.seg.SEG_Q[k] = st.hyd.ND_Q[k];
    st.seg.SEG_CONVEY[k] = st.hyd.ND_CONVEY[k];
  }
  st.hyd.ND_DEPTH[9] = 0.0f;  // a zero step of the conveyance slope
  st.hyd.ND_STAGE[9] = st.net.ND_THALWEG[9];
  fl_dkdh(st);
  EXPECT_EQ(st.hyd.ND_SWPMIN[2], 0.0f);
  EXPECT_EQ(st.hyd.ND_SWPMIN[7], 0.0f);  // the junction node
  for (int k = 1; k <= 10; ++k) {
    EXPECT_TRUE(std::isfinite(st.hyd.ND_SWPMIN[k])) << k;
    EXPECT_TRUE(std::isfinite(st.hyd.ND_DKDH[k])) << k;
  }
}
