// Run initialisation of the flow solution, the reach values and the sweep
// residual.
#include <gtest/gtest.h>

#include <cmath>

#include "model/control/flow_seam.hpp"
#include "testutil/flow_network.hpp"

using namespace kvl;

namespace {

// Link table rows by hand: node count, upstream code and kind per link,
// links laid end to end from node 1.
std::unique_ptr<ModelState> links(const std::vector<std::array<int, 3>>& rows) {
  auto s = std::make_unique<ModelState>();
  int node = 1;
  for (std::size_t l = 0; l < rows.size(); ++l) {
    const int L = static_cast<int>(l) + 1;
    s->net.ILNCHR(L, 1) = rows[l][0];
    s->net.ILNCHR(L, 2) = s->net.ILNCHR(L, 5) = node;
    s->net.ILNCHR(L, 3) = rows[l][1];
    s->net.ILNCHR(L, 7) = rows[l][2];
    node += rows[l][0];
  }
  s->net.LK_COUNT = static_cast<int>(rows.size());
  s->net.ND_COUNT = node - 1;
  for (int k = 1; k < node; ++k) s->net.RC_LENGTH[k] = 100.0f;
  return s;
}

}  // namespace

TEST(RunInit, ChainsOfSourceLinksAndTheirBaseflowFloors) {
  // Source link, two culvert links (kind 6: the source link ends above the
  // first), a link of kind 1; then a source link of kind 3, a source link
  // of kind 4 passed over to the junction link of kind 2.
  auto s = links({{3, 0, 6}, {1, 1, 6}, {2, 1, 6}, {1, 1, 1}, {2, 0, 3}, {2, 0, 4}, {3, 2, 2}});
  ModelState& st = *s;
  for (int k = 1; k <= st.net.ND_COUNT; ++k) st.hyd.ND_Q[k] = 0.5f * static_cast<float>(k);
  run_init(st);
  ASSERT_EQ(st.net.LK_NCHAIN, 3);
  EXPECT_EQ(st.net.LK_CHAIN(1, 1), 1);
  EXPECT_EQ(st.net.LK_CHAIN(1, 2), 4);
  EXPECT_EQ(st.net.LK_CHAIN(2, 1), 5);
  EXPECT_EQ(st.net.LK_CHAIN(2, 2), 5);
  EXPECT_EQ(st.net.LK_CHAIN(3, 1), 6);
  EXPECT_EQ(st.net.LK_CHAIN(3, 2), 7);
  for (int k = 1; k <= st.net.ND_COUNT; ++k) {
    const bool source_start = k == 1 || k == 8 || k == 10;
    EXPECT_EQ(st.bc.BC_BASEFLOW[k], source_start ? st.hyd.ND_Q[k] : 0.0f) << k;
  }
  // A source run that meets no link of kind 1 to 3 keeps 0 in column 2.
  auto t = links({{2, 0, 6}, {1, 1, 6}});
  run_init(*t);
  EXPECT_EQ(t->net.LK_NCHAIN, 1);
  EXPECT_EQ(t->net.LK_CHAIN(1, 2), 0);
}

TEST(RunInit, WeightsSlopesLevelsAndBounds) {
  struct Case {
    float depth;
    float wmom;
  };
  const Case cases[] = {{1.0f, 0.5f}, {0.1f, 0.7f * std::pow(0.1f, 0.75f)}};
  for (const Case& c : cases) {
    auto s = flowtest::make_state(flowtest::chain(4, 100.0f, 0.002f));
    ModelState& st = *s;
    st.st.MF_COUNT = 2;
    st.st.BR_COUNT = 1;
    st.st.BR_REGIME[1] = 2;
    st.net.RC_LENGTH[2] = 0.0f;  // a reach of length 0: slope 0
    for (int k = 1; k <= 4; ++k) {
      st.hyd.ND_DEPTH[k] = c.depth;
      st.hyd.ND_Q[k] = 3.0f;
      st.hyd.ND_DH[k] = st.hyd.ND_DQ[k] = 9.0f;
    }
    st.hyd.ND_DEPTH[4] = 50.0f;  // the last node does not count
    run_init(st);
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_FLOAT_EQ(st.seg.SEG_WMOM[k], c.wmom);
      EXPECT_EQ(st.seg.SEG_WCONT[k], 0.5f);
      EXPECT_EQ(st.hyd.ND_STAGE[k], st.net.ND_THALWEG[k] + st.hyd.ND_DEPTH[k]);
      EXPECT_EQ(st.hyd.ND_BETA[k], 1.0f);
      EXPECT_EQ(st.hyd.ND_BETA_OLD[k], 1.0f);
      EXPECT_EQ(st.hyd.ND_QHALF_INIT[k], 1.5f);
      EXPECT_EQ(st.net.ND_HMIN[k], 0.005f);
      EXPECT_EQ(st.hyd.ND_QMAX[k], 3.0f);
      EXPECT_EQ(st.hyd.ND_STAGEMAX[k], st.hyd.ND_STAGE[k]);
      EXPECT_EQ(st.hyd.ND_DH[k], 0.0f);
      EXPECT_EQ(st.hyd.ND_DQ[k], 0.0f);
    }
    EXPECT_NEAR(st.net.ND_BEDSLOPE[1], 0.002f, 1e-5f);
    EXPECT_EQ(st.net.ND_BEDSLOPE[2], 0.0f);
    EXPECT_EQ(st.st.BR_REGIME[1], 1);
    EXPECT_EQ(st.st.MF_REGIME[2], 1);
    EXPECT_EQ(st.st.MF_DEPTH[2], 0.1f);
  }
}

TEST(ReachValues, WeightedBetweenTheTwoNodes) {
  struct Case {
    float Q1, Q2, K1, K2, theta;
  };
  const Case cases[] = {{4, 6, 100, 120, 0.0f}, {4, 6, 100, 120, 0.5f},
                        {-4, -6, 100, 120, 0.5f}, {4, -1, 100, 120, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    const ReachVals v = reach_values(c.Q1, c.Q2, c.K1, c.K2, c.theta);
    const double t = c.theta;
    EXPECT_FLOAT_EQ(v.q, (1 - t) * c.Q1 + t * c.Q2);
    EXPECT_FLOAT_EQ(v.q2, (1 - t) * c.Q1 * c.Q1 + t * c.Q2 * c.Q2);
    EXPECT_FLOAT_EQ(v.convey, (1 - t) * c.K1 + t * c.K2);
  }
}

TEST(ReachValues, SetUpFillsBothLevelsAndSweepsTheNewOne) {
  auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.001f));
  ModelState& st = *s;
  for (int k = 1; k <= 3; ++k) {
    flowtest::set_node(st, k, 1.0f + 0.1f * k, 2.0f + k);
    st.seg.SEG_WMOM[k] = 0.5f;
  }
  seg_values_init(st);
  for (int i = 1; i <= 2; ++i) {
    const ReachVals v = reach_values(st.hyd.ND_Q[i], st.hyd.ND_Q[i + 1], st.hyd.ND_CONVEY[i],
                                     st.hyd.ND_CONVEY[i + 1], 0.5f);
    EXPECT_EQ(st.seg.SEG_Q[i], v.q);
    EXPECT_EQ(st.seg.SEG_Q_OLD[i], v.q);
    EXPECT_EQ(st.seg.SEG_Q2_OLD[i], v.q2);
    EXPECT_EQ(st.seg.SEG_CONVEY_OLD[i], v.convey);
  }
  // The sweeps' values from the iterate; the previous level stays.
  st.hyd.ND_Q_NEW[2] = 9.0f;
  seg_values_new(st);
  const ReachVals v = reach_values(st.hyd.ND_Q_NEW[1], 9.0f, st.hyd.ND_CONVEY_NEW[1],
                                   st.hyd.ND_CONVEY_NEW[2], 0.5f);
  EXPECT_EQ(st.seg.SEG_Q[1], v.q);
  EXPECT_EQ(st.seg.SEG_Q2[1], v.q2);
  EXPECT_NE(st.seg.SEG_Q_OLD[1], v.q);
}

TEST(SweepResidual, LargestRelativeCorrection) {
  struct Case {
    float dh, depth, dq, Q;
    float residual;
  };
  const float inf = INFINITY;
  const Case cases[] = {
      {0.02f, 2.0f, 0.1f, 20.0f, 0.01f},   // depth dominates
      {-0.01f, 2.0f, -0.4f, 20.0f, 0.02f}, // discharge dominates, magnitudes
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},      // zero over zero: passed over
      {0.0f, 1.0f, 0.1f, 0.0f, inf},       // correction over a zero discharge
  };
  for (const Case& c : cases) {
    auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.001f));
    ModelState& st = *s;
    for (int k = 1; k <= 3; ++k) {
      st.hyd.ND_DEPTH[k] = 1.0f;
      st.hyd.ND_Q[k] = 1.0f;
    }
    st.hyd.ND_DH[3] = c.dh, st.hyd.ND_DEPTH[3] = c.depth;  // the last node counts
    st.hyd.ND_DQ[3] = c.dq, st.hyd.ND_Q[3] = c.Q;
    EXPECT_FLOAT_EQ(sweep_residual(st), c.residual);
  }
  auto s = flowtest::make_state(flowtest::chain(3, 100.0f, 0.001f));
  for (int k = 1; k <= 3; ++k) s->hyd.ND_DEPTH[k] = s->hyd.ND_Q[k] = 1.0f;
  s->hyd.ND_DQ[2] = NAN;
  EXPECT_FALSE(sweep_residual(*s) <= 1e-5f);  // never settled
}
